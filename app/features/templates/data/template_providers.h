#pragma once

#include "core/state/providers.h"
#include "features/templates/domain/template_records.h"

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

} // namespace lapidor
