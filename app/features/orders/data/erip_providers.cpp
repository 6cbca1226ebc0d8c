/*
 * Creates the ERIP settings store and invoice datasource for a signed-in user, and loads an
 * order's invoices through the latter. Both object providers watch just whether a user is present,
 * so signing in or out rebuilds them. The invoice family watches the datasource provider in turn,
 * so a new or vanished datasource restarts the list.
 */
#include "features/orders/data/erip_providers.h"

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "features/orders/data/erip_invoice_datasource.h"
#include "features/orders/data/erip_settings_store.h"

namespace lapidor {

namespace {

bool eripUserSignedIn(const AuthState &state)
{
    return state.user.has_value();
}

// Lets the provider's lambda stay a plain function that returns a task on both of its paths.
QCoro::Task<QList<EripInvoiceView>> noEripInvoices()
{
    co_return QList<EripInvoiceView> {};
}

// Both parameters are taken by value and live in the coroutine, so a waiting request depends
// neither on the provider's build nor on its reference to the id.
QCoro::Task<QList<EripInvoiceView>> fetchOrderEripInvoices(
    std::shared_ptr<EripInvoiceBackendDatasource> datasource, QString orderId)
{
    co_return co_await datasource->listForOrder(std::move(orderId));
}

} // namespace

const Provider<std::shared_ptr<EripSettingsStore>> eripSettingsStoreProvider {
    [](Ref &ref) -> std::shared_ptr<EripSettingsStore> {
        if (!ref.watch(authProvider.select(eripUserSignedIn)))
            return nullptr;
        return std::make_shared<BackendEripSettingsStore>(ref.watch(backendApiClientProvider));
    },
    "eripSettingsStoreProvider"
};

const Provider<std::shared_ptr<EripInvoiceBackendDatasource>> eripInvoiceDatasourceProvider {
    [](Ref &ref) -> std::shared_ptr<EripInvoiceBackendDatasource> {
        if (!ref.watch(authProvider.select(eripUserSignedIn)))
            return nullptr;
        return std::make_shared<EripInvoiceBackendDatasource>(ref.watch(backendApiClientProvider));
    },
    "eripInvoiceDatasourceProvider"
};

const ProviderFamily<FutureProvider<QList<EripInvoiceView>>, QString> orderEripInvoicesProvider
    = FutureProvider<QList<EripInvoiceView>>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &orderId) -> QCoro::Task<QList<EripInvoiceView>> {
            const auto datasource = ref.watch(eripInvoiceDatasourceProvider);
            if (!datasource)
                return noEripInvoices();
            return fetchOrderEripInvoices(datasource, orderId);
        },
        "orderEripInvoicesProvider");

} // namespace lapidor
