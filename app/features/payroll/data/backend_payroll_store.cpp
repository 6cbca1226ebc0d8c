/*
 * Carries the payroll's reads and writes over the REST client and turns JSON answers into domain
 * records. Reads are coroutines that copy the shared client into a local before they first
 * suspend, so a pending request doesn't depend on the store object still being there. Writes
 * aren't coroutines themselves: they hand their arguments by value to free coroutines and wrap the
 * result with rejectAsState, which turns a refusal into a StateError. List and map answers go
 * through getDecoded with a reader per record, and a reader that returns none marks a record as
 * unusable. The store keeps no state besides the client.
 */
#include "features/payroll/data/backend_payroll_store.h"

#include "core/network/backend_api_client.h"
#include "core/network/backend_rejection.h"
#include "core/network/path_encoding.h"
#include "core/utils/json_records.h"
#include "core/utils/shown_text.h"
#include "features/payroll/domain/accruals.h"

namespace lapidor {

namespace {

const QString ratesPath = QStringLiteral("/settings/payroll");

// The server reads local wall-clock times, without a zone.
QString localIso(const DateTime &time)
{
    return time.toLocal().toIso8601();
}

// Both bounds go out as local wall-clock times, so a period that begins at local midnight keeps
// that midnight in the query.
QueryParams periodQuery(const DateTime &from, const DateTime &to)
{
    return { { QStringLiteral("from"), localIso(from) }, { QStringLiteral("to"), localIso(to) } };
}

// Takes the list by value because it is changed here: ids a, b, a go out as "a,b". An empty list
// would give an empty parameter, which is why both callers return before they get here.
QueryParams orderIdsQuery(QStringList ids)
{
    ids.removeDuplicates();
    return { { QStringLiteral("orderIds"), ids.join(QLatin1Char(',')) } };
}

// Used for reading and for approving a month, so both address the same resource.
QString monthPath(const QString &ym)
{
    return QStringLiteral("/payroll/month/") + encodePathSegment(ym);
}

// The rates are taken by value so that the coroutine's own frame holds them while the request is
// pending. They are wrapped in "value", the same member that rates() unwraps.
QCoro::Task<void> putRates(std::shared_ptr<BackendApiClient> client, PayrollRates rates)
{
    co_await client->putJsonUnread(ratesPath, Json { { "value", rates.toMap() } });
}

// Shared by the first freeze and the refreeze, which differ only in path and body. The answer is
// dropped; failures still come out through the task.
QCoro::Task<void> postFreeze(std::shared_ptr<BackendApiClient> client, Json body, QString path)
{
    co_await client->postJson(std::move(path), std::move(body));
}

// The path is built from the month's own key, so the address and the body can't name different
// months. approved() reads the same "data" member back.
QCoro::Task<void> putMonth(std::shared_ptr<BackendApiClient> client, PayrollMonth month)
{
    co_await client->putJsonUnread(monthPath(month.ym), Json { { "data", month.toMap() } });
}

} // namespace

std::optional<PayrollPayment> payrollPaymentFromMap(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    // Only a boolean true counts as deleted; a missing flag or one of another type leaves the
    // payment in.
    if (const auto deleted = value.find("deleted");
        deleted != value.end() && deleted->is_boolean() && deleted->get<bool>())
        return std::nullopt;
    const std::optional<QString> orderId = jsonOptString(value, "orderId");
    const std::optional<double> amount = jsonOptNum(value, "amount");
    // Just the presence of the amount is checked. Zero and negative amounts pass here and are
    // sorted out when the accruals are computed.
    if (!orderId || !amount)
        return std::nullopt;
    PayrollPayment payment;
    // A missing id becomes an empty string rather than dropping the payment. Accrual line ids are
    // built from it, "sale_" plus the id.
    payment.id = jsonOptString(value, "id").value_or(QString());
    payment.orderId = *orderId;
    payment.amount = *amount;
    payment.orderNumber = shownMember("orderNumber", jsonOptString(value, "orderNumber"));
    payment.paidAt = payrollDateOf(value, "paidAt");
    // The void date is taken only together with the REFUNDED status. It is what later produces a
    // refund line, so a date under another status must not get through. A missing status compares
    // unequal and leaves voidedAt empty.
    if (jsonOptString(value, "status") == u"REFUNDED")
        payment.voidedAt = payrollDateOf(value, "voidedAt");
    return payment;
}

BackendPayrollStore::BackendPayrollStore(std::shared_ptr<BackendApiClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<PayrollRates> BackendPayrollStore::rates()
{
    auto client = m_client;
    const Json answer = co_await client->getJson(ratesPath);
    const auto value = answer.find("value");
    // Without a "value" member the rates are built from a null Json, so PayrollRates::fromMap
    // decides what unset rates look like.
    co_return PayrollRates::fromMap(value == answer.end() ? Json() : *value);
}

QCoro::Task<void> BackendPayrollStore::saveRates(PayrollRates rates)
{
    // Returned without co_await: the member function ends at once, and putRates holds its own
    // reference to the client and its own copy of the rates.
    return rejectAsState(putRates(m_client, std::move(rates)));
}

QCoro::Task<QList<PayrollPayment>> BackendPayrollStore::payments(DateTime from, DateTime to)
{
    auto client = m_client;
    co_return co_await client->getDecoded(
        QStringLiteral("/payroll/payments"), periodQuery(from, to), [=](const Json &answer) {
            return readRecords(jsonListMember(answer, "items"), u"payroll payment",
                payrollPaymentFromMap, [](const PayrollPayment &payment) { return payment.id; });
        });
}

QCoro::Task<QHash<QString, PayrollManager>> BackendPayrollStore::managers(QStringList orderIds)
{
    // Answers without a request, and the caller gets an empty map in which each lookup simply
    // finds nothing.
    if (orderIds.isEmpty())
        co_return QHash<QString, PayrollManager> {};
    auto client = m_client;
    co_return co_await client->getDecoded(
        QStringLiteral("/payroll/managers"), orderIdsQuery(orderIds), [=](const Json &answer) {
            // The map is keyed by order id, the key under which the loader and the accruals look
            // managers up. The reader has no need of it and ignores that argument.
            return readKeyedRecords(jsonObjectMember(answer, "managers"), u"payroll manager",
                [](const QString &, const Json &manager) -> std::optional<PayrollManager> {
                    if (!manager.is_object())
                        return std::nullopt;
                    return PayrollManager { jsonOptString(manager, "id").value_or(QString()),
                        saneText(jsonOptString(manager, "name").value_or(QString())) };
                });
        });
}

QCoro::Task<QList<PayrollVisit>> BackendPayrollStore::visits(DateTime from, DateTime to)
{
    auto client = m_client;
    co_return co_await client->getDecoded(
        QStringLiteral("/payroll/visits"), periodQuery(from, to), [=](const Json &answer) {
            return readRecords(
                jsonListMember(answer, "items"), u"payroll visit",
                [](const Json &item) -> std::optional<PayrollVisit> {
                    if (!item.is_object())
                        return std::nullopt;
                    const std::optional<DateTime> completedAt = payrollDateOf(item, "completedAt");
                    // A visit is assigned to a month by its completion time, so one without it
                    // can't be placed and is left out.
                    if (!completedAt)
                        return std::nullopt;
                    // The surveyor's name is trimmed because the accruals make the payee key from
                    // it: "A " and "A" would otherwise be two people.
                    return PayrollVisit { *completedAt,
                        jsonOptString(item, "id").value_or(QString()),
                        saneText(jsonOptString(item, "surveyor").value_or(QString()).trimmed()) };
                },
                [](const PayrollVisit &visit) { return visit.id; });
        });
}

QCoro::Task<QHash<QString, FrozenMargin>> BackendPayrollStore::frozenMargins(QStringList orderIds)
{
    if (orderIds.isEmpty())
        co_return QHash<QString, FrozenMargin> {};
    auto client = m_client;
    co_return co_await client->getDecoded(
        QStringLiteral("/payroll/margins"), orderIdsQuery(orderIds), [=](const Json &answer) {
            return readKeyedRecords(jsonObjectMember(answer, "margins"), u"frozen margin",
                [](const QString &, const Json &margin) -> std::optional<FrozenMargin> {
                    if (!margin.is_object())
                        return std::nullopt;
                    // The share is the one required field. A margin without a numeric share yields
                    // no record, and the loader then treats the order as not frozen. Whole numbers
                    // such as 1 are accepted as well as fractions.
                    const auto share = margin.find("share");
                    if (share == margin.end() || !share->is_number())
                        return std::nullopt;
                    return FrozenMargin { payrollDateOf(margin, "frozenAt"),
                        marginRecomputeFromMap(margin), asNum(*share) };
                });
        });
}

QCoro::Task<void> BackendPayrollStore::freezeMargin(
    QString orderId, std::optional<QString> paymentId, double share)
{
    // The "paymentId" member is part of the body even when no payment is given.
    return rejectAsState(postFreeze(m_client,
        Json { { "orderId", Json(orderId) }, { "share", share }, { "paymentId", paymentId } },
        QStringLiteral("/payroll/margin/freeze")));
}

QCoro::Task<void> BackendPayrollStore::refreezeMargin(QString orderId, MarginRecompute recompute)
{
    return rejectAsState(postFreeze(m_client,
        Json { { "orderId", Json(orderId) }, { "from", recompute.from }, { "to", recompute.to },
            { "byId", Json(recompute.byId) }, { "byName", Json(recompute.byName) } },
        QStringLiteral("/payroll/margin/refreeze")));
}

QCoro::Task<std::optional<PayrollMonth>> BackendPayrollStore::approved(QString ym)
{
    auto client = m_client;
    const Json answer = co_await client->getJson(monthPath(ym));
    const auto data = answer.find("data");
    // A missing, null or otherwise non-object "data" means the month isn't approved, and
    // loadPayrollMonth goes on to treat it as open.
    if (data == answer.end() || !data->is_object())
        co_return std::nullopt;
    co_return PayrollMonth::fromMap(*data);
}

QCoro::Task<void> BackendPayrollStore::approve(PayrollMonth month)
{
    return rejectAsState(putMonth(m_client, std::move(month)));
}

QCoro::Task<std::optional<QList<Accrual>>> BackendPayrollStore::lumAccruals(QString ym)
{
    auto client = m_client;
    // The requested month goes to the reader as well as into the query, because the sheet's lines
    // take their month from the request and not from the answer.
    co_return co_await client->getDecoded(QStringLiteral("/payroll/sheet"),
        { { QStringLiteral("ym"), ym } },
        [=](const Json &answer) { return readPayrollSheet(answer, ym); });
}

} // namespace lapidor
