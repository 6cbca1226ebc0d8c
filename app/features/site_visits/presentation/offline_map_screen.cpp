/*
 * Draws route stops on a tile map under a page header, or a plain text when no stop has usable
 * coordinates. The constructor filters the points through drawableMapPoints first, then either
 * ends with the text or stacks the map, the offline chip and the map credit in one grid cell. A
 * failed tile reported by the map reaches tileFailed, which sets a flag and shows the chip once.
 */
#include "features/site_visits/presentation/offline_map_screen.h"

#include "core/providers/locale_provider.h"
#include "core/state/container.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/network_image.h"
#include "core/widgets/page_header.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/tile_map_view.h"
#include "l10n/s.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace lapidor {

namespace {

constexpr int hintIconSize = 16;
constexpr int hintGap = 6;
constexpr int hintTextSize = 12;
constexpr int hintRadius = 8;
constexpr int hintSpacing = 8;
constexpr int attributionTextSize = 10;
constexpr int attributionSpacing = 4;

// Falls back to the plain error colour when the scheme has no container colour; hintForeground
// makes the same choice for the ink. A scheme has to set both container colours or neither, or the
// ink comes from a different pair than the background.
QColor hintBackground()
{
    const ColorScheme &scheme = kit::colors();
    return scheme.errorContainer.isValid() ? scheme.errorContainer : scheme.error;
}

QColor hintForeground()
{
    const ColorScheme &scheme = kit::colors();
    return scheme.onErrorContainer.isValid() ? scheme.onErrorContainer : scheme.onError;
}

// The raised chip that says the map is offline.
class TilesUnavailableHint : public QWidget
{
public:
    TilesUnavailableHint(QString text, QWidget *parent)
        : QWidget(parent)
        , m_text(std::move(text))
    {
        setObjectName(QStringLiteral("offline-map-hint"));
        setAccessibleName(m_text);
        QFont font = this->font();
        font.setPixelSize(hintTextSize);
        setFont(font);
        // Presses and drags on the chip reach the map underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QString text() const { return m_text; }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // The widths follow what paintEvent lays out: a text 100 px wide gives 12 + 16 + 6 + 100 +
        // 12 = 146. A font 14 px high gives max(16, 14) + 12 = 28.
        return { 12 + hintIconSize + hintGap + metrics.horizontalAdvance(m_text) + 12,
            std::max(hintIconSize, metrics.height()) + 12 };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The box ends 1.5 px above the bottom edge to leave room for the shadow, which is the
        // same box moved down by 1. At height 28 the box spans 0.5 to 26.5 and the shadow 1.5 to
        // 27.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);
        // Elevation 1: a soft edge under the chip.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 40));
        painter.drawRoundedRect(box.translated(0, 1), hintRadius, hintRadius);
        // Both colours are looked up at each paint, so a repaint after a theme change picks up the
        // new scheme.
        painter.setBrush(hintBackground());
        painter.drawRoundedRect(box, hintRadius, hintRadius);
        const QColor ink = hintForeground();
        const QRectF icon(12, (box.height() - hintIconSize) / 2.0, hintIconSize, hintIconSize);
        materialIcon(QStringLiteral("cloud_off"), hintIconSize, ink).paint(&painter, icon.toRect());
        painter.setPen(ink);
        // The rectangle is as wide as the whole widget and runs past its right edge; only its left
        // edge matters, because the text is aligned left.
        painter.drawText(QRectF(icon.right() + hintGap, 0, width(), box.height()),
            Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }

private:
    QString m_text;
};

// The map data's credit, always on.
class OsmAttribution : public QWidget
{
public:
    explicit OsmAttribution(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("offline-map-attribution"));
        setAccessibleName(text());
        QFont font = this->font();
        font.setPixelSize(attributionTextSize);
        setFont(font);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    static QString text() { return QStringLiteral("© OpenStreetMap contributors"); }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // The text is centred, so the extra 12 px become 6 on each side and the extra 4 px become
        // 2 above and below.
        return { metrics.horizontalAdvance(text()) + 12, metrics.height() + 4 };
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // An alpha of 204 out of 255 is 80 % white: the map shows through a little while the text
        // stays readable.
        painter.setBrush(QColor(255, 255, 255, 204));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
        painter.setPen(QColor(0, 0, 0, 222));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

QList<QPointF> drawableMapPoints(const QList<MapPoint> &points)
{
    QList<QPointF> drawable;
    for (const MapPoint &point : points) {
        // A stop without both coordinates is skipped, so positions in the result need not match
        // positions in points.
        if (!point.latitude || !point.longitude)
            continue;
        // The limits themselves count as valid: latitude 90 is kept, 90.1 is dropped.
        const double latitude = *point.latitude;
        const double longitude = *point.longitude;
        // NaN fails every comparison and so drops out here.
        if (latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180)
            drawable.append({ latitude, longitude });
    }
    return drawable;
}

OfflineMapScreen::OfflineMapScreen(ProviderContainer &container, QList<MapPoint> points,
    std::optional<MapCentre> centre, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("offline-map-screen"));
    const S &s = *container.read(sProvider);
    // The header is built and connected before the check for drawable points, so the way back
    // works on the empty page too.
    auto *header = new PageHeader(s.mapTitle(), true, this);
    connect(header, &PageHeader::backRequested, this, &OfflineMapScreen::backRequested);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);

