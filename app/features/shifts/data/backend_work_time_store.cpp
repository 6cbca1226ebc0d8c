#include "features/shifts/data/backend_work_time_store.h"

#include "core/network/backend_api_client.h"

namespace lapidor {

namespace {

QList<WorkDay> readDays(const Json &answer)
{
    QList<WorkDay> days;
    const auto member = answer.find("days");
    if (member == answer.end() || !member->is_array())
        return days;
    for (const Json &element : *member) {
        if (!element.is_object())
            continue;
        if (std::optional<WorkDay> day = WorkDay::fromMap(element))
            days.append(std::move(*day));
    }
    return days;
}

QCoro::Task<QList<WorkDay>> fetchUserDays(
    std::shared_ptr<BackendApiClient> client, QString userId, QString from, QString to)
{
    const Json answer = co_await client->getJson(QStringLiteral("/timesheet/days"),
        { { QStringLiteral("userId"), userId }, { QStringLiteral("from"), from },
            { QStringLiteral("to"), to } });
    co_return readDays(answer);
}

} // namespace

BackendWorkTimeStore::BackendWorkTimeStore(std::shared_ptr<BackendApiClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<QList<WorkDay>> BackendWorkTimeStore::userDays(QString userId, QString from, QString to)
{
    return fetchUserDays(m_client, std::move(userId), std::move(from), std::move(to));
}

} // namespace lapidor
