#pragma once

#include "features/shifts/data/shift_service.h"
#include "features/shifts/domain/work_place.h"
#include "features/shifts/presentation/shift_page_parts.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace lapidor {

class ReloadFailureBanner;
struct ListLoadView;

class PageHeader;
class ProviderContainer;
class StateView;

// "Смена", the employee's own check-in page: the state of today's shift and where it began,
// today's and the month's worked time, the warnings about shifts closed by themselves, the
// month's days and the buttons that start, pause, resume and end the shift. Owners also open
// the staff timesheet here and keep the office place. The running minutes are counted anew at
// every build; there is no timer. A page without a route that asks to be closed by
// backRequested.
//
// Object names: "shift-screen", "shift-refresh", "shift-timesheet", "shift-loading",
// "shift-retry", "shift-list", "shift-autoclosed-<date>", "shift-card", "shift-state",
// "shift-place",
// "shift-office-remember", "shift-today", the buttons "shift-start", "shift-lunch",
// "shift-meeting", "shift-resume", "shift-finish", "shift-month" and the day tiles
// "shift-day-<date>".
class ShiftScreen : public QWidget
{
    Q_OBJECT

public:
    explicit ShiftScreen(ProviderContainer &container, QWidget *parent = nullptr);

    bool isBusy() const { return m_busy; }

Q_SIGNALS:
    void backRequested();

private:
    enum class Action { start, lunch, meeting, resume, finish };

    DateTime now() const;
    void load();
    void render();
    ListLoadView loadView() const;
    void fillList();
    QWidget *shiftCard(const DateTime &now);
    void run(Action action);
    void openTimesheet();

    QCoro::Task<void> loadTask();
    QCoro::Task<void> act(Action action);
    QCoro::Task<void> rememberOffice();

    ProviderContainer &m_container;
    std::optional<ShiftLoad> m_load;
    QString m_loadedOn; // the date of the last load's now
    bool m_busy = false;
    LatestLoad m_loads;
    bool m_owner = false;
    bool m_admin = false;
    std::optional<OfficeLocation> m_office;
    QString m_pendingFocus;

    PageHeader *m_header;
    QWidget *m_timesheet;
    QWidget *m_refresh;
    QStackedWidget *m_body;
    StateView *m_loading;
    StateView *m_failedPage;
    ReloadFailureBanner *m_reloadFailed = nullptr;
    QWidget *m_listPage;
    QVBoxLayout *m_list;
};

} // namespace lapidor
