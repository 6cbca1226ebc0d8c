/*
 * Records lead activities and their corrections inside the lead document. Both helpers follow one
 * path: read the document, change one of its lists, write the whole document back, which carries
 * the other fields along unchanged. Additions go to the activities list, while edits and deletions
 * share appendEdit and differ only in the record they append.
 */
#include "features/leads/data/lead_activity_store.h"

#include "core/async/clock.h"
#include "features/leads/data/backend_leads_store.h"

namespace lapidor {

namespace {

QCoro::Task<void> appendActivity(std::shared_ptr<BackendApiClient> client, LeadActor actor,
    QString leadId, LeadActivityKind kind, QString body, DateTime at)
{
    Json document = co_await readFreshLeadDocument(client, leadId);
    const LeadActivity activity = newLeadActivity(kind, body, actor, at);
    Json activities = Json::array();
    const auto stored = document.find("activities");
    // A missing or non-array value counts as an empty list.
    if (stored != document.end() && stored->is_array())
        activities = *stored;
    // The same record sent again after its answer was lost is there already: the same fields
    // as written, its moment included.
    const Json made = activity.toMap();
    // A match ends the task before the write, so a repeated send costs one read and changes
    // nothing. One differing field, such as the moment, makes it a new activity.
    for (const Json &entry : activities)
        if (entry == made)
            co_return;
    activities.push_back(made);
    document["activities"] = std::move(activities);
    co_await putLeadDocument(client, leadId, std::move(document));
}

// The edit is made by the caller, so that a refusal comes before any request.
QCoro::Task<void> appendEdit(std::shared_ptr<BackendApiClient> client, QString leadId,
    LeadActivity activity, ActivityEdit edit)
{
    Json document = co_await readFreshLeadDocument(client, leadId);
    Json edits = Json::object();
    const auto stored = document.find("activityEdits");
    if (stored != document.end() && stored->is_object())
        edits = *stored;
    // Corrections are grouped by the moment of the activity they belong to, so the activity must
    // be passed with its original time.
    const std::string key = activityEditKey(activity.at).toStdString();
    Json list = Json::array();
    const auto storedList = edits.find(key);
    if (storedList != edits.end() && storedList->is_array())
        list = *storedList;
    // Appended after the earlier entries, so a second correction keeps the first one in the list.
    list.push_back(edit.toMap());
    edits[key] = std::move(list);
    document["activityEdits"] = std::move(edits);
    co_await putLeadDocument(client, leadId, std::move(document));
}

} // namespace

BackendLeadActivityStore::BackendLeadActivityStore(std::shared_ptr<BackendApiClient> client,
    LeadActor actor, bool isHead, std::shared_ptr<Clock> clock)
    : m_client(std::move(client))
    , m_actor(std::move(actor))
    , m_isHead(isHead)
    , m_clock(std::move(clock))
{ }

QCoro::Task<void> BackendLeadActivityStore::add(
    QString leadId, LeadActivityKind kind, QString body, DateTime at)
{
    // Passes on the helper's task without being a coroutine; the helper takes the client and actor
    // by value, so the task does not need this store to stay alive.
    return appendActivity(m_client, m_actor, std::move(leadId), kind, std::move(body), at);
}

QCoro::Task<void> BackendLeadActivityStore::edit(
    QString leadId, LeadActivity activity, QString newBody)
{
    // Made before the activity is moved into appendEdit below, and before the first suspension,
    // while the members are certain to exist.
    ActivityEdit edit = newActivityEdit(activity, newBody, m_actor, m_isHead, m_clock->now());
    co_await appendEdit(m_client, std::move(leadId), std::move(activity), std::move(edit));
}

QCoro::Task<void> BackendLeadActivityStore::remove(QString leadId, LeadActivity activity)
{
    // A removal is one more entry in the same list, so the stored activity and its earlier
    // corrections remain in the document.
    ActivityEdit edit = newActivityDeletion(activity, m_actor, m_isHead, m_clock->now());
    co_await appendEdit(m_client, std::move(leadId), std::move(activity), std::move(edit));
}

} // namespace lapidor
