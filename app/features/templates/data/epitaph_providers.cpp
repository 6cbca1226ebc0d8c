/*
 * Connects the epitaph library to the provider graph, so that the list follows the chosen category
 * and the interface language. The read providers gather their inputs from `ref` while they build
 * and then pass them by value to a coroutine, which no longer touches `ref`. A missing data source
 * ends the build with an exception before a request starts. The category is held by its own
 * notifier, which the list provider watches.
 */
#include "features/templates/data/epitaph_providers.h"

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "core/providers/locale_provider.h"
#include "features/templates/data/epitaph_backend_datasource.h"

namespace lapidor {

namespace {

QString currentLanguageCode(Ref &ref)
{
    // Watches the code, not the whole locale: going from en_US to en_GB gives "en" both times, so
    // the watched value stays the same.
    return ref.watch(localeProvider.select(&epitaphLanguageCode));
}

// A build that throws ends in the provider's error.
std::shared_ptr<EpitaphRemoteDatasource> requireDatasource(Ref &ref)
{
    std::shared_ptr<EpitaphRemoteDatasource> source = ref.watch(epitaphDatasourceProvider);
    if (!source)
        throw EpitaphTenantMissingException();
    return source;
}

// The coroutine owns a share of the source, which keeps the datasource and the client it holds
// alive while the request waits, even if the provider is rebuilt meanwhile.
QCoro::Task<QList<Json>> readCategories(std::shared_ptr<EpitaphRemoteDatasource> source)
{
    co_return co_await source->getCategories();
}

QCoro::Task<EpitaphListResult> readList(std::shared_ptr<EpitaphRemoteDatasource> source,
    std::optional<QString> category, QString languageCode)
{
    co_return co_await source->list(std::move(category), std::move(languageCode));
}

} // namespace

QString epitaphLanguageCode(const QLocale &locale)
{
    return QLocale::languageToCode(locale.language());
}

const Provider<std::shared_ptr<EpitaphRemoteDatasource>> epitaphDatasourceProvider {
    [](Ref &ref) -> std::shared_ptr<EpitaphRemoteDatasource> {
        return std::make_shared<EpitaphBackendDatasource>(ref.watch(backendApiClientProvider));
    },
    "epitaphDatasourceProvider"
};

std::optional<QString> EpitaphCategoryNotifier::build(Ref &ref)
{
    // The results of both watches are not used: they tie the choice to the session and the
    // language, so that a change runs build() again and clears it.
    ref.watch(authProvider.select(&userAndTenantKey));
    currentLanguageCode(ref);
    return std::nullopt;
}

void EpitaphCategoryNotifier::select(std::optional<QString> category)
{
    setState(std::move(category));
}

const NotifierProvider<EpitaphCategoryNotifier> epitaphCategoryProvider {
    [] { return std::make_shared<EpitaphCategoryNotifier>(); }, "epitaphCategoryProvider"
};

const FutureProvider<QList<Json>> epitaphCategoriesProvider { [](Ref &ref) {
                                                                 // The request does not carry the
                                                                 // language, yet the counts follow
                                                                 // the library's.
                                                                 currentLanguageCode(ref);
                                                                 return readCategories(
                                                                     requireDatasource(ref));
                                                             },
    autoDisposeTag, "epitaphCategoriesProvider" };

const FutureProvider<EpitaphListResult> epitaphListProvider {
    [](Ref &ref) {
        const std::optional<QString> category = ref.watch(epitaphCategoryProvider);
        const QString language = currentLanguageCode(ref);
        return readList(requireDatasource(ref), category, language);
    },
    autoDisposeTag, "epitaphListProvider"
};

} // namespace lapidor
