/*
 * Loads an order's payments from the server, falls back to the local cache when the server is out
 * of reach, and sums completed payments in kopecks by currency. Server answers and cached payments
 * are both turned into JSON rows with the same member names, so the summing code does not care
 * where a row came from. A list shorter than the total the server reports is marked truncated,
 * which warns that sums over it are too low.
 */
#include "features/orders/data/order_payments.h"

#include "core/network/backend_api_exception.h"
#include "core/network/network_exception.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/state/async_value.h"
#include "core/utils/numbers.h"
#include "features/orders/data/finance_remote_datasource.h"
#include "features/orders/data/payment_providers.h"
#include "features/orders/data/payments_local_datasource.h"
#include "features/orders/domain/payment.h"

#include <QLoggingCategory>

#include <cmath>
#include <exception>

namespace lapidor {

Q_LOGGING_CATEGORY(lcOrderPayments, "lapidor.orders.payments", QtWarningMsg)

namespace {

// One page is requested and no further one follows. If the server reports 620 payments and returns
// 500, serverList marks the list truncated.
constexpr int orderPaymentsPageSize = 500;

// "message {key: value, ...}"
QString withDetails(const char *message, const QList<std::pair<const char *, QString>> &details)
{
    QStringList parts;
    for (const auto &[key, value] : details)
        parts.append(QLatin1String(key) + QStringLiteral(": ") + value);
    return QLatin1String(message) + QStringLiteral(" {") + parts.join(QStringLiteral(", "))
        + QLatin1Char('}');
}

// Serves the log messages: a missing member reads "null", a text appears without quotes and other
// values as their JSON.
QString jsonText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return QStringLiteral("null");
    return it->is_string() ? asString(*it) : jsonDumpString(*it);
}

// Only the server being out of reach lets the cache answer: a refusal or a server fault
// while online must show.
bool isNetworkFailure(const std::exception_ptr &error)
{
    // An exception_ptr does not reveal its type, so it is thrown again and sorted by handler.
    // Status 503 counts as out of reach; a 500 or a 403 does not.
    try {
        std::rethrow_exception(error);
    } catch (const NetworkException &) {
        return true;
    } catch (const BackendApiException &e) {
        return e.statusCode() == 503;
    } catch (...) {
        return false;
    }
}

// The names and the plain numeric amount must match what completedKopecksByCurrency reads, or
// cached payments would drop out of the sums.
Json rowOf(const Payment &payment)
{
    Json row = Json::object();
    row["id"] = toJson(payment.id);
    row["orderId"] = toJson(payment.orderId);
    row["amount"] = payment.amount;
    row["method"] = toJson(payment.method);
    row["status"] = toJson(payment.status);
    row["currency"] = toJson(payment.currency);
    row["reference"] = toJson(payment.reference);
    row["paidAt"] = payment.paidAt ? toJson(payment.paidAt->toIso8601()) : Json(nullptr);
    return row;
}

OrderPaymentList serverList(const Json &answer, const QString &orderId)
{
    OrderPaymentList list;
    if (!answer.is_object())
        return list;
    // "payments" is looked up only when there is no "items" at all; an "items" that is no array
    // gives an empty list without trying the other.
    const Json *items = nullptr;
    if (const auto it = answer.find("items"); it != answer.end())
        items = &*it;
    else if (const auto payments = answer.find("payments"); payments != answer.end())
        items = &*payments;
    if (items && items->is_array()) {
        for (const Json &item : *items) {
            if (item.is_object())
                list.rows.append(item);
        }
    }
    // The total is compared with the rows kept, so a dropped element counts as missing as well: a
    // total of 3 with 2 usable rows is truncated. Without a numeric total the list passes as
    // complete.
    if (const auto total = answer.find("total"); total != answer.end() && total->is_number()
        && double(list.rows.size()) < total->get<double>()) {
        list.truncated = true;
        qCWarning(lcOrderPayments).noquote()
            << withDetails("OrderPaymentsCard: payments list truncated, totals are understated",
                   { { "orderId", orderId }, { "reportedTotal", jsonDumpString(*total) },
                       { "received", QString::number(list.rows.size()) } });
    }
    return list;
}

// No value means that the cache may not or cannot answer, and the caller then reports the server's
// failure. An empty list is different: it is a valid answer from a cache that holds nothing for
// the order.
QCoro::Task<std::optional<OrderPaymentList>> cachedOrderPayments(
    std::shared_ptr<PaymentsLocalDatasource> local, QString orderId, bool knownOffline,
    std::exception_ptr failure)
{
    // When the device is known to be offline, any failure opens the cache. Otherwise the failure
    // itself must look like a network one, so a 500 while online gives no value here.
    if (!knownOffline && !isNetworkFailure(failure))
        co_return std::nullopt;
    if (!local)
        co_return std::nullopt;
    try {
        const QList<Payment> payments = co_await local->getCachedPayments(orderId);
        OrderPaymentList list;
        for (const Payment &payment : payments)
            list.rows.append(rowOf(payment));
        // Not marked truncated: nothing says payments are missing, and a mark would refuse
        // every document offline.
        qCWarning(lcOrderPayments).noquote()
            << withDetails("OrderPaymentsCard: payments served from offline cache, totals unknown",
                   { { "orderId", orderId }, { "cached", QString::number(payments.size()) },
                       { "networkError", describeError(failure) } });
        co_return list;
    } catch (const std::exception &error) {
        // The cache's own error is logged and not thrown, so the user sees the server failure that
        // came first.
        qCWarning(lcOrderPayments).noquote()
            << withDetails("OrderPaymentsCard: offline payments cache read failed",
                   { { "orderId", orderId }, { "error", QString::fromUtf8(error.what()) } });
    }
    co_return std::nullopt;
}

// Holds the datasources, never the Ref: a build may be replaced while it waits.
QCoro::Task<OrderPaymentList> loadOrderPayments(std::shared_ptr<FinanceRemoteDatasource> remote,
    std::shared_ptr<PaymentsLocalDatasource> local, QString orderId, bool knownOffline)
{
    // C++ forbids co_await inside a catch handler, so the exception is kept here and the cache is
    // asked after the handler has ended.
    std::exception_ptr failure;
    try {
        const Json answer = co_await remote->listPayments(orderPaymentsPageSize, orderId);
        co_return serverList(answer, orderId);
    } catch (...) {
        failure = std::current_exception();
    }
    std::optional<OrderPaymentList> cached
        = co_await cachedOrderPayments(std::move(local), orderId, knownOffline, failure);
    // The failure is set whenever this point is reached, since a successful answer has already
    // returned above.
    if (!cached)
        std::rethrow_exception(failure);
    co_return std::move(*cached);
}

} // namespace

