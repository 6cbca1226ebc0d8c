/*
 * Reads and writes site visits and surveyors' working hours over REST. The store's methods hand
 * what they need, by value, to free coroutines, so a running request does not depend on the store
 * object staying alive. Reads turn the answer into domain values inside the callback given to
 * getDecoded. A change to a stored visit or to hours reads the document, alters a few keys and
 * PUTs it whole, while creation posts a new document. The visit read and the path helper also
 * serve the photo store.
 */
#include "features/site_visits/data/backend_site_visits_store.h"

#include "core/async/clock.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_rejection.h"
#include "core/network/path_encoding.h"
#include "core/utils/json_records.h"
#include "features/shifts/domain/work_day.h"
#include "features/site_visits/data/visits_log.h"

#include <algorithm>

namespace lapidor::site_visits {

namespace {

const QString visitsPath = QStringLiteral("/site-visits");
const QString notFound = QStringLiteral("Выезд не найден");

// The path holds the normalised name, so spellings that differ only in case or spacing reach the
// same hours document.
QString availabilityPath(const QString &surveyor)
{
    return visitsPath + QStringLiteral("/availability/") + encodePathSegment(surveyorKey(surveyor));
}

// The visits of a list answer: its "items" objects that make a visit, read record by record so
// that one bad document does not blank the list. Runs on a worker (getDecoded); a period of
// hundreds is read side by side.
QList<SiteVisit> visitsOf(const Json &answer)
{
    const LocalZoneMemo zone;
    return readRecordsInParallel(
        jsonListMember(answer, "items"), u"site visit",
        [](const Json &item) -> std::optional<SiteVisit> {
            if (!item.is_object())
                return std::nullopt;
            // A missing or non-text id is passed on as an empty string, which leaves it to
            // SiteVisit::fromMap to decide whether the record makes a visit.
            const auto id = item.find("id");
            return SiteVisit::fromMap(
                id != item.end() && id->is_string() ? asString(*id) : QString(), item);
        },
        [](const SiteVisit &visit) { return visit.id; });
}

QCoro::Task<QList<SiteVisit>> listVisits(
    std::shared_ptr<BackendApiClient> client, QueryParams query)
{
    co_return co_await client->getDecoded(visitsPath, std::move(query), &visitsOf);
}

QCoro::Task<QList<SiteVisit>> visitsOfLead(std::shared_ptr<BackendApiClient> client, QString leadId)
{
    co_return co_await client->getDecoded(
        visitsPath, { { QStringLiteral("leadId"), std::move(leadId) } }, [](const Json &answer) {
            QList<SiteVisit> visits = visitsOf(answer);
            // Earliest planned visit first. The sort is stable, so visits planned for the same
            // moment keep the order of the answer's list: A at 12:00, B at 09:00 and C at 12:00
            // come out as B, A, C.
            std::stable_sort(visits.begin(), visits.end(),
                [](const SiteVisit &a, const SiteVisit &b) { return a.plannedAt < b.plannedAt; });
            return visits;
        });
}

// The visit a document makes; StateError "Выезд не найден" when it makes none.
SiteVisit visitOf(const QString &visitId, const Json &document)
{
    // The document's own text id wins; the id that was asked for is used only when the document
    // has none.
    const auto id = document.find("id");
    const QString ownId = id != document.end() && id->is_string() ? asString(*id) : visitId;
    std::optional<SiteVisit> visit = SiteVisit::fromMap(ownId, document);
    if (!visit)
        throw StateError(notFound);
    return std::move(*visit);
}

// The key travels as a header of the POST, so a caller that repeats a creation has to pass the
// same key again for both requests to count as one.
QCoro::Task<QString> createVisit(
    std::shared_ptr<BackendApiClient> client, QString userId, DateTime now, Json fields, QString key)
{
    Json document = Json::object();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it.key() != "statusLog")
            document[it.key()] = it.value();
    }
    // A new visit starts with exactly one log entry, whatever "statusLog" the caller's fields
    // held.
    document["statusLog"] = Json::array({ initialVisitLogEntry(userId, now) });
    const Json answer = co_await rejectAsState(
        client->postJson(visitsPath, Json { { "data", std::move(document) } }, {}, idempotencyKeyHeader(key)));
    const auto id = answer.find("id");
    // An empty result means that the answer named no text id, not that the visit was refused: a
    // refusal has already thrown at the POST.
    co_return id != answer.end() && id->is_string() ? asString(*id) : QString();
}

