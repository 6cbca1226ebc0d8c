#pragma once

#include "core/async/clock.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "features/tasks/domain/task.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class QComboBox;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace lapidor {

class AppRouter;
class BusyButton;
class FormLeaveGuard;
class FormTextArea;
class FormTextField;
class FormValidation;
class PageHeader;
class ProviderContainer;
class S;
class ThemedLabel;

// The task types the form offers, in its order.
QStringList taskFormTypes();
// The label of a task type in the form's language; any other type as it stands.
QString taskTypeLabel(const S &s, const QString &type);

// The reason texts of the form's load and save failures (Russian in every language): the HTTP
// status of a refusal (401, 403, then 429 and 5xx but 501 together), else the fallback.
QString taskFormErrorReason(const std::exception_ptr &error, const QString &fallback);

// Creates a production task ("/tasks/create", optionally for a preset order) or edits one
// ("/tasks/:id/edit"). An edited task's data must load before it can be saved, so that an
// empty form never overwrites it; an edit sends only the changed fields, and moving the
// planned date to another day asks for a reason first. Leaving with unsaved changes asks.
//
// Object names: "task-form-screen", "task-form-back", "task-form-loading", "task-form-scroll",
// "task-order" (with "task-order-error"), "task-type", "task-stage", "task-assignee",
// "task-date" (the row's text), "task-date-pick", "task-date-clear", "task-notes",
// "task-save", "task-blocked" with "task-retry"; leave dialog "task-form-leave-dialog" with
// "task-form-leave-stay" and "task-form-leave-confirm".
class TaskFormScreen : public QWidget
{
    Q_OBJECT

public:
    // Save and write wait at most this long on the clock; the write itself runs on.
    static constexpr Milliseconds writeLimit { std::chrono::seconds(15) };

    // taskId: edit that task. presetOrderId: a new task for that order (no order field).
    TaskFormScreen(ProviderContainer &container, AppRouter &router, std::optional<QString> taskId,
        std::optional<QString> presetOrderId = std::nullopt, const QString &pageKey = QString(),
        QWidget *parent = nullptr);
    ~TaskFormScreen() override;

    bool isEditMode() const { return m_taskId.has_value(); }
    bool isReady() const { return m_ready; }
    bool isLoaded() const { return m_loaded; }
    bool isSaving() const { return m_saving; }
    bool isSaveBlocked() const;
    bool isDirty() const;
    std::optional<QString> orderId() const { return m_orderId; }
    QString type() const { return m_type; }
    std::optional<DateTime> plannedDate() const { return m_plannedDate; }
    bool hasLegacyAssignee() const { return m_legacyAssignee; }
    // The change map an edit would send now, without a new date move.
    Json changeMap() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The values the form started from, to tell what changed.
    struct Baseline
    {
        std::optional<QString> orderId;
        QString type;
        QString stage;
        std::optional<QString> assignee;
        std::optional<QString> notes;
        std::optional<QString> plannedDate; // ISO-8601
    };

    QWidget *buildForm();
    void captureBlankSnapshot();
    QCoro::Task<void> loadTask();
    void retryLoad();
    void handleDirtyMaybeChanged();
    void showState();
    void updateOrderField();
    void watchOrderLabel();
    void updateDate();
    void selectType(const QString &type);
    void focusFirstField();
    Baseline current() const;
    Json changeMapWith(const std::optional<TaskReschedule> &move) const;
    QCoro::Task<void> pickOrder();
    QCoro::Task<void> pickDate();
    QCoro::Task<void> save();

    ProviderContainer &m_container;
    AppRouter &m_router;
    std::optional<QString> m_taskId;
    bool m_orderFieldShown;
    const S &m_s;
    FormLeaveGuard *m_leaveGuard;

    PageHeader *m_header;
    QStackedWidget *m_pages;
    QWidget *m_loadingPage;
    QWidget *m_formPage;
    FormTextField *m_orderField = nullptr;
    QComboBox *m_typeBox = nullptr;
    FormTextField *m_stage = nullptr;
    FormTextField *m_assignee = nullptr;
    ThemedLabel *m_dateText = nullptr;
    QToolButton *m_datePick = nullptr;
    QToolButton *m_dateClear = nullptr;
    FormTextArea *m_notes = nullptr;
    BusyButton *m_saveButton = nullptr;
    ThemedLabel *m_blockedText = nullptr;
    QPushButton *m_retry = nullptr;
    FormValidation *m_validation = nullptr;
    QPointer<QObject> m_orderWatch;

    std::optional<QString> m_orderId;
    std::optional<QString> m_orderLabel;
    QString m_type;
    std::optional<DateTime> m_plannedDate;
    QList<TaskReschedule> m_reschedules;
    Baseline m_baseline;
    bool m_saving = false;
    bool m_dirty = false;
    bool m_ready = false;
    bool m_loaded = false;
    bool m_loadFailed = false;
    bool m_legacyAssignee = false;
    bool m_taskCompleted = false;
    bool m_picking = false;
    bool m_focusPending = true;
};

} // namespace lapidor
