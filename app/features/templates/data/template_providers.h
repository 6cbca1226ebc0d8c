#pragma once

#include "core/state/providers.h"
#include "features/templates/data/template_backend_datasource.h"
#include "features/templates/data/template_local_datasource.h"
#include "features/templates/domain/template_records.h"
#include "features/templates/domain/template_repository.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace lapidor {

// Whether the template data must not load for want of an organisation. Every session here has
// one, so it stays false.
extern const Provider<bool> templatesTenantMissingProvider;

// The filters of the template library: every category, no search. They return to that at
// reset and whenever the signed-in user or organisation changes.
class TemplateFiltersNotifier : public Notifier<TemplateFilters>
{
public:
    TemplateFilters build(Ref &ref) override;

    void setCategory(std::optional<TemplateCategory> category);
    void setSearch(std::optional<QString> search);
    void reset();
};

extern const NotifierProvider<TemplateFiltersNotifier> templateFiltersProvider;

// A TemplateBackendDatasource over the shared client.
extern const Provider<std::shared_ptr<TemplateRemoteDatasource>> templateDatasourceProvider;
// May be null: the repository then asks only the server.
extern const Provider<std::shared_ptr<TemplateLocalDatasource>> templateLocalDatasourceProvider;
// Rebuilt whenever the connectivity answer changes; online while it is unknown.
extern const Provider<std::shared_ptr<TemplateRepository>> templateRepositoryProvider;

// The library's list for the current filters (active templates of the category, matching the
// search). Fails with TemplatesTenantMissingException when the organisation flag says so; the
// same holds for the two below. Disposed when unwatched.
extern const FutureProvider<QList<EngravingTemplate>> templatesProvider;
// The popular templates. Disposed when unwatched.
extern const FutureProvider<QList<EngravingTemplate>> popularTemplatesProvider;
// getTemplate of one id. Disposed when unwatched.
extern const ProviderFamily<FutureProvider<EngravingTemplate>, QString> templateProvider;

} // namespace lapidor
