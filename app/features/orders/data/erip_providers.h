#pragma once

#include "core/state/providers.h"
#include "features/orders/domain/erip_invoice_view.h"

#include <QList>
#include <QString>

#include <memory>

namespace lapidor {

class EripSettingsStore;
class EripInvoiceBackendDatasource;

// None while nobody is signed in; rebuilt when someone signs in or out and with the REST client.
extern const Provider<std::shared_ptr<EripSettingsStore>> eripSettingsStoreProvider;
extern const Provider<std::shared_ptr<EripInvoiceBackendDatasource>> eripInvoiceDatasourceProvider;

// The ERIP invoices of one order, newest first; empty, without a request, when signed out.
extern const ProviderFamily<FutureProvider<QList<EripInvoiceView>>, QString>
    orderEripInvoicesProvider;

} // namespace lapidor
