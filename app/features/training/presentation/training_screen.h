#pragma once

#include "core/state/async_value.h"
#include "features/training/domain/training_records.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QToolButton;
class QVBoxLayout;

namespace lapidor {

class Card;
class PageHeader;
class ProviderContainer;
class TrainingSection;

// Pages the training page opens that live beside it; an entry left unset offers nothing. Each
// page closes itself when the user goes back.
struct TrainingPages
{
    // The drill of a scenario id.
    std::function<QWidget *(ProviderContainer &container, QString scenarioId)> drill;
    std::function<QWidget *(ProviderContainer &container)> attestations;
};

// "Тренажёр": the user's progress towards client calls, assignments, lessons, the practice
// test, drill scenarios and past results, each part on its own provider so that one failing
// leaves the others. A page without a route; Russian texts only.
//
// Object names: "training-screen", "training-refresh", "training-attestations" (heads and
// managers), "training-progress" (the card once it has data, "training-progress-pending"
// before), the sections "training-assignments", "training-lessons", "training-test",
// "training-drills", "training-results" with their "-loading", "-error" and "-empty" parts;
// rows "assignment-<id>", "lesson-<id>", "scenario-<id>", "result-<n>"; the button
// "training-test-start"; the lesson dialog "training-lesson-dialog" with
// "lesson-read-<id>" and "lesson-close".
class TrainingScreen : public QWidget
{
    Q_OBJECT

public:
    explicit TrainingScreen(
        ProviderContainer &container, TrainingPages pages = {}, QWidget *parent = nullptr);

Q_SIGNALS:
    void backRequested();

private:
    void refresh();
    void showProgress(const AsyncValue<TrainingMe> &value);
    QWidget *assignmentRow(const TrainingAssignment &assignment);
    QWidget *lessonRow(const TrainingLesson &lesson);
    QWidget *scenarioRow(const TrainingScenario &scenario);
    QWidget *resultRow(const TrainingResult &result);
    void openTest(std::optional<QString> assignmentId);
    void openDrill(const QString &scenarioId);
    void openAttestations();
    QCoro::Task<void> openLesson(TrainingLesson lesson);

    ProviderContainer &m_container;
    TrainingPages m_pages;
    PageHeader *m_header;
    QToolButton *m_attestations;
    Card *m_progress;
    QVBoxLayout *m_progressLines;
    TrainingSection *m_assignments;
    TrainingSection *m_lessons;
    TrainingSection *m_drills;
    TrainingSection *m_results;
    int m_resultRows = 0;
};

} // namespace lapidor
