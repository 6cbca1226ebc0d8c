/*
 * Reads the staff profiles from the server and writes changes of access and activity back to it.
 * The class methods pass their work to free coroutines that take the client as a shared pointer by
 * value, so a running request keeps the client alive and does not depend on the object that
 * started it. Switching a member off additionally takes him out of the lead rotation, after the
 * server has accepted the change.
 */
#include "features/staff/data/backend_staff_admin.h"

#include "core/network/backend_api_client.h"
#include "core/network/path_encoding.h"
#include "core/utils/errors.h"
#include "core/utils/json_records.h"
#include "features/leads/data/lead_rotation_store.h"

namespace lapidor {

namespace {

// Items that are no objects are skipped. When an id occurs twice the later record wins, the same
// rule sortStaffProfiles follows.
QList<StaffProfile> readProfiles(const Json &answer)
{
    return sortStaffProfiles(readRecords(
        jsonListMember(answer, "items"), u"staff profile",
        [](const Json &item) -> std::optional<StaffProfile> {
            if (!item.is_object())
                return std::nullopt;
            return StaffProfile::fromMap(jsonNonEmptyText(item, "id").value_or(QString()), item);
        },
        [](const StaffProfile &profile) { return profile.id; }, RecordIds { .laterWins = true }));
}

// The member's own path; an empty id would name the list instead.
QString memberPath(const QString &id, const char *leaf)
{
    if (id.isEmpty())
        throw ArgumentError(QStringLiteral("id: must not be empty"));
    return QStringLiteral("/staff/") + encodePathSegment(id) + QLatin1Char('/')
        + QLatin1String(leaf);
}

// Gives an explicit null instead of leaving the key out, so a request that removes the limit still
// carries "until".
Json isoOrNull(const std::optional<DateTime> &time)
{
    return time ? Json(time->toIso8601().toStdString()) : Json(nullptr);
}

QCoro::Task<QList<StaffProfile>> fetchProfiles(std::shared_ptr<BackendApiClient> client)
{
    co_return co_await client->getDecoded(QStringLiteral("/staff"), {}, readProfiles);
}

QCoro::Task<void> putAccess(std::shared_ptr<BackendApiClient> client, QString id, QString byId,
    QString byName, std::optional<DateTime> previous, QString staffName,
    std::optional<DateTime> until)
{
    // Built before anything is sent: an empty id throws here, and the caller meets the error when
    // awaiting the task.
    const QString path = memberPath(id, "access");
    co_await client->putJsonUnread(path,
        Json { { "until", isoOrNull(until) }, { "previous", isoOrNull(previous) },
            { "staffName", staffName.toStdString() }, { "byId", byId.toStdString() },
            { "byName", byName.toStdString() } });
}

QCoro::Task<void> putActive(
    std::shared_ptr<BackendApiClient> client, QString id, bool active, QString byId)
{
    const QString path = memberPath(id, "active");
    co_await client->putJsonUnread(
        path, Json { { "active", active }, { "byId", byId.toStdString() } });
}

} // namespace

BackendStaffAdmin::BackendStaffAdmin(std::shared_ptr<BackendApiClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<QList<StaffProfile>> BackendStaffAdmin::listAll()
{
    return fetchProfiles(m_client);
}

QCoro::Task<void> BackendStaffAdmin::setAccessUntil(QString id, QString byId, QString byName,
    std::optional<DateTime> previous, QString staffName, std::optional<DateTime> until)
{
    return putAccess(m_client, std::move(id), std::move(byId), std::move(byName), previous,
        std::move(staffName), until);
}

QCoro::Task<void> BackendStaffAdmin::setActive(QString id, bool active, QString byId)
{
    return putActive(m_client, std::move(id), active, std::move(byId));
}

QCoro::Task<void> setStaffActive(bool active, std::shared_ptr<StaffAdmin> admin, QString byId,
    std::shared_ptr<LeadRotationStore> rotation, QString staffId)
{
    // The server goes first: if this throws, the rotation is left as it was.
    co_await admin->setActive(staffId, active, byId);
    // Switching on ends here, so a member who was taken out of the rotation is not put back by it.
    // Without a rotation store there is nothing further to do.
    if (active || !rotation)
        co_return;
    for (const RotationMember &member : co_await rotation->list()) {
        // A member already inactive in the rotation is passed over, which spares a needless write.
        if (member.uid == staffId && member.active) {
            co_await rotation->save(staffId, Json { { "active", false } });
            co_return;
        }
    }
}

} // namespace lapidor
