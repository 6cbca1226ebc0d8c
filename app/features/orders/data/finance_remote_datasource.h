#pragma once

#include "core/utils/json.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

// Payments on the server. Payments are made and voided there only: nothing is queued offline.
class FinanceRemoteDatasource
{
public:
    virtual ~FinanceRemoteDatasource() = default;

    // {"items", "page", "pageSize", "total", "pages"}: the object items, each made readable as
    // a Payment (normalizeServerPayment); a missing page, page size, total or page count is the
    // requested page, the requested size, the number of items and 1.
    virtual QCoro::Task<Json> listPayments(int pageSize, std::optional<QString> orderId = {},
        std::optional<QString> status = {}, std::optional<QString> method = {}, int page = 1)
        = 0;
    // The server's sum as a number (a text that is not a number, or none, is 0). The currency
    // goes out trimmed and upper-cased; blank ones and empty methods are not sent.
    virtual QCoro::Task<double> sumPayments(std::optional<QString> orderId = {},
        std::optional<QString> status = {}, std::optional<QString> method = {},
        std::optional<QString> currency = {})
        = 0;
    // A completed payment paid now; an empty currency is left to the server (the order's).
    // The same clientRequestId makes a repeated attempt answer with the first payment.
    virtual QCoro::Task<Json> createPayment(
        QString orderId, double amount, QString method, QString currency, QString clientRequestId)
        = 0;
    // Marks the payment refunded.
    virtual QCoro::Task<Json> voidPayment(QString paymentId) = 0;
};

} // namespace lapidor
