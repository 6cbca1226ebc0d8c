#pragma once

#include "features/site_visits/domain/site_visit.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace lapidor {

class ReloadFailureBanner;
class ProviderContainer;
template <typename T> class AsyncValue;
class Clock;
class LazyColumn;
class StateView;
} // namespace lapidor

namespace lapidor::site_visits {

// What the visit sheet offers for one visit: its next statuses and the field work rows.
struct VisitSheetModel
{
    QList<VisitStatus> nextStatuses; // in declaration order
    bool fieldWork = false; // checklist and photos shown
    int missingItems = 0;
    int missingAngles = 0;
    int keptPhotos = 0;
    int lostPhotos = 0;

    QString checklistSubtitle() const;
    QString photosSubtitle() const;
};

// The statuses the status machine lets the visit move to, in declaration order.
QList<VisitStatus> nextVisitStatuses(const SiteVisit &visit);
// The sheet of the visit with these photo ids lost on the way to the server.
VisitSheetModel visitSheetModel(const SiteVisit &visit, const QSet<QString> &lostPhotoIds);

// "Выезды замерщика": the site visits of one day, with a day switcher, planning, a surveyor's
// day off and schedule, and the visit sheet (statuses, check-in, checklist, photos).
//
// Object names: "visits-schedule", "visits-dayoff", "visits-prev-day", "visits-next-day",
// "visits-day", "visits-retry", "visits-empty", "visits-progress", rows "visit-<id>",
// "visits-plan"; in the sheet "visit-sheet-checklist", "visit-sheet-photos",
// "visit-sheet-closed", "visit-sheet-status-<code>".
class SiteVisitsScreen : public QWidget
{
    Q_OBJECT

public:
    SiteVisitsScreen(ProviderContainer &container, QDate day, QWidget *parent = nullptr);
    ~SiteVisitsScreen() override;

    QDate shownDay() const { return m_day; }
    void showDay(QDate day);
    // Opens the visit's sheet and runs what is chosen there.
    QCoro::Task<void> openVisit(SiteVisit visit);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum SheetChoice { checklistChoice = 100, photosChoice = 101 };

    DateTime dayStart() const;
    void watchDay();
    void showVisits(const AsyncValue<QList<SiteVisit>> &value);
    void reloadDay();
    void notify(const QString &text);
    QWidget *visitRow(const SiteVisit &visit);

    QCoro::Task<std::optional<int>> askSheet(const SiteVisit &visit);
    QCoro::Task<void> changeStatus(SiteVisit visit, VisitStatus status);
    QCoro::Task<void> checkIn(SiteVisit visit);
    QCoro::Task<void> editChecklist(SiteVisit visit);
    QCoro::Task<void> editPhotos(SiteVisit visit);
    QCoro::Task<void> plan();
    QCoro::Task<void> dayOff();
    void openSchedule();

    ProviderContainer &m_container;
    std::shared_ptr<Clock> m_clock;
    QDate m_day;
    QLabel *m_dayLabel;
    QStackedWidget *m_body;
    QWidget *m_progress;
    StateView *m_failed;
    ReloadFailureBanner *m_reloadFailed;
    // The day whose visits (or their absence) are on screen: a reload of that day keeps them.
    QDate m_shownDay;
    QLabel *m_empty;
    LazyColumn *m_list;
    QPushButton *m_fab;
    QObject *m_dayWatch = nullptr;
};

} // namespace lapidor::site_visits
