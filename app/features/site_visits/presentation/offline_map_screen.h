#pragma once

#include "core/app/feature_entries.h"

#include <QList>
#include <QPointF>
#include <QWidget>

#include <optional>

namespace lapidor {

class ProviderContainer;
class TileMapView;

// The points that can be drawn, in list order: both coordinates present and finite, the
// latitude within ±90 and the longitude within ±180; as (latitude, longitude).
QList<QPointF> drawableMapPoints(const QList<MapPoint> &points);

// A page with route stops as markers on a tile map, opened at centre or else at the first
// drawable point, zoom 14. When tiles cannot be had the map stays usable on its grey ground
// and a chip says it is offline; the chip stays while the page lives. Without a drawable point
// the page says so and shows no map.
class OfflineMapScreen : public QWidget
{
    Q_OBJECT

public:
    OfflineMapScreen(ProviderContainer &container, QList<MapPoint> points,
        std::optional<MapCentre> centre = std::nullopt, QWidget *parent = nullptr);

    // Null when no point can be drawn.
    TileMapView *map() const { return m_map; }
    bool tilesUnavailable() const { return m_tilesUnavailable; }

Q_SIGNALS:
    void backRequested();

private:
    void tileFailed();

    TileMapView *m_map = nullptr;
    QWidget *m_hint = nullptr;
    bool m_tilesUnavailable = false;
};

} // namespace lapidor
