#pragma once

#include "core/network/creation_key.h"
#include "features/training/domain/training_records.h"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace lapidor {

class FormTextArea;
class PageHeader;
class ProviderContainer;
class ThemedLabel;

// One conversation drill: opening the page starts a run of the scenario on the server, the
// staff member writes what he would say to the client, and the server's review is shown. One
// exchange only; leaving before the check abandons the run without a request. Opened over its
// caller with openPageOver; it closes itself on back or Escape.
//
// Object names: "training-drill-screen", "drill-loading", "drill-error", "drill-client",
// "drill-goal", "drill-input", "drill-check", "drill-review" with "drill-verdict", the rows
// "drill-block-<n>" and "drill-good-<n>" (from 0), "drill-growth", "drill-phrase", "drill-note".
class TrainingDrillScreen : public QWidget
{
    Q_OBJECT

public:
    TrainingDrillScreen(
        ProviderContainer &container, QString scenarioId, QWidget *parent = nullptr);
    ~TrainingDrillScreen() override;

private:
    QCoro::Task<void> start();
    QCoro::Task<void> finish();
    void render();
    void showStart();
    void showReview();

    ProviderContainer &m_container;
    const QString m_scenarioId;
    std::optional<DrillStart> m_start;
    std::optional<DrillResult> m_result;
    bool m_busy = false;
    std::optional<QString> m_error;
    // Sending the same reply again after a failure repeats the finish the server may have had.
    CreationKey m_finishKey;

    PageHeader *m_header;
    QStackedWidget *m_body;
    QWidget *m_loading;
    ThemedLabel *m_errorLabel;
    QVBoxLayout *m_blocks;
    FormTextArea *m_reply;
    QPushButton *m_check;
    QWidget *m_review;
};

} // namespace lapidor
