/*
 * Builds the template data layer from providers: the remote and local datasources feed the
 * repository, and the list, popular and single-template providers read through it. Those three
 * watch their inputs while building and pass them by value to a coroutine, so a changed input
 * starts a new read. The filters live in a notifier whose state the list provider watches. The
 * organisation flag travels into the coroutine and is checked there, before the repository is
 * asked.
 */
#include "features/templates/data/template_providers.h"

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "features/templates/data/template_repository_impl.h"

namespace lapidor {

namespace {

QCoro::Task<QList<EngravingTemplate>> listTemplates(
    bool tenantMissing, std::shared_ptr<TemplateRepository> repository, TemplateFilters filters)
{
    // Thrown inside the coroutine, so the failure arrives through the returned task and not as an
    // exception from the provider's build.
    if (tenantMissing)
        throw TemplatesTenantMissingException();
    co_return co_await repository->getTemplates(filters.category, filters.search);
}

QCoro::Task<QList<EngravingTemplate>> listPopularTemplates(
    bool tenantMissing, std::shared_ptr<TemplateRepository> repository)
{
    if (tenantMissing)
        throw TemplatesTenantMissingException();
    co_return co_await repository->getPopularTemplates();
}

QCoro::Task<EngravingTemplate> oneTemplate(
    bool tenantMissing, std::shared_ptr<TemplateRepository> repository, QString id)
{
    if (tenantMissing)
        throw TemplatesTenantMissingException();
    co_return co_await repository->getTemplate(std::move(id));
}

} // namespace

TemplateFilters TemplateFiltersNotifier::build(Ref &ref)
{
    // The value is not used; the watch makes a change of user or organisation run build() again,
    // which drops the old filters.
    ref.watch(authProvider.select(&userAndTenantKey));
    return TemplateFilters {};
}

void TemplateFiltersNotifier::setCategory(std::optional<TemplateCategory> category)
{
    // The callable tells a chosen none, meaning every category, from a field that is left out and
    // keeps its value.
    setState(state().copyWith([&] { return category; }));
}

void TemplateFiltersNotifier::setSearch(std::optional<QString> search)
{
    // The empty first argument leaves the category as it was.
    setState(state().copyWith({}, [&] { return search; }));
}

void TemplateFiltersNotifier::reset()
{
    setState(TemplateFilters {});
}

const Provider<bool> templatesTenantMissingProvider { [](Ref &) { return false; },
    "templatesTenantMissingProvider" };

const NotifierProvider<TemplateFiltersNotifier> templateFiltersProvider {
    [] { return std::make_shared<TemplateFiltersNotifier>(); }, "templateFiltersProvider"
};

const Provider<std::shared_ptr<TemplateRemoteDatasource>> templateDatasourceProvider {
    [](Ref &ref) -> std::shared_ptr<TemplateRemoteDatasource> {
        return std::make_shared<TemplateBackendDatasource>(ref.watch(backendApiClientProvider));
    },
    "templateDatasourceProvider"
};

const Provider<std::shared_ptr<TemplateLocalDatasource>> templateLocalDatasourceProvider {
    [](Ref &ref) {
        return std::make_shared<TemplateLocalDatasource>(ref.watch(appDatabaseProvider));
    },
    "templateLocalDatasourceProvider"
};

const Provider<std::shared_ptr<TemplateRepository>> templateRepositoryProvider {
    [](Ref &ref) -> std::shared_ptr<TemplateRepository> {
        auto remote = ref.watch(templateDatasourceProvider);
        auto local = ref.watch(templateLocalDatasourceProvider);
        // The repository gets the answer as a fixed bool, so it has to be rebuilt to notice a
        // change. Going from unknown to online leaves the selected value true and needs no
        // rebuild.
        const bool online = ref.watch(isOnlineProvider.select(&onlineOrUnknown));
        return std::make_shared<TemplateRepositoryImpl>(
            std::move(remote), std::move(local), online, ref.watch(clockProvider));
    },
    "templateRepositoryProvider"
};

const FutureProvider<QList<EngravingTemplate>> templatesProvider {
    [](Ref &ref) {
        const bool tenantMissing = ref.watch(templatesTenantMissingProvider);
        const TemplateFilters filters = ref.watch(templateFiltersProvider);
        // The repository is watched even when the organisation is missing, so the dependencies are
        // the same in both cases.
        return listTemplates(tenantMissing, ref.watch(templateRepositoryProvider), filters);
    },
    autoDisposeTag, "templatesProvider"
};

const FutureProvider<QList<EngravingTemplate>> popularTemplatesProvider {
    [](Ref &ref) {
        const bool tenantMissing = ref.watch(templatesTenantMissingProvider);
        return listPopularTemplates(tenantMissing, ref.watch(templateRepositoryProvider));
    },
    autoDisposeTag, "popularTemplatesProvider"
};

const ProviderFamily<FutureProvider<EngravingTemplate>, QString> templateProvider
    = FutureProvider<EngravingTemplate>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &id) {
            const bool tenantMissing = ref.watch(templatesTenantMissingProvider);
            // `id` is a reference here, but oneTemplate takes it by value, so the coroutine owns
            // its copy while it waits.
            return oneTemplate(tenantMissing, ref.watch(templateRepositoryProvider), id);
        },
        "templateProvider");

} // namespace lapidor