    const QList<QPointF> drawable = drawableMapPoints(points);
    // Leaving here keeps m_map and m_hint null. tileFailed is connected only further down, where
    // both get created, so it never meets a null chip.
    if (drawable.isEmpty()) {
        auto *empty = new ThemedLabel(s.mapNoPoints(), &ColorScheme::onSurfaceVariant, 16, this);
        empty->setObjectName(QStringLiteral("offline-map-empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        column->addWidget(empty, 1);
        return;
    }

    auto *body = new QWidget(this);
    auto *stack = new QGridLayout(body);
    stack->setContentsMargins(0, 0, 0, 0);
    m_map = new TileMapView(
        container.read(tileImageLoaderProvider), container.read(mapTileBaseUrlProvider), body);
    m_map->setObjectName(QStringLiteral("offline-map-view"));
    m_map->setAccessibleName(s.mapTitle());
    // In a drawable point x is the latitude and y the longitude, the reverse of the usual map
    // reading; the fallback relies on the list not being empty here.
    if (centre)
        m_map->setCentre(centre->latitude, centre->longitude);
    else
        m_map->setCentre(drawable.first().x(), drawable.first().y());
    m_map->setZoom(14);
    m_map->setMarkers(drawable, kit::colors().primary);
    // m_hint is not set yet at this point. tileFailed touches it only from a zero timer, which
    // fires after the constructor has returned to the event loop.
    connect(m_map, &TileMapView::tileFailed, this, &OfflineMapScreen::tileFailed);
    stack->addWidget(m_map, 0, 0);

    auto *hint = new TilesUnavailableHint(s.mapOffline(), body);
    hint->hide();
    m_hint = hint;
    auto *hintRow = new QVBoxLayout();
    hintRow->setContentsMargins(hintSpacing, hintSpacing, hintSpacing, hintSpacing);
    hintRow->addWidget(hint, 0, Qt::AlignHCenter | Qt::AlignTop);
    // The chip and the credit share cell 0, 0 with the map, so they lie over it instead of taking
    // room from it. The layouts around them only add the margin to the edge.
    stack->addLayout(hintRow, 0, 0, Qt::AlignTop | Qt::AlignHCenter);

    auto *attribution = new OsmAttribution(body);
    auto *attributionRow = new QVBoxLayout();
    attributionRow->setContentsMargins(
        attributionSpacing, attributionSpacing, attributionSpacing, attributionSpacing);
    attributionRow->addWidget(attribution, 0, Qt::AlignRight | Qt::AlignBottom);
    stack->addLayout(attributionRow, 0, 0, Qt::AlignBottom | Qt::AlignRight);
    column->addWidget(body, 1);
    m_map->setFocus();
}

void OfflineMapScreen::tileFailed()
{
    // Many tiles can fail in a row; only the first failure schedules the chip. tilesUnavailable()
    // turns true at once, while the chip appears one turn of the event loop later.
    if (m_tilesUnavailable)
        return;
    m_tilesUnavailable = true;
    // After the current frame; not at all once the page is gone.
    QTimer::singleShot(0, this, [this] {
        m_hint->show();
        m_hint->raise();
    });
}

} // namespace lapidor
