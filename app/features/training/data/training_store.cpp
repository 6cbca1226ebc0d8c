/*
 * Talks to the training endpoints of the backend and turns the JSON answers into records. The
 * TrainingStore methods are not coroutines themselves: they build a path and body and return the
 * task of a helper or of the client. The store's only state is the shared client. The helper
 * coroutines take that pointer by value, so a request under way can outlast the store.
 */
#include "features/training/data/training_store.h"

#include "core/network/backend_api_client.h"
#include "core/network/path_encoding.h"
#include "core/utils/json_records.h"

namespace lapidor {

namespace {

// The object elements of a list answer as records, one per non-empty id; anything else in it is
// left out.
template <typename Record> QList<Record> recordsOf(const Json &list)
{
    return readRecords(
        &list, u"training record",
        [](const Json &element) -> std::optional<Record> {
            // fromMap is given objects only; a stray null or number becomes nullopt here.
            if (!element.is_object())
                return std::nullopt;
            return Record::fromMap(element);
        },
        [](const Record &record) { return record.id; });
}

// The parameters are by value on purpose: they are kept in the coroutine's frame, while references
// could dangle once the calling method has returned and the request is still pending.
template <typename Record>
QCoro::Task<QList<Record>> fetchList(std::shared_ptr<BackendApiClient> client, QString path)
{
    co_return co_await client->getListDecoded(
        std::move(path), {}, [=](const Json &list) { return recordsOf<Record>(list); });
}

// Posts a body and reads the answer as one record. Only submitTest and finishDrill pass a key; the
// other callers leave it null. An exception from the request leaves through the task, so no record
// is made from a failed call.
template <typename Record>
QCoro::Task<Record> postFor(std::shared_ptr<BackendApiClient> client, QString path, Json body,
    QString idempotencyKey = QString())
{
    const Json answer = co_await client->postJson(
        std::move(path), std::move(body), {}, idempotencyKeyHeader(idempotencyKey));
    co_return Record::fromMap(answer);
}

// A free coroutine rather than the body of me(), which would hold on to the store's this pointer
// across the wait.
QCoro::Task<TrainingMe> fetchMe(std::shared_ptr<BackendApiClient> client)
{
    const Json answer = co_await client->getJson(QStringLiteral("/training/me"));
    co_return TrainingMe::fromMap(answer);
}

// Only the id is encoded, as it must stay a single path segment. The tail brings its own slash: id
// "42" with "/close" gives "/training/attestations/42/close".
QString attestationPath(const QString &id, QLatin1StringView tail)
{
    return QStringLiteral("/training/attestations/") + encodePathSegment(id) + tail;
}

} // namespace

TrainingStore::TrainingStore(std::shared_ptr<BackendApiClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<QList<TrainingLesson>> TrainingStore::lessons()
{
    return fetchList<TrainingLesson>(m_client, QStringLiteral("/training/lessons"));
}

QCoro::Task<Json> TrainingStore::markLessonRead(QString lessonId)
{
    // The id travels in the path, so the body is an empty object. The answer is returned as raw
    // JSON.
    return m_client->postJson(QStringLiteral("/training/lessons/") + encodePathSegment(lessonId)
            + QStringLiteral("/read"),
        Json::object());
}

QCoro::Task<QList<TrainingScenario>> TrainingStore::scenarios()
{
    return fetchList<TrainingScenario>(m_client, QStringLiteral("/training/scenarios"));
}

QCoro::Task<QList<TrainingAssignment>> TrainingStore::myAssignments()
{
    return fetchList<TrainingAssignment>(m_client, QStringLiteral("/training/assignments"));
}

QCoro::Task<QList<TrainingResult>> TrainingStore::results()
{
    return fetchList<TrainingResult>(m_client, QStringLiteral("/training/results"));
}

QCoro::Task<TrainingMe> TrainingStore::me()
{
    return fetchMe(m_client);
}

QCoro::Task<TestStart> TrainingStore::startTest(std::optional<QString> assignmentId)
{
    Json body = Json::object();
    // Without an assignment the key is absent from the body, not null. An empty string still
    // counts as given and is sent.
    if (assignmentId)
        body["assignmentId"] = toJson(*assignmentId);
    return postFor<TestStart>(m_client, QStringLiteral("/training/test/start"), std::move(body));
}

// Sends the chosen positions grouped by question id: positions 0 and 2 for "q1" become {"q1": [0,
// 2]}. The idempotency key comes from the caller; nothing here creates or remembers one, so a
// repeat of the same submission has to bring the same key.
QCoro::Task<TestResult> TrainingStore::submitTest(
    QString attemptId, TestAnswers answers, QString idempotencyKey)
{
    Json byQuestion = Json::object();
    for (const auto &[questionId, positions] : answers) {
        // Started as an array because a default Json is null: a question with no positions is then
        // sent as [] and not as null.
        Json list = Json::array();
        for (int position : positions)
            list.push_back(position);
        byQuestion[questionId.toStdString()] = std::move(list);
    }
    return postFor<TestResult>(m_client, QStringLiteral("/training/test/submit"),
        Json { { "attemptId", toJson(attemptId) }, { "answers", std::move(byQuestion) } },
        std::move(idempotencyKey));
}

QCoro::Task<DrillStart> TrainingStore::startDrill(QString scenarioId)
{
    return postFor<DrillStart>(m_client, QStringLiteral("/training/drill/start"),
        Json { { "scenarioId", toJson(scenarioId) } });
}

// Takes the caller's key as submitTest does, and sends the text as given, even when it is empty.
QCoro::Task<DrillResult> TrainingStore::finishDrill(
    QString runId, QString managerText, QString idempotencyKey)
{
    return postFor<DrillResult>(m_client, QStringLiteral("/training/drill/finish"),
        Json { { "runId", toJson(runId) }, { "managerText", toJson(managerText) } },
        std::move(idempotencyKey));
}

QCoro::Task<QList<Attestation>> TrainingStore::attestations()
{
    return fetchList<Attestation>(m_client, QStringLiteral("/training/attestations"));
}

// Posts to the same path that attestations() reads; the answer is read as a single record, not a
// list.
QCoro::Task<Attestation> TrainingStore::createAttestation(QString userId)
{
    return postFor<Attestation>(
        m_client, QStringLiteral("/training/attestations"), Json { { "userId", toJson(userId) } });
}

QCoro::Task<QList<TrainingAssignment>> TrainingStore::attestationAssignments(QString attestationId)
{
    return fetchList<TrainingAssignment>(
        m_client, attestationPath(attestationId, QLatin1StringView("/assignments")));
}

// Kind and ref are passed on unchecked. The answer stays raw JSON, so a caller that needs the
// assignments as records reads them through attestationAssignments.
QCoro::Task<Json> TrainingStore::assign(QString attestationId, QString kind, QString ref)
{
    return m_client->postJson(attestationPath(attestationId, QLatin1StringView("/assign")),
        Json { { "kind", toJson(kind) }, { "ref", toJson(ref) } });
}

QCoro::Task<Attestation> TrainingStore::closeAttestation(
    QString attestationId, QString decision, QString comment)
{
    // Both keys are always in the body, so an empty comment is sent as an empty string rather than
    // left out.
    return postFor<Attestation>(m_client,
        attestationPath(attestationId, QLatin1StringView("/close")),
        Json { { "decision", toJson(decision) }, { "comment", toJson(comment) } });
}

} // namespace lapidor
