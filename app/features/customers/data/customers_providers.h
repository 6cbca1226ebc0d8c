#pragma once

#include "core/state/providers.h"
#include "features/customers/data/customers_backend_datasource.h"
#include "features/customers/data/customers_local_datasource.h"
#include "features/customers/domain/customers_repository.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace lapidor {

// The search of the customers list; initially none.
struct CustomersSearch
{
    std::optional<QString> query;
    friend bool operator==(const CustomersSearch &, const CustomersSearch &) = default;
};

// The page of the customers list, from 1.
class CustomersPageNotifier : public Notifier<int>
{
public:
    int build(Ref &) override { return 1; }
    // A page below 1 is 1; the same page tells nobody.
    void setPage(int page);
};

class CustomersSearchNotifier : public Notifier<CustomersSearch>
{
public:
    CustomersSearch build(Ref &) override { return {}; }
    // A new query starts again on page 1; the same query changes nothing.
    void setQuery(std::optional<QString> query);
};

// The customers list asks for this many per page.
inline constexpr int customersListPageSize = 20;

extern const Provider<std::shared_ptr<CustomersBackendDatasource>>
    customersBackendDatasourceProvider;
// Always present here; the repository still accepts none.
extern const Provider<std::shared_ptr<CustomersLocalDatasource>> customersLocalDatasourceProvider;
// Rebuilt when a datasource or the online flag (true while connectivity is unknown) changes.
extern const Provider<std::shared_ptr<CustomersRepository>> customersRepositoryProvider;

// Both return to their initial values at sign-out.
extern const NotifierProvider<CustomersPageNotifier> customersPageProvider;
extern const NotifierProvider<CustomersSearchNotifier> customersSearchProvider;

// The current search and page.
extern const FutureProvider<CustomerListResponse> customersListProvider;
extern const ProviderFamily<FutureProvider<Customer>, QString> customerProvider;
extern const ProviderFamily<FutureProvider<Deceased>, QString> deceasedProvider;
extern const ProviderFamily<FutureProvider<QList<Deceased>>, QString> deceasedByCustomerProvider;

} // namespace lapidor