const ProviderFamily<FutureProvider<OrderPaymentList>, QString> orderPaymentsProvider
    = FutureProvider<OrderPaymentList>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &orderId) {
            // Read, not watched: a change of connectivity does not reload the list by itself.
            const AsyncValue<bool> online = ref.read(isOnlineProvider);
            // While connectivity is still unknown there is no value, and that does not count as
            // offline: the cache then opens only for a network failure.
            const bool *value = online.valueOrNull();
            const bool knownOffline = value && !*value;
            return loadOrderPayments(ref.watch(financeDatasourceProvider),
                ref.watch(paymentsLocalDatasourceProvider), orderId, knownOffline);
        },
        "orderPaymentsProvider");

QMap<QString, qint64> completedKopecksByCurrency(
    const QList<Json> &rows, const QString &orderCurrency)
{
    // Whole kopecks are added, not fractions, so rounding errors do not build up across rows.
    QMap<QString, qint64> sums;
    for (const Json &row : rows) {
        const auto status = row.find("status");
        // The comparison is exact, so pending, refunded and lower-case statuses add nothing, and
        // neither does a row without a status.
        if (status == row.end() || !status->is_string() || asString(*status) != u"COMPLETED")
            continue;
        const auto amountIt = row.find("amount");
        // A missing amount or one given as text becomes NaN, which the finiteness test below
        // rejects together with infinities.
        const double amount = amountIt != row.end() && amountIt->is_number()
            ? amountIt->get<double>()
            : std::nan("");
        if (!std::isfinite(amount) || amount < 0) {
            qCWarning(lcOrderPayments).noquote()
                << withDetails("OrderPaymentsCard: skipping payment with invalid amount",
                       { { "id", jsonText(row, "id") }, { "amount", jsonText(row, "amount") } });
            continue;
        }
        double counted = amount;
        // An oversized amount is cut to the cap and still counted, unlike an invalid one, which is
        // left out.
        if (amount > orderPaymentAmountCap) {
            qCWarning(lcOrderPayments).noquote()
                << withDetails("OrderPaymentsCard: payment amount above sane cap, will be clamped",
                       { { "id", jsonText(row, "id") }, { "amount", jsonText(row, "amount") },
                           { "cap", QStringLiteral("1e9") } });
            counted = orderPaymentAmountCap;
        }
        // Rounding matters because 19.99 * 100.0 is slightly below 1999 in a double; cutting off
        // the fraction would lose a kopeck.
        const qint64 kopecks = roundToInt(counted * 100.0);
        // Zero amounts, and ones such as 0.004 that round to zero, are skipped without a warning,
        // so a currency with nothing but these gets no entry in the map.
        if (kopecks == 0)
            continue;
        QString currency;
        // The row's own currency wins after trimming and upper-casing, so " usd " and "USD" share
        // one sum. A missing or blank one falls back to the order's currency below.
        if (const auto own = row.find("currency"); own != row.end() && own->is_string())
            currency = asString(*own).trimmed().toUpper();
        if (currency.isEmpty())
            currency = normalizePaymentCurrency(orderCurrency);
        sums[currency] += kopecks;
    }
    return sums;
}

// Payments in other currencies are left out, not converted. The lookup normalises the order's
// currency just as the summing does for rows without their own, so both use the same key; no such
// key gives 0.
qint64 completedTotalKopecks(const QList<Json> &rows, const QString &orderCurrency)
{
    return completedKopecksByCurrency(rows, orderCurrency)
        .value(normalizePaymentCurrency(orderCurrency), 0);
}

bool orderPaymentsTruncated(const OrderPaymentList &list)
{
    return list.truncated;
}

} // namespace lapidor
