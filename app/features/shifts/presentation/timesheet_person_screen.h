#pragma once

#include "features/shifts/domain/work_day.h"
#include "features/shifts/domain/work_schedule.h"
#include "features/shifts/presentation/shift_page_parts.h"
#include "features/shifts/presentation/span_dialog.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace lapidor {

class PageHeader;
class ProviderContainer;
class ReloadFailureBanner;
struct ListLoadView;
class StateView;

// One employee's month, span by span and break by break, for an owner to correct: a span's
// times, a new span on any day of the month, a break added, changed or removed, each with a
// reason the employee reads. Days worked outside the employee's schedule are marked; an admin
// sets the schedule here. An approved month is shown locked. A page without a route.
//
// Object names: "timesheet-person-screen", "ts-schedule", "ts-refresh", "ts-add-span",
// "ts-person-loading", "ts-person-retry", "ts-person-reload-failed" (above days kept after a
// failed reload), "ts-person-list", "ts-person-approved",
// "ts-person-empty", the day lines "ts-day-<date>", the span lines "ts-span-<date>-<span>", the
// break lines "ts-break-<date>-<span>-<break>", "ts-add-break-<date>-<span>"; the schedule
// choice "ts-schedule-dialog" with "ts-schedule-daily", "ts-schedule-fiveTwo" and
// "ts-schedule-twoTwo". The correction dialog: see showSpanDialog.
class TimesheetPersonScreen : public QWidget
{
    Q_OBJECT

public:
    TimesheetPersonScreen(ProviderContainer &container, QString userId, QString userName,
        QString ym, QWidget *parent = nullptr);

Q_SIGNALS:
    void backRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    using SpanChange = std::function<WorkDay(const std::optional<WorkDay> &)>;

    DateTime now() const;
    void load();
    void render();
    ListLoadView loadView() const;
    void fillList();
    void addDay(const WorkDay &day, const DateTime &now);
    bool outOfSchedule(const WorkDay &day, const DateTime &now) const;
    void start(QCoro::Task<void> task, const char *what);

    QCoro::Task<void> loadTask();
    // The day a correction is for and the change itself.
    struct DatedSpanChange
    {
        QString date;
        SpanChange change;
    };
    // What a span dialog's answer changes; throws ArgumentError for an answer it cannot use.
    using DatedChange = std::function<DatedSpanChange(const SpanDialogResult &)>;
    // Opens the span dialog, which sends the correction and stays open while that fails; then
    // the notice and a reload.
    QCoro::Task<void> correct(SpanDialogSpec spec, DatedChange changeOf);
    QCoro::Task<void> edit(WorkDay day, WorkSpan span);
    QCoro::Task<void> editBreak(WorkDay day, WorkSpan span, WorkBreak pause);
    QCoro::Task<void> addBreak(WorkDay day, WorkSpan span);
    QCoro::Task<void> add();
    QCoro::Task<void> editSchedule();

    ProviderContainer &m_container;
    QString m_userId;
    QString m_userName;
    QString m_ym;
    std::optional<QList<WorkDay>> m_days;
    bool m_approved = false;
    LatestLoad m_loads;
    std::optional<WorkSchedule> m_schedule;
    bool m_admin = false;

    PageHeader *m_header;
    QToolButton *m_scheduleAction;
    QStackedWidget *m_body;
    StateView *m_loading;
    StateView *m_failedPage;
    ReloadFailureBanner *m_reloadFailed = nullptr;
    QWidget *m_listPage;
    QVBoxLayout *m_list;
    QPushButton *m_add;
};

} // namespace lapidor