QCoro::Task<void> moveVisit(std::shared_ptr<BackendApiClient> client, QString userId,
    std::shared_ptr<Clock> clock, QString visitId, VisitStatus to, std::optional<QString> note,
    std::optional<VisitFailReason> failReason)
{
    Json document = co_await readVisitDocument(client, visitId);
    // The transition is worked out from the visit as just read, not from the copy on the caller's
    // screen, and the clock is asked only after that read.
    const SiteVisit visit = visitOf(visitId, document);
    const VisitTransition change
        = visitTransitionFields(visit, to, userId, failReason, note, clock->now());
    const auto stored = document.find("statusLog");
    // Earlier entries are kept and the new one goes last, so a stored log of two is sent back as
    // three. A log that is missing or no array starts empty.
    Json log = stored != document.end() && stored->is_array() ? *stored : Json::array();
    log.push_back(change.logEntry);
    for (auto it = change.fields.begin(); it != change.fields.end(); ++it)
        document[it.key()] = it.value();
    // Set after the transition's fields, so the full log stands even if those fields carry a
    // "statusLog" of their own.
    document["statusLog"] = std::move(log);
    co_await putVisitDocument(client, visitId, std::move(document));
}

QCoro::Task<void> saveVisitChecklist(
    std::shared_ptr<BackendApiClient> client, QString visitId, VisitChecklist checklist)
{
    Json document = co_await readVisitDocument(client, visitId);
    // The check runs against the stored visit and before anything is changed, so a refusal leaves
    // the document on the server as it was.
    if (const std::optional<QString> refusal
        = checklistSaveError(visitOf(visitId, document), checklist))
        throw StateError(*refusal);
    document["checklist"] = checklist.toMap();
    co_await putVisitDocument(client, visitId, std::move(document));
}

// The "data" object of an answer; none when it holds none.
std::optional<Json> dataOf(const Json &answer)
{
    // Each caller gives the missing object its own meaning: a visit without one is an error, hours
    // to be edited start as an empty object, and hours to be shown are decoded from a null value.
    const auto data = answer.find("data");
    if (data == answer.end() || !data->is_object())
        return std::nullopt;
    return *data;
}

// The stored hours document, or an empty one when the answer holds none.
QCoro::Task<Json> readHours(std::shared_ptr<BackendApiClient> client, QString surveyor)
{
    co_return co_await client->getDecoded(availabilityPath(surveyor), {},
        [](const Json &answer) { return dataOf(answer).value_or(Json::object()); });
}

QCoro::Task<SurveyorAvailability> readAvailability(
    std::shared_ptr<BackendApiClient> client, QString surveyor)
{
    co_return co_await client->getDecoded(availabilityPath(surveyor), {}, [](const Json &answer) {
        return SurveyorAvailability::fromMap(dataOf(answer).value_or(Json()));
    });
}

QCoro::Task<void> putHours(
    std::shared_ptr<BackendApiClient> client, QString surveyor, Json document)
{
    // The path carries the normalised name while the body keeps the spelling with only its ends
    // trimmed: " Anna  Lee" is addressed as "anna lee" but sent as "Anna  Lee".
    co_await rejectAsState(client->putJsonUnread(availabilityPath(surveyor),
        Json { { "surveyor", surveyor.trimmed() }, { "data", std::move(document) } }));
}

QCoro::Task<void> writeWeekly(
    std::shared_ptr<BackendApiClient> client, QString surveyor, QMap<int, DayWindow> weekly)
{
    Json document = co_await readHours(client, surveyor);
    // The week is built from nothing, so a weekday missing from the map loses its stored window:
    // with days 1 to 5 stored, a map of 1 and 3 leaves just "1" and "3". Date exceptions and other
    // keys stay as read.
    Json week = Json::object();
    for (auto it = weekly.cbegin(); it != weekly.cend(); ++it)
        week[std::to_string(it.key())] = it.value().toJson();
    document["weekly"] = std::move(week);
    co_await putHours(client, std::move(surveyor), std::move(document));
}

