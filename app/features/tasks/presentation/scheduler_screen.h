#pragma once

#include "core/async/clock.h"
#include "core/state/async_value.h"
#include "features/tasks/domain/installation_calendar.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace lapidor {

class AppRouter;
class Banner;
class Card;
class MonthCalendar;
class ProviderContainer;
class ReloadFailureBanner;
class StateView;
class ThemedLabel;
struct FeatureEntries;

// The installation calendar ("/scheduler"): a month of the crews' installations and
// measurements and, when the site visits feature is there, the surveyors' visits; the chosen
// day's events below (beside it on a wide window). An event's menu opens its order, marks it
// done, cancels, moves it with a reason or deletes it; "Запланировать" plans a new one in a
// sheet. Days are local calendar days. One change per event at a time: its menu gives way to
// a spinner meanwhile. Writes wait at most writeLimit on the clock; the list reloads after.
//
// Object names: "scheduler-screen", "scheduler-visits" (the surveyor's day), "scheduler-refresh",
// "scheduler-refreshing" (the strip), "scheduler-state" (first load and failure),
// "scheduler-truncated" (banner) with "scheduler-truncated-refresh", "month-calendar",
// "scheduler-day-heading", "scheduler-day-count", "scheduler-visits-failed",
// "scheduler-day-empty", "scheduler-day-list", "scheduler-create", and the tiles (see
// InstallationTile and VisitTile); the deletion dialog "scheduler-delete-dialog".
class SchedulerScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr Milliseconds writeLimit { 15000 };
    // From this width the calendar stands beside the day's events.
    static constexpr int sideBySideFrom = 900;

    SchedulerScreen(ProviderContainer &container, AppRouter &router, QWidget *parent = nullptr);
    ~SchedulerScreen() override;

    QDate selectedDay() const { return m_selectedDay; }
    QDate focusedDay() const { return m_focusedDay; }
    bool isBusy(const QString &installationId) const { return m_inFlight.contains(installationId); }
    bool isRefreshing() const { return m_refreshing; }
    // The entries of the selected day, as listed.
    QList<CalendarEntry> dayEntries() const { return m_shownEntries; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showInstallations(const AsyncValue<InstallationsListResult> &value);
    void watchVisits();
    void showVisits(const AsyncValue<QList<CalendarVisit>> &value);
    void rebuildDays();
    void showDay();
    void selectDay(const QDate &day);
    void turnPage(const QDate &focusedDay);
    void runAction(const Installation &installation, const QString &action);
    QCoro::Task<void> changeStatus(Installation installation, QString status);
    QCoro::Task<void> confirmDeletion(Installation installation);
    QCoro::Task<void> deleteInstallation(QString id);
    QCoro::Task<void> move(Installation installation);
    QCoro::Task<void> openVisits(QDate day);
    QCoro::Task<void> openAddSheet();
    void setInFlight(const QString &id, bool inFlight);
    void refresh();
    QCoro::Task<void> runRefresh();
    void setRefreshing(bool refreshing);
    void notify(const QString &text);
    void showStatusChanged();
    void placeCreateButton();
    void arrange();
    bool visitsShown() const;

    ProviderContainer &m_container;
    AppRouter &m_router;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<const FeatureEntries> m_entries;
    QDate m_selectedDay;
    QDate m_focusedDay;
    QSet<QString> m_inFlight;
    bool m_refreshing = false;
    std::optional<InstallationsListResult> m_installations;
    bool m_showsFailure = false;
    QList<CalendarVisit> m_visits;
    bool m_visitsFailed = false;
    std::optional<VisitsWindow> m_window;
    QPointer<QObject> m_visitsWatch; // holds the subscription of the current window
    QMap<QDate, QList<CalendarEntry>> m_days;
    QList<CalendarEntry> m_shownEntries;
    bool m_dayListBuilt = false;

    QToolButton *m_visitsAction = nullptr;
    QToolButton *m_refresh;
    QProgressBar *m_refreshStrip;
    QStackedWidget *m_body;
    StateView *m_state;
    ReloadFailureBanner *m_reloadFailed;
    QScrollArea *m_scroll;
    QBoxLayout *m_columns;
    Banner *m_banner;
    QPushButton *m_bannerRefresh;
    Card *m_calendarCard;
    MonthCalendar *m_calendar;
    ThemedLabel *m_dayHeading;
    ThemedLabel *m_dayCount;
    ThemedLabel *m_visitsNote;
    ThemedLabel *m_empty;
    QWidget *m_dayList;
    QVBoxLayout *m_dayRows;
    QPushButton *m_create;
};

} // namespace lapidor
