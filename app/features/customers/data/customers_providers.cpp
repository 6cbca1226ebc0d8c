/*
 * Wires the customers feature into the provider graph: datasources feed the repository, and the
 * repository feeds the list and the single-record providers. Each provider watches what it is
 * built from, so a change of the online flag or a datasource replaces the repository and the reads
 * that watch it start again. The list also watches the search and page notifiers, which screens
 * change through setQuery and setPage.
 */
#include "features/customers/data/customers_providers.h"

#include "core/network/backend_api_client_provider.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "features/customers/data/customers_repository_impl.h"

#include <algorithm>

namespace lapidor {

namespace {

// The tasks hold the repository, never the Ref: a build may be replaced while they wait.

QCoro::Task<CustomerListResponse> fetchList(
    std::shared_ptr<CustomersRepository> repository, std::optional<QString> query, int page)
{
    co_return co_await repository->getCustomers(std::move(query), page, customersListPageSize);
}

QCoro::Task<Customer> fetchCustomer(std::shared_ptr<CustomersRepository> repository, QString id)
{
    co_return co_await repository->getCustomer(std::move(id));
}

QCoro::Task<Deceased> fetchDeceased(std::shared_ptr<CustomersRepository> repository, QString id)
{
    co_return co_await repository->getDeceased(std::move(id));
}

QCoro::Task<QList<Deceased>> fetchDeceasedOf(
    std::shared_ptr<CustomersRepository> repository, QString customerId)
{
    co_return co_await repository->getDeceasedByCustomer(std::move(customerId));
}

} // namespace

void CustomersPageNotifier::setPage(int page)
{
    setState(std::max(page, 1)); // listeners hear only of a different page
}

void CustomersSearchNotifier::setQuery(std::optional<QString> query)
{
    // Returning early also keeps the page: repeating the current query on page 4 leaves the reader
    // on page 4.
    if (state().query == query)
        return;
    setState(CustomersSearch { std::move(query) });
    // Without this, a new search with one page of hits would be asked for at the old page number.
    // The notifier is read, not watched, because this is a one-time command.
    ref().read(customersPageProvider.notifier())->setPage(1);
}

const Provider<std::shared_ptr<CustomersBackendDatasource>> customersBackendDatasourceProvider {
    [](Ref &ref) {
        return std::make_shared<CustomersBackendDatasource>(ref.watch(backendApiClientProvider));
    },
    "customersBackendDatasourceProvider"
};

const Provider<std::shared_ptr<CustomersLocalDatasource>> customersLocalDatasourceProvider {
    [](Ref &ref) {
        return std::make_shared<CustomersLocalDatasource>(ref.watch(appDatabaseProvider));
    },
    "customersLocalDatasourceProvider"
};

const Provider<std::shared_ptr<CustomersRepository>> customersRepositoryProvider {
    [](Ref &ref) -> std::shared_ptr<CustomersRepository> {
        auto remote = ref.watch(customersBackendDatasourceProvider);
        auto local = ref.watch(customersLocalDatasourceProvider);
        // Selecting the derived flag means the repository is rebuilt when the flag flips, not on
        // each connectivity event that leaves it the same.
        const bool online = ref.watch(isOnlineProvider.select(&onlineOrUnknown));
        // The flag is handed over as a plain value and stays fixed in that repository, so a change
        // of connectivity needs a new one.
        return std::make_shared<CustomersRepositoryImpl>(
            std::move(remote), std::move(local), online, ref.watch(clockProvider));
    },
    "customersRepositoryProvider"
};

const NotifierProvider<CustomersPageNotifier> customersPageProvider {
    [] { return std::make_shared<CustomersPageNotifier>(); }, "customersPageProvider"
};

const NotifierProvider<CustomersSearchNotifier> customersSearchProvider {
    [] { return std::make_shared<CustomersSearchNotifier>(); }, "customersSearchProvider"
};

const FutureProvider<CustomerListResponse> customersListProvider {
    [](Ref &ref) {
        // These are watched in the builder itself, before the task starts. That registers the
        // dependencies and copies the values, so fetchList does not need the Ref while it waits.
        auto repository = ref.watch(customersRepositoryProvider);
        const CustomersSearch search = ref.watch(customersSearchProvider);
        const int page = ref.watch(customersPageProvider);
        return fetchList(std::move(repository), search.query, page);
    },
    autoDisposeTag, "customersListProvider"
};

// One provider per id. Watching the repository means a record shown from the cache is fetched
// again once the connection returns.
const ProviderFamily<FutureProvider<Customer>, QString> customerProvider
    = FutureProvider<Customer>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &id) {
            return fetchCustomer(ref.watch(customersRepositoryProvider), id);
        },
        "customerProvider");

const ProviderFamily<FutureProvider<Deceased>, QString> deceasedProvider
    = FutureProvider<Deceased>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &id) {
            return fetchDeceased(ref.watch(customersRepositoryProvider), id);
        },
        "deceasedProvider");

const ProviderFamily<FutureProvider<QList<Deceased>>, QString> deceasedByCustomerProvider
    = FutureProvider<QList<Deceased>>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &customerId) {
            return fetchDeceasedOf(ref.watch(customersRepositoryProvider), customerId);
        },
        "deceasedByCustomerProvider");

} // namespace lapidor
