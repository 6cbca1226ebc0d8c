#include "features/orders/presentation/order_document_flow.h"

#include "features/orders/domain/document_type.h"
#include "features/orders/domain/order.h"

namespace lapidor {

QCoro::Task<void> openOrderDocument(QWidget *, ProviderContainer &, Order, DocumentType)
{
    co_return;
}

bool orderDocumentStale(const QWidget *, const QString &)
{
    return false;
}

} // namespace lapidor
