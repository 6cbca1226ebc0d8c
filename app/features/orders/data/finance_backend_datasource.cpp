/*
 * Lists, sums, creates and voids payments over the REST client, turning loosely shaped answers
 * into the form the rest of the program reads. Payments from the list, from creation and from
 * voiding go through normalizeServerPayment, so callers see one row shape whichever call produced
 * it. Only creation needs the clock, for the time of payment.
 */
#include "features/orders/data/finance_backend_datasource.h"

#include "core/async/clock.h"
#include "core/network/backend_api_client.h"
#include "core/network/path_encoding.h"
#include "features/orders/domain/payment.h"

namespace lapidor {

namespace {

const QString paymentsPath = QStringLiteral("/finance/payments");

// The answer's member when it has one, else the fallback.
Json memberOr(const Json &answer, const char *key, Json fallback)
{
    // A null member counts as missing, so the caller gets the fallback and not a null page or
    // total.
    const auto it = answer.find(key);
    if (it == answer.end() || it->is_null())
        return fallback;
    return *it;
}

} // namespace

// A missing clock is replaced here because createPayment uses m_clock without checking it.
FinanceBackendDatasource::FinanceBackendDatasource(
    std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock)
    : m_client(std::move(client))
    , m_clock(clock ? std::move(clock) : Clock::system())
{ }

// Each coroutine holds the client itself: the datasource may be dropped while a call waits.

QCoro::Task<Json> FinanceBackendDatasource::listPayments(int pageSize,
    std::optional<QString> orderId, std::optional<QString> status, std::optional<QString> method,
    int page)
{
    const auto client = m_client;
    // The decoding lambda copies the page and page size and uses no member of the datasource, so
    // it still works if the datasource goes away during the request.
    co_return co_await client->getDecoded(paymentsPath,
        {
            { QStringLiteral("orderId"), orderId },
            { QStringLiteral("status"), status },
            { QStringLiteral("method"), method },
            { QStringLiteral("page"), QString::number(page) },
            { QStringLiteral("pageSize"), QString::number(pageSize) },
        },
        [=](const Json &answer) {
            Json items = Json::array();
            if (const auto it = answer.find("items"); it != answer.end() && it->is_array()) {
                for (const Json &item : *it) {
                    // Elements that are no object are dropped before counting: of three elements
                    // with one bare number, two remain, and without a "total" in the answer the
                    // total becomes 2.
                    if (item.is_object())
                        items.push_back(normalizeServerPayment(item));
                }
            }
            // Counted before the move on the next lines, after which the array's content can no
            // longer be relied on.
            const auto count = qint64(items.size());
            Json result = Json::object();
            result["items"] = std::move(items);
            result["page"] = memberOr(answer, "page", page);
            result["pageSize"] = memberOr(answer, "pageSize", pageSize);
            result["total"] = memberOr(answer, "total", count);
            result["pages"] = memberOr(answer, "pages", 1);
            return result;
        });
}

QCoro::Task<double> FinanceBackendDatasource::sumPayments(std::optional<QString> orderId,
    std::optional<QString> status, std::optional<QString> method, std::optional<QString> currency)
{
    const auto client = m_client;
    // Stays empty for a blank currency, so a text of spaces does not become a filter; " byn " goes
    // out as "BYN".
    std::optional<QString> code;
    if (currency && !currency->trimmed().isEmpty())
        code = currency->trimmed().toUpper();
    const Json answer = co_await client->getJson(paymentsPath + QStringLiteral("/sum"),
        {
            { QStringLiteral("orderId"), orderId },
            { QStringLiteral("status"), status },
            { QStringLiteral("method"), method },
            { QStringLiteral("currency"), code },
        });
    // An answer without "sum" counts as 0.0, the same as a sum of nothing, so callers cannot tell
    // the two apart.
    const auto sum = answer.find("sum");
    co_return sum == answer.end() ? 0.0 : paymentAmountFromJson(*sum);
}

QCoro::Task<Json> FinanceBackendDatasource::createPayment(
    QString orderId, double amount, QString method, QString currency, QString clientRequestId)
{
    const auto client = m_client;
    Json body = Json::object();
    body["orderId"] = toJson(orderId);
    body["amount"] = amount;
    body["method"] = toJson(method);
    body["status"] = "COMPLETED";
    // The member clock is read before the request is awaited, while the datasource still exists;
    // the time is sent in UTC.
    body["paidAt"] = toJson(m_clock->nowUtc().toIso8601());
    // An empty currency is left out of the body altogether instead of being sent as an empty text.
    if (!currency.isEmpty())
        body["currency"] = toJson(currency);
    // Nothing here generates this id: a caller that repeats an attempt has to pass the same one
    // for the server to recognise it.
    body["clientRequestId"] = toJson(clientRequestId);
    const Json answer = co_await client->postJson(paymentsPath, std::move(body));
    co_return normalizeServerPayment(answer);
}

QCoro::Task<Json> FinanceBackendDatasource::voidPayment(QString paymentId)
{
    const auto client = m_client;
    // Voiding changes the status and deletes nothing. The id is encoded so that a slash in it
    // stays within its segment: "a/b" becomes "a%2Fb" before "/status" is added.
    const Json answer = co_await client->putJson(
        paymentsPath + QLatin1Char('/') + encodePathSegment(paymentId) + QStringLiteral("/status"),
        Json { { "status", "REFUNDED" } });
    co_return normalizeServerPayment(answer);
}

} // namespace lapidor
