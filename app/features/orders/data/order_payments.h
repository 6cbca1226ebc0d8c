#pragma once

#include "core/state/providers.h"
#include "core/utils/json.h"

#include <QList>
#include <QMap>
#include <QString>

namespace lapidor {

// The payments of one order as the order screens use them: rows of {"id", "orderId",
// "amount", "method", "status", "currency", "reference", "paidAt"}, with a mark when the list
// is known to lack payments (the server reported more than it sent) and its paid totals are
// too low.
struct OrderPaymentList
{
    QList<Json> rows;
    bool truncated = false;

    friend bool operator==(const OrderPaymentList &, const OrderPaymentList &) = default;
};

// A single amount above this counts as this much.
inline constexpr double orderPaymentAmountCap = 1'000'000'000.0;

// The order's payments, 500 at most, from the server; from the cache when the machine is
// offline or the server cannot be reached (time-out, 503, no connection). A cached list is
// not marked truncated for being cached.
extern const ProviderFamily<FutureProvider<OrderPaymentList>, QString> orderPaymentsProvider;

// Kopecks of the completed payments by currency: a row's own currency when it has one, else
// the order's. Rows with a missing, negative or non-finite amount are left out.
QMap<QString, qint64> completedKopecksByCurrency(
    const QList<Json> &rows, const QString &orderCurrency);
// The completed kopecks in the order's own currency.
qint64 completedTotalKopecks(const QList<Json> &rows, const QString &orderCurrency);
bool orderPaymentsTruncated(const OrderPaymentList &list);

} // namespace lapidor
