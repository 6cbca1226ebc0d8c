/*
 * Fetches the active users and turns the answer into a sorted list of id and name for staff
 * pickers. The request runs in a free coroutine that owns a share of the client, so it can outlast
 * the directory object.
 */
#include "features/staff/data/backend_staff_directory.h"

#include "core/network/backend_api_client.h"
#include "core/utils/json_records.h"

namespace lapidor {

namespace {

// Users without an id cannot be picked; names are trimmed.
QList<StaffEntry> readStaff(const Json &answer)
{
    return sortStaff(readRecords(
        jsonListMember(answer, "items"), u"staff member",
        [](const Json &item) -> std::optional<StaffEntry> {
            // An item that is no object is skipped and the rest of the list survives. A missing
            // name becomes an empty one, and sortStaff puts such an entry last.
            if (!item.is_object())
                return std::nullopt;
            return StaffEntry { jsonOptString(item, "id").value_or(QString()),
                saneText(jsonOptString(item, "fullName").value_or(QString()).trimmed()) };
        },
        [](const StaffEntry &entry) { return entry.id; }, RecordIds { .required = true }));
}

QCoro::Task<QList<StaffEntry>> fetchStaff(std::shared_ptr<BackendApiClient> client)
{
    co_return co_await client->getDecoded(QStringLiteral("/users"),
        { { QStringLiteral("active"), QStringLiteral("true") },
            { QStringLiteral("pageSize"), QStringLiteral("500") } },
        [=](const Json &answer) { return readStaff(answer); });
}

} // namespace

BackendStaffDirectory::BackendStaffDirectory(std::shared_ptr<BackendApiClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<QList<StaffEntry>> BackendStaffDirectory::list()
{
    return fetchStaff(m_client);
}

} // namespace lapidor
