/*
 * Draws a map from square image tiles around a centre kept as latitude and longitude, at a whole
 * zoom level. Painting finds the tiles that touch the area, draws those the loader already has and
 * requests the others; an arriving tile repaints only its own places. Mouse, wheel and keys move
 * the view through panBy and zoomAround, which work in world pixels (the whole world is worldSize
 * across at the current zoom) and end in setCentre. The providers at the end set up the tile
 * loader, its cache folder and the server address.
 */
#include "core/widgets/tile_map_view.h"

#include "core/config/build_config.h"
#include "core/theme/kit_colors.h"
#include "core/theme/kit_style.h"
#include "core/theme/material_icons.h"
#include "core/widgets/network_image.h"

#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardPaths>
#include <QWheelEvent>

#include <cmath>
#include <numbers>

namespace lapidor {

namespace {

// Web Mercator ends where the world is square.
constexpr double maxLatitude = 85.05112878;
constexpr int keyPanStep = 64;

double wrapLongitude(double longitude)
{
    // The result is from -180 up to but not including 180: 190 becomes -170, and 180 becomes -180.
    // fmod keeps the sign of its argument, so -190 first gives -10, then 350, then 170.
    double wrapped = std::fmod(longitude + 180.0, 360.0);
    if (wrapped < 0)
        wrapped += 360.0;
    return wrapped - 180.0;
}

// Fractions of the world, 0 to 1 from the west and from the north.
QPointF projected(double latitude, double longitude)
{
    // The clamp keeps the tangent and the logarithm finite near the poles. Latitude 0, longitude 0
    // comes out as (0.5, 0.5), the middle of the world.
    const double lat = std::clamp(latitude, -maxLatitude, maxLatitude) * std::numbers::pi / 180.0;
    return { (longitude + 180.0) / 360.0,
        (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0 };
}

} // namespace

TileMapView::TileMapView(
    std::shared_ptr<NetworkImageLoader> loader, QString tileBaseUrl, QWidget *parent)
    : QWidget(parent)
    , m_loader(std::move(loader))
    , m_baseUrl(std::move(tileBaseUrl))
{
    // tileUrl puts in its own slash after the base.
    while (m_baseUrl.endsWith(QLatin1Char('/')))
        m_baseUrl.chop(1);
    setFocusPolicy(Qt::StrongFocus);
    // The ring goes inside: the map fills its page, where one outside would be cut off.
    setProperty("kitFocusRing", false);
    // Qt no longer clears the background, so paintEvent has to fill the whole area before it draws
    // tiles.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::OpenHandCursor);
}

void TileMapView::setCentre(double latitude, double longitude)
{
    // A NaN would pass through the clamp and spread to every later position, so the old centre
    // stays.
    if (!std::isfinite(latitude) || !std::isfinite(longitude))
        return;
    m_latitude = std::clamp(latitude, -maxLatitude, maxLatitude);
    m_longitude = wrapLongitude(longitude);
    update();
}

void TileMapView::setZoom(int zoom)
{
    m_zoom = std::clamp(zoom, minZoom, maxZoom);
    update();
}

// Each point holds the latitude in x and the longitude in y.
void TileMapView::setMarkers(QList<QPointF> latLongs, QColor colour)
{
    m_markers = std::move(latLongs);
    m_markerColour = colour;
    update();
}

double TileMapView::worldSize() const
{
    return tileSize * std::ldexp(1.0, m_zoom);
}

QPointF TileMapView::centreWorld() const
{
    return projected(m_latitude, m_longitude) * worldSize();
}

// The inverse of projected. The height is held to the world, so panning stops at its top and
// bottom; the sideways position is free, because setCentre wraps the longitude.
void TileMapView::setCentreWorld(QPointF world)
{
    const double size = worldSize();
    const double y = std::clamp(world.y() / size, 0.0, 1.0);
    const double latitude
        = std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * y))) * 180.0 / std::numbers::pi;
    setCentre(latitude, world.x() / size * 360.0 - 180.0);
}

// Seen from a centre at longitude -170, longitude 170 is 340 degrees to the east by plain
// subtraction. The rounding takes off one world width and puts it 20 degrees to the west.
QPointF TileMapView::pointAt(double latitude, double longitude) const
{
    const double size = worldSize();
    QPointF offset = projected(latitude, wrapLongitude(longitude)) * size - centreWorld();
    // The copy of the world nearest the centre.
    offset.setX(offset.x() - size * std::round(offset.x() / size));
    return offset + QPointF(width() / 2.0, height() / 2.0);
}

