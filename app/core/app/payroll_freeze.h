#pragma once

#include "core/state/providers.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace lapidor {

// Freezes an order's margin share for payroll once a payment is recorded: given the order id
// and the payment id, it answers the share frozen, or none when nothing was frozen.
using PayrollFreezeOnPayment = std::function<QCoro::Task<std::optional<double>>(
    QString orderId, std::optional<QString> paymentId)>;

// Empty while nobody is signed in. Defined by the application composition over the payroll
// store.
extern const Provider<PayrollFreezeOnPayment> payrollFreezeOnPaymentProvider;

} // namespace lapidor
