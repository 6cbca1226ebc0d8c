#pragma once

#include "core/network/creation_key.h"
#include "features/training/data/training_store.h"
#include "features/training/domain/training_records.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace lapidor {

class PageHeader;
class ProviderContainer;
class ThemedLabel;

// One test attempt: the server starts it (an assignment's test or a practice one), the user
// ticks options, the server scores the answers and the verdict is shown. Going back abandons
// the attempt. Options are named by their position in the server's list.
//
// Object names: "training-test-screen", "test-loading", "test-error", "test-questions",
// "test-question-<n>" (from 1), the check boxes "test-<question id>-<position>", "test-submit";
// the verdict "test-result" with "test-score", "test-verdict", "test-blocking" and
// "test-back".
class TrainingTestScreen : public QWidget
{
    Q_OBJECT

public:
    explicit TrainingTestScreen(ProviderContainer &container,
        std::optional<QString> assignmentId = std::nullopt, QWidget *parent = nullptr);

    // The answers as they would be sent now: questions in the order first ticked, positions
    // ascending; a question never touched is absent.
    TestAnswers answers() const;

Q_SIGNALS:
    void backRequested();

private:
    QCoro::Task<void> start();
    QCoro::Task<void> submit();
    void toggle(const QString &questionId, int position);
    void render();
    void fillQuestions();
    QWidget *resultView(const TestResult &result);

    ProviderContainer &m_container;
    std::optional<QString> m_assignmentId;
    std::optional<TestStart> m_start;
    std::optional<TestResult> m_result;
    // Question ids in the order of their first tick, and each one's ticked positions.
    QList<QString> m_answerOrder;
    QHash<QString, QSet<int>> m_ticks;
    bool m_busy = true;
    std::optional<QString> m_error;
    // Sending the same answers again after a failure repeats the submit the server may have had.
    CreationKey m_submitKey;

    PageHeader *m_header;
    QStackedWidget *m_pages;
    QWidget *m_loading;
    QWidget *m_listPage;
    QVBoxLayout *m_list;
    ThemedLabel *m_errorLabel;
    QPushButton *m_submit;
    QWidget *m_resultPage;
};

} // namespace lapidor
