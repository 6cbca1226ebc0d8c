#pragma once

#include "features/training/domain/training_records.h"

#include <QMap>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lapidor {

class BackendApiClient;

// Answers of a test: question id to the server positions of the ticked options, in the order
// in which the questions were first answered.
using TestAnswers = QList<std::pair<QString, QList<int>>>;

// Training's one way to the server: online only, nothing cached. Failures of the client pass
// unchanged. Ids join paths encoded.
class TrainingStore
{
public:
    explicit TrainingStore(std::shared_ptr<BackendApiClient> client);

    QCoro::Task<QList<TrainingLesson>> lessons();
    QCoro::Task<Json> markLessonRead(QString lessonId);
    QCoro::Task<QList<TrainingScenario>> scenarios();
    QCoro::Task<QList<TrainingAssignment>> myAssignments();
    QCoro::Task<QList<TrainingResult>> results();
    QCoro::Task<TrainingMe> me();
    // Without an assignment: a practice test, the body an empty object.
    QCoro::Task<TestStart> startTest(std::optional<QString> assignmentId = std::nullopt);
    // The server takes one submit of an attempt and one finish of a run: sent again after a
    // failure, with the key of the first send, it answers as it did then.
    QCoro::Task<TestResult> submitTest(
        QString attemptId, TestAnswers answers, QString idempotencyKey = QString());
    QCoro::Task<DrillStart> startDrill(QString scenarioId);
    QCoro::Task<DrillResult> finishDrill(
        QString runId, QString managerText, QString idempotencyKey = QString());
    QCoro::Task<QList<Attestation>> attestations();
    QCoro::Task<Attestation> createAttestation(QString userId);
    QCoro::Task<QList<TrainingAssignment>> attestationAssignments(QString attestationId);
    QCoro::Task<Json> assign(QString attestationId, QString kind, QString ref);
    QCoro::Task<Attestation> closeAttestation(
        QString attestationId, QString decision, QString comment);

private:
    std::shared_ptr<BackendApiClient> m_client;
};

} // namespace lapidor
