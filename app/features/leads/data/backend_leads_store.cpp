/*
 * Reads leads from the backend and writes changes to them as whole documents. The store's methods
 * only pass the shared client, and where needed the actor and clock, to free coroutines that hold
 * their arguments by value, so a suspended call does not rely on the store. A change to an
 * existing lead goes through readFreshLeadDocument first and putLeadDocument last, and what lies
 * between must keep the keys it does not mean to change. Creation is a single POST without a read.
 * The document helpers after the anonymous namespace are shared with other code through the
 * header.
 */
#include "features/leads/data/backend_leads_store.h"

#include "core/async/clock.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_rejection.h"
#include "core/network/path_encoding.h"
#include "core/utils/errors.h"
#include "core/utils/json_records.h"
#include "features/leads/domain/lead_funnel.h"
#include "features/leads/domain/lead_values.h"

#include <algorithm>

namespace lapidor {

namespace {

const QString leadsPath = QStringLiteral("/leads");

// Runs on a worker (getDecoded): touches nothing of the UI thread. Thousands of leads with a
// dozen local dates each are read side by side.
QList<Lead> leadsOfList(const Json &answer)
{
    const LocalZoneMemo zone;
    return readRecordsInParallel(
        jsonListMember(answer, "items"), u"lead",
        [](const Json &element) {
            return Lead::fromMap(jsonNonEmptyText(element, "id").value_or(QString()), element);
        },
        [](const Lead &lead) { return lead.id; });
}

QCoro::Task<QList<Lead>> fetchLeads(std::shared_ptr<BackendApiClient> client, QueryParams query)
{
    co_return co_await client->getDecoded(leadsPath, std::move(query), &leadsOfList);
}

// The "data" object of a lead's answer; none when there is none.
std::optional<Json> documentOf(const Json &answer)
{
    const auto data = answer.find("data");
    if (data == answer.end() || !data->is_object())
        return std::nullopt;
    return *data;
}

QCoro::Task<std::optional<Lead>> fetchLead(std::shared_ptr<BackendApiClient> client, QString leadId)
{
    // The decoder holds its own copy of the id, because it runs on a worker and needs the id when
    // the document has none. An answer without a "data" object gives no lead, while a failed
    // request still throws.
    co_return co_await client->getDecoded(
        leadPath(leadId), {}, [leadId](const Json &answer) -> std::optional<Lead> {
            const std::optional<Json> document = documentOf(answer);
            if (!document)
                return std::nullopt;
            return leadOfDocument(leadId, *document);
        });
}

QCoro::Task<QList<Lead>> fetchCustomerLeads(
    std::shared_ptr<BackendApiClient> client, QString customerId)
{
    co_return co_await client->getDecoded(
        leadsPath, { { QStringLiteral("customerId"), customerId } }, [](const Json &answer) {
            // The customer filter is left to the server; only the order is made here, newest
            // receivedAt first. Leads received at the same time keep the server's order. The sort
            // is part of the decoder, so it stays off the UI thread too.
            QList<Lead> leads = leadsOfList(answer);
            std::stable_sort(leads.begin(), leads.end(),
                [](const Lead &a, const Lead &b) { return a.receivedAt > b.receivedAt; });
            return leads;
        });
}

// Creates a lead whose log starts with the given entry; a "history" already in the fields is
// overwritten. The idempotency key travels as a header, not in the document. When the answer has
// no text "id" the result is an empty string rather than an error, so callers must be ready for
// one.
QCoro::Task<QString> postLead(
    std::shared_ptr<BackendApiClient> client, Json fields, LeadLogEntry initial, QString key)
{
    Json data = std::move(fields);
    data["history"] = Json::array({ initial.toMap() });
    const Json answer = co_await client->postJson(
        leadsPath, Json { { "data", std::move(data) } }, {}, idempotencyKeyHeader(key));
    const auto id = answer.find("id");
    co_return id != answer.end() && id->is_string() ? asString(*id) : QString();
}

// The document with the fields merged in and the entry appended to its history.
Json mergedDocument(const Json &document, const Json &fields, const LeadLogEntry &entry)
{
    // The log is built from the stored document alone: two stored entries become three. A missing
    // "history", or one that is no list, counts as empty, and the new entry is then the only one.
    Json history = Json::array();
    const auto stored = document.find("history");
    if (stored != document.end() && stored->is_array())
        history = *stored;
    history.push_back(entry.toMap());
    Json merged = mergeLeadFields(document, fields);
    // Set after the merge, so that a "history" among the fields cannot replace the stored log.
    merged["history"] = std::move(history);
    return merged;
}

// The freshly read lead, or StateError "Обращение не найдено".
Lead requireLead(const QString &leadId, const Json &document)
{
    std::optional<Lead> lead = leadOfDocument(leadId, document);
    if (!lead)
        throw StateError(QStringLiteral("Обращение не найдено"));
    return std::move(*lead);
}

QCoro::Task<void> moveLead(std::shared_ptr<BackendApiClient> client, LeadActor actor,
    std::shared_ptr<Clock> clock, QString leadId, LeadTransition transition)
{
    // The read has to come first: the move is worked out from the stored lead, and the same
    // document, with the server's revision in it, is the base of the write. Reusing an older copy
    // would get the write refused once someone else had changed the lead.
    const Json document = co_await readFreshLeadDocument(client, leadId);
    const Lead lead = requireLead(leadId, document);
    // The clock is asked after the read has finished, so the entry carries the time of the change
    // and not that of the call.
    const auto [entry, fields] = leadMove(lead, transition, actor, clock->now());
    co_await putLeadDocument(client, leadId, mergedDocument(document, fields, entry));
}

// Sets only the ids that are given. An absent one leaves the stored key as it is and does not
// clear it, so linking an order keeps the customer. The document is not decoded into a Lead, and
// no history entry is added. With both ids absent the document is still written back.
QCoro::Task<void> linkLead(std::shared_ptr<BackendApiClient> client, QString leadId,
    std::optional<QString> customerId, std::optional<QString> orderId)
{
    Json document = co_await readFreshLeadDocument(client, leadId);
    if (customerId)
        document["customerId"] = *customerId;
    if (orderId)
        document["orderId"] = *orderId;
    co_await putLeadDocument(client, leadId, std::move(document));
}

// seenOwnerId given: nothing is written (false) when the fresh lead has another owner.
QCoro::Task<bool> assignLead(std::shared_ptr<BackendApiClient> client, LeadActor actor,
    std::shared_ptr<Clock> clock, QString leadId, std::optional<std::optional<QString>> seenOwnerId,
    std::optional<QString> ownerId, std::optional<QString> ownerName, std::optional<QString> reason)
{
    const Json document = co_await readFreshLeadDocument(client, leadId);
    const Lead lead = requireLead(leadId, document);
    // The outer optional says whether to check at all, the inner one which owner was seen. An
    // outer nullopt skips the check; an inner nullopt means "seen without an owner", so a lead
    // that now belongs to "u1" gives false. An owner change that lands after this read is caught
    // by the server's revision check instead, and surfaces as a StateError, not as false.
    if (seenOwnerId && *seenOwnerId != lead.ownerId)
        co_return false;
    const auto [entry, fields]
        = leadOwnerChange(lead, actor, reason, clock->now(), ownerId, ownerName);
    co_await putLeadDocument(client, leadId, mergedDocument(document, fields, entry));
    co_return true;
}

QCoro::Task<void> assignLeadUnchecked(std::shared_ptr<BackendApiClient> client, LeadActor actor,
    std::shared_ptr<Clock> clock, QString leadId, std::optional<QString> ownerId,
    std::optional<QString> ownerName, std::optional<QString> reason)
{
    // With nullopt for the seen owner the check is off, so the result can only be true and is
    // dropped.
    co_await assignLead(std::move(client), std::move(actor), std::move(clock), std::move(leadId),
        std::nullopt, std::move(ownerId), std::move(ownerName), std::move(reason));
}

QCoro::Task<LeadCohortFunnel> fetchCohortFunnel(
    std::shared_ptr<BackendApiClient> client, DateTime from, DateTime to)
{
    co_return co_await client->getDecoded(QStringLiteral("/leads/analytics/funnel"),
        { { QStringLiteral("from"), from.toIso8601() }, { QStringLiteral("to"), to.toIso8601() } },
        &LeadCohortFunnel::fromJson);
}

} // namespace

QString leadPath(const QString &leadId)
{
    // "/leads/" would name the list, not a lead.
    if (leadId.isEmpty())
        throw ArgumentError(QStringLiteral("A lead id is required"));
    return leadsPath + QLatin1Char('/') + encodePathSegment(leadId);
}

QCoro::Task<std::optional<Json>> readLeadDocument(
    std::shared_ptr<BackendApiClient> client, QString leadId)
{
    co_return co_await client->getDecoded(leadPath(leadId), {}, &documentOf);
}

QCoro::Task<Json> readFreshLeadDocument(std::shared_ptr<BackendApiClient> client, QString leadId)
{
    // A missing document becomes an exception here, so the read-and-write coroutines never build a
    // new document over a lead that was not found.
    std::optional<Json> document = co_await readLeadDocument(std::move(client), std::move(leadId));
    if (!document)
        throw StateError(QStringLiteral("Обращение не найдено"));
    co_return std::move(*document);
}

std::optional<Lead> leadOfDocument(const QString &leadId, const Json &document)
{
    const auto id = document.find("id");
    return Lead::fromMap(
        id != document.end() && id->is_string() ? asString(*id) : leadId, document);
}

QCoro::Task<void> putLeadDocument(
    std::shared_ptr<BackendApiClient> client, QString leadId, Json document)
{
    // Only refusals of the PUT are turned into a StateError. The path is built before
    // rejectAsState is entered, so the ArgumentError for an empty id reaches the caller unchanged.
    co_await rejectAsState(
        client->putJsonUnread(leadPath(leadId), Json { { "data", std::move(document) } }));
}

BackendLeadsStore::BackendLeadsStore(
    std::shared_ptr<BackendApiClient> client, LeadActor actor, std::shared_ptr<Clock> clock)
    : m_client(std::move(client))
    , m_actor(std::move(actor))
    , m_clock(std::move(clock))
{ }

QCoro::Task<QList<Lead>> BackendLeadsStore::recent()
{
    return fetchLeads(m_client, {});
}

QCoro::Task<std::optional<Lead>> BackendLeadsStore::byId(QString leadId)
{
    return fetchLead(m_client, std::move(leadId));
}

QCoro::Task<QList<Lead>> BackendLeadsStore::ofCustomer(QString customerId)
{
    return fetchCustomerLeads(m_client, std::move(customerId));
}

QCoro::Task<QList<Lead>> BackendLeadsStore::touchedSince(DateTime time)
{
    return fetchLeads(m_client, { { QStringLiteral("touchedSince"), time.toIso8601() } });
}

QCoro::Task<QString> BackendLeadsStore::create(Json fields, QString idempotencyKey)
{
    // The log entry is made at the moment of the call, from the store's own actor and clock,
    // before the request starts.
    return rejectAsState(postLead(m_client, std::move(fields),
        initialLeadLogEntry(m_actor, m_clock->now()), std::move(idempotencyKey)));
}

QCoro::Task<void> BackendLeadsStore::move(QString leadId, LeadTransition transition)
{
    return moveLead(m_client, m_actor, m_clock, std::move(leadId), std::move(transition));
}

QCoro::Task<void> BackendLeadsStore::link(
    QString leadId, std::optional<QString> customerId, std::optional<QString> orderId)
{
    return linkLead(m_client, std::move(leadId), std::move(customerId), std::move(orderId));
}

QCoro::Task<void> BackendLeadsStore::assignOwner(
    QString leadId, std::optional<QString> ownerId, std::optional<QString> ownerName)
{
    return assignLeadUnchecked(m_client, m_actor, m_clock, std::move(leadId), std::move(ownerId),
        std::move(ownerName), std::nullopt);
}

QCoro::Task<void> BackendLeadsStore::assignOwnerAs(QString leadId, std::optional<QString> ownerId,
    std::optional<QString> ownerName, std::optional<QString> reason)
{
    return assignLeadUnchecked(m_client, m_actor, m_clock, std::move(leadId), std::move(ownerId),
        std::move(ownerName), std::move(reason));
}

QCoro::Task<bool> BackendLeadsStore::assignOwnerIfStill(QString leadId,
    std::optional<QString> seenOwnerId, std::optional<QString> ownerId,
    std::optional<QString> ownerName, std::optional<QString> reason)
{
    // The explicit wrapping keeps the outer optional filled even when seenOwnerId is empty. An
    // expected "no owner" is therefore still compared with the fresh lead instead of switching the
    // check off.
    return assignLead(m_client, m_actor, m_clock, std::move(leadId),
        std::optional<std::optional<QString>>(std::move(seenOwnerId)), std::move(ownerId),
        std::move(ownerName), std::move(reason));
}

QCoro::Task<LeadCohortFunnel> BackendLeadsStore::cohortFunnel(DateTime from, DateTime to)
{
    return fetchCohortFunnel(m_client, from, to);
}

} // namespace lapidor