QString TileMapView::tileUrl(int z, int x, int y) const
{
    // The clamp comes before the range check because shifting by a negative or too large number is
    // undefined. Coordinates outside the world give an empty string.
    const int count = 1 << std::clamp(z, 0, 30);
    if (z < minZoom || z > maxZoom || x < 0 || y < 0 || x >= count || y >= count)
        return QString();
    return QStringLiteral("%1/%2/%3/%4.png").arg(m_baseUrl).arg(z).arg(x).arg(y);
}

void TileMapView::request(const QString &url, int z, int x, int y)
{
    // Each repaint asks again for the tiles it lacks, so one already on its way or marked as
    // failed is skipped here.
    if (m_loading.contains(url) || m_failed.contains(url))
        return;
    // Marked before the call: if load answered before returning, a mark made afterwards would stay
    // for good.
    m_loading.insert(url);
    m_loader->load(url, QSize(), this, [this, url, z, x, y](const QImage &, bool failed) {
        m_loading.remove(url);
        if (failed) {
            m_failed.insert(url);
            Q_EMIT tileFailed();
            return;
        }
        // Only where the tile goes: tiles come one by one, and the rest of the view stays.
        if (z != m_zoom)
            return;
        // The view may have moved since the request, so the places are worked out anew. Where the
        // view is wider than the world, one tile has several. The image itself is not kept here:
        // the repaint takes it from the loader.
        for (const Place &place : placesIn(rect())) {
            if (place.x == x && place.y == y)
                update(place.target.toAlignedRect());
        }
    });
}

QList<TileMapView::Place> TileMapView::placesIn(const QRect &area) const
{
    // The world position of the widget's top left corner; subtracting it turns world pixels into
    // widget pixels.
    const QPointF origin = centreWorld() - QPointF(width() / 2.0, height() / 2.0);
    const int count = 1 << m_zoom;
    // floor rather than a cast, as positions west of the world are negative: -0.25 has to give
    // column -1, not 0.
    const int firstX = int(std::floor((origin.x() + area.left()) / tileSize));
    const int lastX = int(std::floor((origin.x() + area.left() + area.width()) / tileSize));
    // Rows are cut off at the world's top and bottom, while columns run on and repeat it. An area
    // wholly above or below the world leaves the loop empty.
    const int firstY = std::max(0, int(std::floor((origin.y() + area.top()) / tileSize)));
    const int lastY = std::min(
        count - 1, int(std::floor((origin.y() + area.top() + area.height()) / tileSize)));
    QList<Place> places;
    for (int ty = firstY; ty <= lastY; ++ty) {
        for (int tx = firstX; tx <= lastX; ++tx) {
            const QRectF target(tx * double(tileSize) - origin.x(),
                ty * double(tileSize) - origin.y(), tileSize, tileSize);
            // Brings the column into 0 to count - 1, also for negative ones: with 4 columns, -1
            // gives (-1 + 4) % 4 = 3, and 5 gives 1. The target keeps the unwrapped column, so
            // each copy has its own place.
            places.append({ target, ((tx % count) + count) % count, ty });
        }
    }
    return places;
}

void TileMapView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor::fromRgba(background));

    for (const Place &place : placesIn(event->rect())) {
        const QString url = tileUrl(m_zoom, place.x, place.y);
        const QImage image = m_loader->cached(url, QSize());
        if (image.isNull())
            request(url, m_zoom, place.x, place.y);
        else
            painter.drawImage(place.target, image);
    }

    // Markers follow all the tiles, so that no tile covers them.
    if (!m_markers.isEmpty()) {
        const QPixmap marker = materialIcon(QStringLiteral("place"), markerSize, m_markerColour)
                                   .pixmap(QSize(markerSize, markerSize), devicePixelRatioF());
        for (const QPointF &point : std::as_const(m_markers)) {
            const QPointF at = pointAt(point.x(), point.y());
            painter.drawPixmap(
                QPointF(at.x() - markerSize / 2.0, at.y() - markerSize / 2.0), marker);
        }
    }

    if (m_focusVisible && hasFocus())
        KitStyle::drawOwnRing(painter, rect());
}

void TileMapView::focusInEvent(QFocusEvent *event)
{
    m_focusVisible = KitStyle::showsOwnRing(event, m_focusVisible);
    QWidget::focusInEvent(event);
    update();
}

void TileMapView::focusOutEvent(QFocusEvent *event)
{
    m_focusVisible = KitStyle::showsOwnRing(event, m_focusVisible);
    QWidget::focusOutEvent(event);
    update();
}

