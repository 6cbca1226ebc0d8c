#pragma once

#include "features/tasks/domain/route_point.h"

#include <QList>
#include <QWidget>

namespace lapidor {

class ProviderContainer;
class StateView;

// "Карта маршрута": the route's stops on a web map. No maps key is configured for this program,
// so it tells so when there is something to show, and that there is nothing otherwise.
//
// Object names: "routes-map-screen", "routes-map-state".
class RoutesMapScreen : public QWidget
{
    Q_OBJECT

public:
    RoutesMapScreen(
        ProviderContainer &container, QList<RoutePoint> points, QWidget *parent = nullptr);

    QString notice() const;

Q_SIGNALS:
    void backRequested();

private:
    StateView *m_state;
};

} // namespace lapidor
