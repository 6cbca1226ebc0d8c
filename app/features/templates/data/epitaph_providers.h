#pragma once

#include "core/state/providers.h"
#include "features/templates/data/epitaph_remote_datasource.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <memory>
#include <optional>

namespace lapidor {

// The language code of a locale as the library sends it: "ru", "nl", "en".
QString epitaphLanguageCode(const QLocale &locale);

// The library's data source over the shared REST client; rebuilt with the client. Always
// supplied: every session here has an organisation. A null source makes the lists fail with
// EpitaphTenantMissingException.
extern const Provider<std::shared_ptr<EpitaphRemoteDatasource>> epitaphDatasourceProvider;

// The chosen category, none for all. It outlives the screen and starts again from none when
// the signed-in user, the organisation or the interface language changes.
class EpitaphCategoryNotifier : public Notifier<std::optional<QString>>
{
public:
    std::optional<QString> build(Ref &ref) override;

    void select(std::optional<QString> category);
};

extern const NotifierProvider<EpitaphCategoryNotifier> epitaphCategoryProvider;

// The category objects; read again when the language changes. Disposed when unwatched.
extern const FutureProvider<QList<Json>> epitaphCategoriesProvider;

// The epitaphs of the chosen category in the interface language. Disposed when unwatched.
extern const FutureProvider<EpitaphListResult> epitaphListProvider;

} // namespace lapidor
