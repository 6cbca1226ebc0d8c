#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

namespace lapidor {

class ProviderContainer;

struct AddPaymentRequest
{
    QString orderId;
    QString currency; // the order's currency as stored
    double orderTotal = 0; // above 0
};

// Records one completed payment of an order on the server. Before saving it re-reads what is
// paid and asks again when the payment would take the paid sum over the order's total or the
// paid sum is not known. Every save of one dialog carries the same client request id, so a
// repeat after a lost answer never makes a second payment. True when a payment was added.
QCoro::Task<bool> showAddPaymentDialog(
    QWidget *anchor, ProviderContainer &container, AddPaymentRequest request);

} // namespace lapidor
