/*
 * Turns work-time calls into REST requests and the JSON answers back into records. The public
 * methods are not coroutines themselves: they hand their arguments to free coroutines that take
 * the client and the strings by value, so a running request holds its own share of the client and
 * refers to nothing in the store object. Reads are decoded by readDays or readApprovals inside
 * getDecoded and let failures pass unchanged, while both writes go through post and rejectAsState.
 */
#include "features/shifts/data/backend_work_time_store.h"

#include "core/network/backend_api_client.h"
#include "core/network/backend_rejection.h"
#include "core/utils/json_records.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lapidor {

namespace {

// The day's id serves as the key that tells one record from another.
QList<WorkDay> readDays(const Json &answer)
{
    return readRecords(jsonListMember(answer, "days"), u"work day", WorkDay::fromMap,
        [](const WorkDay &day) { return day.id(); });
}

// An approval is one user's month, a repeated one kept once; one without a user still counts:
// the month is approved when the list is not empty.
QList<WorkTimeApproval> readApprovals(const Json &answer, const QString &ym)
{
    return readRecords(
        jsonListMember(answer, "approvals"), u"timesheet approval",
        [&ym](const Json &element) -> std::optional<WorkTimeApproval> {
            if (!element.is_object())
                return std::nullopt;
            WorkTimeApproval approval;
            approval.approvedByName
                = saneText(jsonOptString(element, "approvedByName").value_or(QString()));
            // Approved minutes are never negative: a negative number reads as absent.
            const double minutes = absentWhenNegative(jsonOptNum(element, "minutes")).value_or(0);
            // Limited before the cast, because converting a double beyond the range of int is
            // undefined: 90.7 becomes 90, and 1e12 becomes 2147483647.
            approval.minutes
                = int(std::min(std::trunc(minutes), double(std::numeric_limits<int>::max())));
            // A missing user becomes an empty string, which the key function below checks for.
            approval.userId = jsonOptString(element, "userId").value_or(QString());
            approval.ym = jsonOptString(element, "ym").value_or(ym);
            return approval;
        },
        [](const WorkTimeApproval &approval) {
            // User "u1" with month "2025-03" gives the key "u1_2025-03". Without a user there is
            // nothing to tell approvals apart by, so the key is empty.
            return approval.userId.isEmpty() ? QString()
                                             : approval.userId + QLatin1Char('_') + approval.ym;
        });
}

QCoro::Task<QList<WorkDay>> fetchUserDays(
    std::shared_ptr<BackendApiClient> client, QString userId, QString from, QString to)
{
    co_return co_await client->getDecoded(QStringLiteral("/timesheet/days"),
        { { QStringLiteral("userId"), userId }, { QStringLiteral("from"), from },
            { QStringLiteral("to"), to } },
        [=](const Json &answer) { return readDays(answer); });
}

QCoro::Task<QList<WorkDay>> fetchMonthDays(std::shared_ptr<BackendApiClient> client, QString ym)
{
    co_return co_await client->getDecoded(QStringLiteral("/timesheet/month"),
        { { QStringLiteral("ym"), ym } }, [=](const Json &answer) { return readDays(answer); });
}

QCoro::Task<QList<WorkTimeApproval>> fetchApprovals(
    std::shared_ptr<BackendApiClient> client, QString ym, QString userId)
{
    // The decoder keeps its own copy of the month, which it needs for approvals that name none.
    co_return co_await client->getDecoded(QStringLiteral("/timesheet/approvals"),
        { { QStringLiteral("ym"), ym }, { QStringLiteral("userId"), userId } },
        [=](const Json &answer) { return readApprovals(answer, ym); });
}

// Waits for the request and drops its result, so both writes end up as the Task<void> that is
// given to rejectAsState.
QCoro::Task<void> post(std::shared_ptr<BackendApiClient> client, QString path, Json body)
{
    co_await client->postJson(std::move(path), std::move(body));
}

} // namespace

BackendWorkTimeStore::BackendWorkTimeStore(std::shared_ptr<BackendApiClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<QList<WorkDay>> BackendWorkTimeStore::userDays(QString userId, QString from, QString to)
{
    return fetchUserDays(m_client, std::move(userId), std::move(from), std::move(to));
}

QCoro::Task<QList<WorkDay>> BackendWorkTimeStore::monthDays(QString ym)
{
    return fetchMonthDays(m_client, std::move(ym));
}

QCoro::Task<QList<WorkTimeApproval>> BackendWorkTimeStore::approvals(QString ym, QString userId)
{
    return fetchApprovals(m_client, std::move(ym), std::move(userId));
}

QCoro::Task<void> BackendWorkTimeStore::save(WorkDay day)
{
    // The complete day travels under "data". The fields beside it are derived from the same
    // WorkDay, so a change to how the id or month is formed shows up in both places.
    Json body { { "id", day.id().toStdString() }, { "userId", day.userId.toStdString() },
        { "date", day.date.toStdString() }, { "month", day.month().toStdString() },
        { "userName", day.userName.toStdString() }, { "data", day.toMap() } };
    // The body is moved into the coroutine's own parameter, since this function returns without
    // waiting and its local would be gone while the request still runs.
    return rejectAsState(post(m_client, QStringLiteral("/timesheet/days"), std::move(body)));
}

QCoro::Task<void> BackendWorkTimeStore::approve(WorkTimeApproval approval)
{
    Json body { { "userId", approval.userId.toStdString() }, { "ym", approval.ym.toStdString() },
        { "minutes", approval.minutes },
        { "approvedByName", approval.approvedByName.toStdString() } };
    return rejectAsState(post(m_client, QStringLiteral("/timesheet/approve"), std::move(body)));
}

} // namespace lapidor
