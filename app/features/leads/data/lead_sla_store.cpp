/*
 * Keeps the first-touch settings on the backend and records the first touch on a lead. A touch is
 * a read, a decision and a write of the whole lead document, wrapped in a step that repeats all
 * three after a conflict. The store objects only pass copies of their members to free coroutines,
 * so a started task does not refer back to the store.
 */
#include "features/leads/data/lead_sla_store.h"

#include "core/async/clock.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_exception.h"
#include "features/leads/data/backend_leads_store.h"
#include "features/leads/domain/lead_values.h"

namespace lapidor {

namespace {

const QString slaPath = QStringLiteral("/settings/leadSla");

QCoro::Task<LeadSlaSettings> fetchSlaSettings(std::shared_ptr<BackendApiClient> client)
{
    co_return co_await client->getDecoded(slaPath, {}, [](const Json &answer) {
        const auto value = answer.find("value");
        if (value == answer.end() || !value->is_object())
            return LeadSlaSettings {};
        return LeadSlaSettings::fromMap(*value);
    });
}

QCoro::Task<void> putSlaSettings(std::shared_ptr<BackendApiClient> client, LeadSlaSettings settings)
{
    co_await client->putJsonUnread(slaPath, Json { { "value", settings.toMap() } });
}

QCoro::Task<bool> writeFirstTouch(std::shared_ptr<BackendApiClient> client, QString userId,
    std::shared_ptr<Clock> clock, QString leadId, QString source)
{
    const std::optional<Json> document = co_await readLeadDocument(client, leadId);
    if (!document)
        co_return false;
    // An "id" of another type is a fault of the document, not a missing lead.
    const std::optional<QString> ownId = jsonOptString(*document, "id");
    const std::optional<Lead> lead = Lead::fromMap(ownId.value_or(leadId), *document);
    if (!lead)
        co_return false;
    // Without fields there is nothing to record and no request is sent. The clock is read on each
    // try, so a repeated write carries its own time.
    const std::optional<Json> fields = leadFirstTouchFields(*lead, userId, clock->now(), source);
    if (!fields)
        co_return false;
    // The document just read is the base of the merge, so the PUT carries the lead's other data
    // along with the touch fields.
    co_await client->putJsonUnread(
        leadPath(leadId), Json { { "data", mergeLeadFields(*document, *fields) } });
    co_return true;
}

QCoro::Task<bool> recordTouch(std::shared_ptr<BackendApiClient> client, QString userId,
    std::shared_ptr<Clock> clock, QString leadId, QString source)
{
    try {
        // The arguments are copied, not moved, because the second try needs them again.
        co_return co_await writeFirstTouch(client, userId, clock, leadId, source);
    } catch (const BackendApiException &error) {
        // Only a conflict gets past this handler. The second try stands after it because co_await
        // is not allowed inside a catch block. That try decides anew: if the colleague has touched
        // the lead, it returns false and writes nothing.
        if (error.statusCode() != 409)
            throw;
    }
    // A colleague wrote the lead between our read and write: read it again, once.
    co_return co_await writeFirstTouch(client, userId, clock, leadId, source);
}

} // namespace

BackendLeadSlaStore::BackendLeadSlaStore(std::shared_ptr<BackendApiClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<LeadSlaSettings> BackendLeadSlaStore::load()
{
    return fetchSlaSettings(m_client);
}

QCoro::Task<void> BackendLeadSlaStore::save(LeadSlaSettings settings)
{
    return putSlaSettings(m_client, settings);
}

BackendLeadTouchStore::BackendLeadTouchStore(
    std::shared_ptr<BackendApiClient> client, QString userId, std::shared_ptr<Clock> clock)
    : m_client(std::move(client))
    , m_userId(std::move(userId))
    , m_clock(std::move(clock))
{ }

QCoro::Task<bool> BackendLeadTouchStore::recordFirstTouch(QString leadId, QString source)
{
    return recordTouch(m_client, m_userId, m_clock, std::move(leadId), std::move(source));
}

} // namespace lapidor
