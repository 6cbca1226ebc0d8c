#pragma once

#include "core/async/clock.h"
#include "core/platform/location_service.h"
#include "features/tasks/domain/route_point.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

class QPushButton;
class QToolButton;

namespace lapidor {

class AppRouter;
class Chip;
class LazyColumn;
class ProviderContainer;
class RoutePositionResolver;
class RouteStopCard;
class RouteStopMedia;
class StateView;
class TintedIcon;
class S;

// The crew's working day on site ("/tasks/routes"): the stops of the chosen day's installation
// route, narrowed to the user's own on request, with check-in and check-out by the device's
// position and the two map views. Online only: the repository refuses at once when offline.
//
// Loads are numbered and only the latest writes its result; one action runs per stop at a time
// (its buttons are off meanwhile); position requests are shared and a fix younger than a minute
// is used again. Marks wait at most writeLimit on the clock.
//
// Object names: "installation-routes-screen", "routes-day", "routes-only-mine",
// "routes-refresh", "routes-offline-map", "routes-google-map", "routes-position",
// "routes-state" (loading, empty, failure), "routes-list" with the cards (RouteStopCard).
class InstallationRoutesScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr Milliseconds writeLimit { 15000 };
    // Below this width the cards take the larger touch targets.
    static constexpr int compactWidth = 600;

    InstallationRoutesScreen(
        ProviderContainer &container, AppRouter &router, QWidget *parent = nullptr);
    ~InstallationRoutesScreen() override;

    QDate selectedDay() const { return m_selectedDay; }
    bool isLoading() const { return m_loading; }
    const QList<RoutePoint> &shownStops() const { return m_shownStops; }

    // What the stops' other actions build on. A stop is marked busy while an action on it runs;
    // acquirePoint gives false when it already was.
    bool acquirePoint(const QString &taskId);
    void releasePoint(const QString &taskId);
    bool isPointBusy(const QString &taskId) const { return m_busyStops.contains(taskId); }
    // The shared position: none when it cannot be had (positionError() says why).
    QCoro::Task<std::optional<GeoPosition>> resolvePosition();
    QString positionError() const;
    // While a recording runs, every card's voice note is off.
    void setRecording(bool recording);
    bool isRecording() const { return m_recording; }
    // The screen's words for a failure, fallback for what it has none of its own.
    static QString errorMessage(const std::exception_ptr &failure, const QString &fallback);
    // A notice over the page for its usual four seconds.
    void notify(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void loadRoutes();
    QCoro::Task<void> runLoad();
    void toggleOnlyMine(bool on);
    QCoro::Task<void> selectDate();
    void checkIn(const RoutePoint &point);
    QCoro::Task<void> confirmCheckOut(RoutePoint point);
    QCoro::Task<void> runMark(RoutePoint point, bool checkOut);
    void openOfflineMap();
    void openRoutesMap();

    void showBody();
    void updateControls();
    void updatePositionIndicator();
    QWidget *makeCard(int index);
    // The photo and voice-note actions of a card (their own file).
    void connectMediaActions(RouteStopCard *card);
    QList<RouteStopCard *> cards() const;

    ProviderContainer &m_container;
    AppRouter &m_router;
    const S &m_s;
    std::shared_ptr<Clock> m_clock;
    RoutePositionResolver *m_position;
    RouteStopMedia *m_media = nullptr; // made with the first card

    QDate m_selectedDay;
    bool m_onlyMine = false;
    QList<RoutePoint> m_allStops;
    QList<RoutePoint> m_shownStops;
    bool m_loading = false;
    std::optional<QString> m_loadError;
    int m_loadNumber = 0;
    QSet<QString> m_busyStops;
    bool m_recording = false;
    bool m_picking = false;

    QPushButton *m_day;
    Chip *m_onlyMineChip;
    QToolButton *m_refresh;
    QToolButton *m_offlineMap;
    QToolButton *m_googleMap;
    TintedIcon *m_positionIcon;
    StateView *m_state;
    LazyColumn *m_list;
};

} // namespace lapidor