// Sets the date's window (none: a day off) or, with clear, drops the date's exception.
QCoro::Task<void> writeException(std::shared_ptr<BackendApiClient> client, QString surveyor,
    DateTime day, std::optional<DayWindow> window, bool clear)
{
    Json document = co_await readHours(client, surveyor);
    const auto stored = document.find("exceptions");
    // The other dates' exceptions are carried over; a value that is no object is replaced by an
    // empty one.
    Json exceptions = stored != document.end() && stored->is_object() ? *stored : Json::object();
    const std::string key = dayKey(day).toStdString();
    // A date has three states here: no key means no exception, null means a day off, and an object
    // holds the window. Clearing must therefore erase the key, since writing null would make the
    // date a day off. Erasing an absent key does nothing.
    if (clear)
        exceptions.erase(key);
    else
        exceptions[key] = window ? window->toJson() : Json(nullptr);
    document["exceptions"] = std::move(exceptions);
    co_await putHours(client, std::move(surveyor), std::move(document));
}

} // namespace

SiteVisitsStore::~SiteVisitsStore() = default;

QString surveyorKey(const QString &name)
{
    // Trims the ends and folds inner runs of whitespace into one space before lowering the case.
    // Stored hours are addressed by this text, so a change to the rule would make reads and writes
    // miss the documents already saved.
    return name.simplified().toLower();
}

QString siteVisitPath(const QString &visitId)
{
    return visitsPath + QLatin1Char('/') + encodePathSegment(visitId);
}

QCoro::Task<Json> readVisitDocument(std::shared_ptr<BackendApiClient> client, QString visitId)
{
    std::optional<Json> document = co_await client->getDecoded(siteVisitPath(visitId), {}, &dataOf);
    if (!document)
        throw StateError(notFound);
    co_return std::move(*document);
}

QCoro::Task<void> putVisitDocument(
    std::shared_ptr<BackendApiClient> client, QString visitId, Json document)
{
    co_await rejectAsState(
        client->putJsonUnread(siteVisitPath(visitId), Json { { "data", std::move(document) } }));
}

BackendSiteVisitsStore::BackendSiteVisitsStore(
    std::shared_ptr<BackendApiClient> client, QString userId, std::shared_ptr<Clock> clock)
    : m_client(std::move(client))
    , m_userId(std::move(userId))
    , m_clock(std::move(clock))
{ }

QCoro::Task<QList<SiteVisit>> BackendSiteVisitsStore::between(DateTime from, DateTime to)
{
    return listVisits(m_client,
        { { QStringLiteral("from"), from.toIso8601() }, { QStringLiteral("to"), to.toIso8601() } });
}

QCoro::Task<QList<SiteVisit>> BackendSiteVisitsStore::ofLead(QString leadId)
{
    return visitsOfLead(m_client, std::move(leadId));
}

QCoro::Task<QString> BackendSiteVisitsStore::create(Json fields, QString idempotencyKey)
{
    // The time of the first log entry is taken at the call, before the request is made.
    return createVisit(m_client, m_userId, m_clock->now(), std::move(fields), std::move(idempotencyKey));
}

QCoro::Task<void> BackendSiteVisitsStore::move(QString id, VisitStatus to,
    std::optional<QString> note, std::optional<VisitFailReason> failReason)
{
    return moveVisit(m_client, m_userId, m_clock, std::move(id), to, std::move(note), failReason);
}

QCoro::Task<void> BackendSiteVisitsStore::saveChecklist(QString id, VisitChecklist checklist)
{
    return saveVisitChecklist(m_client, std::move(id), std::move(checklist));
}

QCoro::Task<SurveyorAvailability> BackendSiteVisitsStore::availability(QString surveyor)
{
    return readAvailability(m_client, std::move(surveyor));
}

QCoro::Task<void> BackendSiteVisitsStore::setWeekly(QString surveyor, QMap<int, DayWindow> weekly)
{
    // An empty map is refused before any request, because writeWeekly would otherwise replace the
    // whole stored week with an empty object.
    if (weekly.isEmpty())
        throw NamedArgumentError(QStringLiteral("weekly"), Json::object(),
            QStringLiteral("В графике нет ни одного рабочего дня"));
    return writeWeekly(m_client, std::move(surveyor), std::move(weekly));
}

QCoro::Task<void> BackendSiteVisitsStore::setException(
    QString surveyor, DateTime day, std::optional<DayWindow> window)
{
    return writeException(m_client, std::move(surveyor), day, window, false);
}

QCoro::Task<void> BackendSiteVisitsStore::clearException(QString surveyor, DateTime day)
{
    // The missing window has no meaning here, as the clear flag makes writeException drop the key
    // without looking at it.
    return writeException(m_client, std::move(surveyor), day, std::nullopt, true);
}

} // namespace lapidor::site_visits