// Moves the centre, so the picture goes the other way: a positive x shows more of the east.
void TileMapView::panBy(QPointF pixels)
{
    setCentreWorld(centreWorld() + pixels);
}

void TileMapView::zoomAround(int zoom, QPointF widgetPoint)
{
    zoom = std::clamp(zoom, minZoom, maxZoom);
    // At either end of the zoom range the clamped level equals the current one, and the view must
    // not move.
    if (zoom == m_zoom)
        return;
    // The place under widgetPoint stays under it.
    const QPointF fromCentre = widgetPoint - QPointF(width() / 2.0, height() / 2.0);
    const QPointF anchor = centreWorld() + fromCentre;
    const double scale = std::ldexp(1.0, zoom - m_zoom);
    // The order matters: the anchor above is measured at the old zoom, while setCentreWorld
    // divides by the world size of the new one.
    m_zoom = zoom;
    // With the centre at world x 900 and the pointer 100 to its right, the anchor is 1000. One
    // level in, it lies at 2000, so the centre becomes 1900 and the pointer is still on it.
    setCentreWorld(anchor * scale - fromCentre);
}

void TileMapView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    m_dragFrom = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void TileMapView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    // Old position minus new: a drag 10 to the right moves the centre 10 to the west, and the map
    // follows the hand. The start point then moves along, so each event adds only its own step.
    panBy(m_dragFrom - event->position());
    m_dragFrom = event->position();
}

void TileMapView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        setCursor(Qt::OpenHandCursor);
    }
}

void TileMapView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        zoomAround(m_zoom + 1, event->position());
}

void TileMapView::wheelEvent(QWheelEvent *event)
{
    // Touchpads send small steps: they add up to whole ones.
    m_wheelRest += event->angleDelta().y();
    // One notch of a common wheel is 120. Three steps of 50 add up to 150, which zooms once and
    // leaves 30. The division cuts towards zero, so -150 zooms out once and leaves -30.
    const int steps = m_wheelRest / 120;
    m_wheelRest -= steps * 120;
    if (steps != 0)
        zoomAround(m_zoom + steps, event->position());
    // Accepted even when no whole step came out, so that a scroll area around the map does not
    // scroll meanwhile.
    event->accept();
}

void TileMapView::keyPressEvent(QKeyEvent *event)
{
    const QPointF centre(width() / 2.0, height() / 2.0);
    switch (event->key()) {
    case Qt::Key_Left:
        panBy({ -keyPanStep, 0 });
        break;
    case Qt::Key_Right:
        panBy({ keyPanStep, 0 });
        break;
    case Qt::Key_Up:
        panBy({ 0, -keyPanStep });
        break;
    case Qt::Key_Down:
        panBy({ 0, keyPanStep });
        break;
    case Qt::Key_Plus:
    // On many keyboards plus is Shift and the equals key, so zooming in works without Shift.
    case Qt::Key_Equal:
        zoomAround(m_zoom + 1, centre);
        break;
    case Qt::Key_Minus:
        zoomAround(m_zoom - 1, centre);
        break;
    default:
        // Other keys go to the base class, which lets them travel on to the parent.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

const Provider<QString> tileCacheDirProvider { [](Ref &) {
                                                  return QDir(QStandardPaths::writableLocation(
                                                                  QStandardPaths::CacheLocation))
                                                      .filePath(QStringLiteral("tiles"));
                                              },
    "tileCacheDirProvider" };

const Provider<QString> mapTileBaseUrlProvider {
    [](Ref &) { return QString::fromUtf8(buildconfig::mapTileBaseUrl); }, "mapTileBaseUrlProvider"
};

const Provider<std::shared_ptr<NetworkImageLoader>> tileImageLoaderProvider {
    [](Ref &ref) {
        NetworkImageLimits limits;
        // A tile is small: a larger answer is no tile.
        limits.maxBytes = 1024 * 1024;
        limits.allocationLimitMb = 16;
        limits.maxInFlight = 2;
        // Tiles come from the configured server alone.
        limits.maxRedirects = 0;
        // 200 MiB, or 209715200 bytes, worked out in 64 bits.
        limits.diskCacheBytes = qint64(200) * 1024 * 1024;
        auto loader = std::make_shared<NetworkImageLoader>(ref.watch(mapTileBaseUrlProvider),
            nullptr, ref.watch(clockProvider), ref.watch(tileCacheDirProvider), limits);
        loader->setUserAgent(QByteArrayLiteral("LapidorTileMapView/1.0 (")
            + QByteArray(buildconfig::packageId) + ')');
        return loader;
    },
    "tileImageLoaderProvider"
};

} // namespace lapidor
