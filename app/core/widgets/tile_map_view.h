#pragma once

#include "core/state/providers.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QWidget>

#include <memory>

namespace lapidor {

class NetworkImageLoader;

// A slippy map of 256 px Web Mercator tiles in the XYZ scheme, read from tileBaseUrl +
// "/{z}/{x}/{y}.png" through the loader and painted with QPainter. Dragging and the arrow keys
// pan; the wheel, a double click and +/- zoom (3 to 18). Longitude wraps; latitude stops at the
// projection's edge. Where no tile is drawn the background shows. Markers (a place icon,
// centred on their point) go on top. A tile that fails is not asked again while the view lives.
class TileMapView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int tileSize = 256;
    static constexpr int minZoom = 3;
    static constexpr int maxZoom = 18;
    static constexpr int markerSize = 40;
    static constexpr QRgb background = 0xFFE0E0E0;

    TileMapView(
        std::shared_ptr<NetworkImageLoader> loader, QString tileBaseUrl, QWidget *parent = nullptr);

    // Degrees; the latitude is held within the projection's range, the longitude wrapped.
    void setCentre(double latitude, double longitude);
    double centreLatitude() const { return m_latitude; }
    double centreLongitude() const { return m_longitude; }
    void setZoom(int zoom);
    int zoom() const { return m_zoom; }

    // Points as (latitude, longitude) in degrees.
    void setMarkers(QList<QPointF> latLongs, QColor colour);
    // Where the point is drawn in the widget, for the copy of the world nearest the centre.
    QPointF pointAt(double latitude, double longitude) const;
    // The address of a tile; empty when z, x or y is out of range.
    QString tileUrl(int z, int x, int y) const;

    QSize sizeHint() const override { return { 480, 360 }; }

Q_SIGNALS:
    // Once per tile that could not be had.
    void tileFailed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // Where a tile is drawn: its rectangle in the widget, and its x (wrapped) and y.
    struct Place
    {
        QRectF target;
        int x;
        int y;
    };

    double worldSize() const;
    // The places of the current zoom's tiles that meet area.
    QList<Place> placesIn(const QRect &area) const;
    QPointF centreWorld() const;
    void setCentreWorld(QPointF world);
    void panBy(QPointF pixels);
    void zoomAround(int zoom, QPointF widgetPoint);
    void request(const QString &url, int z, int x, int y);

    std::shared_ptr<NetworkImageLoader> m_loader;
    QString m_baseUrl;
    double m_latitude = 0;
    double m_longitude = 0;
    int m_zoom = 14;
    QList<QPointF> m_markers;
    QColor m_markerColour;
    QSet<QString> m_loading;
    QSet<QString> m_failed;
    QPointF m_dragFrom;
    bool m_dragging = false;
    bool m_focusVisible = false; // focus came from the keyboard
    int m_wheelRest = 0;
};

// The loader of map tiles: tiles from the configured server only, never with the session's
// token, two requests at a time, named by a User-Agent of the view and the package identifier;
// kept in "tiles" of the cache folder (200 MiB), so an area seen once is there offline.
extern const Provider<QString> tileCacheDirProvider;
extern const Provider<QString> mapTileBaseUrlProvider;
extern const Provider<std::shared_ptr<NetworkImageLoader>> tileImageLoaderProvider;

} // namespace lapidor
