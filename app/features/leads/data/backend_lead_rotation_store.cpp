/*
 * Reads the lead rotation from the backend and writes single members back to it. A read turns the
 * decoded answer into a list sorted by name; a write puts one member's fields under that member's
 * own path. The store holds only the client, and the free coroutines take it as a shared pointer
 * by value, so a running request does not depend on the store itself.
 */
#include "features/leads/data/backend_lead_rotation_store.h"

#include "core/network/backend_api_client.h"
#include "core/network/backend_rejection.h"
#include "core/network/path_encoding.h"
#include "core/utils/json_records.h"

#include <algorithm>

namespace lapidor {

namespace {

const QString rotationPath = QStringLiteral("/leads/rotation");

QList<RotationMember> readMembers(const Json &answer)
{
    QList<RotationMember> members = readRecords(
        jsonListMember(answer, "items"), u"rotation member",
        [](const Json &item) -> std::optional<RotationMember> {
            if (!item.is_object())
                return std::nullopt;
            const QString uid = jsonOptString(item, "uid").value_or(QString());
            const auto data = item.find("data");
            if (data == item.end() || !data->is_object())
                return std::nullopt;
            return RotationMember::fromMap(uid, *data);
        },
        [](const RotationMember &member) { return member.uid; }, RecordIds { .required = true });
    // The sort ignores case and is stable: "Anna" and "anna" count as equal and keep the order in
    // which the server sent them.
    std::stable_sort(
        members.begin(), members.end(), [](const RotationMember &a, const RotationMember &b) {
            return a.name.toLower() < b.name.toLower();
        });
    return members;
}

QCoro::Task<QList<RotationMember>> fetchMembers(std::shared_ptr<BackendApiClient> client)
{
    co_return co_await client->getDecoded(rotationPath, {}, &readMembers);
}

QCoro::Task<void> putMember(std::shared_ptr<BackendApiClient> client, QString uid, Json fields)
{
    // Checked before the path is built, since an empty uid would leave "/leads/rotation/", which
    // names no member. The throw happens inside the coroutine, so the caller meets it when
    // awaiting the task, not when calling save.
    if (uid.isEmpty())
        throw ArgumentError(QStringLiteral("uid: must not be empty"));
    co_await client->putJsonUnread(rotationPath + QLatin1Char('/') + encodePathSegment(uid),
        Json { { "fields", std::move(fields) } });
}

} // namespace

BackendLeadRotationStore::BackendLeadRotationStore(std::shared_ptr<BackendApiClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<QList<RotationMember>> BackendLeadRotationStore::list()
{
    return fetchMembers(m_client);
}

QCoro::Task<void> BackendLeadRotationStore::save(QString uid, Json fields)
{
    return rejectAsState(putMember(m_client, std::move(uid), std::move(fields)));
}

} // namespace lapidor
