/*
 * Wraps the notices' REST calls as coroutines: mine() fetches and decodes the list, while the
 * other three post and ignore the answer. A caller sees the effect of a post only by fetching the
 * list again.
 */
#include "features/notifications/data/staff_notifications_store.h"

#include "core/network/backend_api_client.h"
#include "core/network/path_encoding.h"
#include "core/utils/json_records.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lapidor {

StaffNotificationsStore::StaffNotificationsStore(std::shared_ptr<BackendApiClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<StaffNotificationsList> StaffNotificationsStore::mine()
{
    // The coroutine holds its own reference to the client, so it does not need the store after a
    // suspension.
    const auto client = m_client;
    co_return co_await client->getDecoded(
        QStringLiteral("/staff-notifications/mine"), {}, [=](const Json &answer) {
            // The count below is cut and clamped before the cast, because converting a double
            // outside the range of int is undefined: 3.7 gives 3, and 1e12 gives 2147483647.
            StaffNotificationsList list;
            list.items = readRecords(jsonListMember(answer, "items"), u"staff notice",
                StaffNotice::fromMap, [](const StaffNotice &notice) { return notice.id; });
            // A count is never negative: a negative one reads as absent.
            if (const std::optional<double> unread
                = absentWhenNegative(jsonOptNum(answer, "unread")))
                list.unread = static_cast<int>(
                    std::min(std::trunc(*unread), double(std::numeric_limits<int>::max())));
            return list;
        });
}

QCoro::Task<void> StaffNotificationsStore::markRead(QString id)
{
    const auto client = m_client;
    const QString path
        = QStringLiteral("/staff-notifications/") + encodePathSegment(id) + QStringLiteral("/read");
    co_await client->postJson(path);
}

QCoro::Task<void> StaffNotificationsStore::markAllRead()
{
    const auto client = m_client;
    co_await client->postJson(QStringLiteral("/staff-notifications/read-all"));
}

QCoro::Task<void> StaffNotificationsStore::deleteAll()
{
    const auto client = m_client;
    co_await client->postJson(QStringLiteral("/staff-notifications/delete-all"));
}

} // namespace lapidor
