#include "features/configurator/presentation/widgets/granite_cube.h"

#include "core/utils/app_assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QLinearGradient>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <functional>

namespace lapidor {

namespace {

// The decoded textures of all cubes: the least recently used first, at most cacheLimit of them,
// and the decodings under way with the cubes waiting for each. Owned by the application object,
// which waits for the worker threads before it lets it go.
class GraniteTextureCache final : public QObject
{
public:
    using Waiter = std::function<void(const QImage &)>;

    using QObject::QObject;

    static GraniteTextureCache &instance()
    {
        static QPointer<GraniteTextureCache> cache;
        if (!cache)
            cache = new GraniteTextureCache(QCoreApplication::instance());
        return *cache;
    }

    // The entry becomes the most recently used.
    std::optional<QImage> take(const QString &key)
    {
        const auto found = std::find_if(m_entries.begin(), m_entries.end(),
            [&key](const auto &entry) { return entry.first == key; });
        if (found == m_entries.end())
            return std::nullopt;
        const auto entry = *found;
        m_entries.erase(found);
        m_entries.append(entry);
        return entry.second;
    }

    void put(const QString &key, const QImage &image)
    {
        m_entries.append({ key, image });
        while (m_entries.size() > GraniteCube::cacheLimit)
            m_entries.removeFirst();
    }

    // Decodes the picture once for all who wait for it meanwhile.
    void decode(const QString &key, const QString &path, int edge, Waiter waiter)
    {
        QList<Waiter> &waiting = m_waiting[key];
        waiting.append(std::move(waiter));
        if (waiting.size() > 1)
            return;
        GraniteTextureCache *self = this;
        QThreadPool::globalInstance()->start([self, key, path, edge] {
            QImage image = decodeGraniteTexture(path, edge);
            QMetaObject::invokeMethod(
                self, [self, key, image] { self->arrived(key, image); }, Qt::QueuedConnection);
        });
    }

private:
    // Our own JPEG files: read by their suffix, scaled while decoding, in the format painting
    // uses. Safe on any thread.
    static QImage decodeGraniteTexture(const QString &path, int edge)
    {
        QImageReader reader(path, QFileInfo(path).suffix().toLower().toLatin1());
        reader.setAutoDetectImageFormat(false);
        reader.setScaledSize(QSize(edge, edge));
        QImage image = reader.read();
        if (!image.isNull())
            image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                    : QImage::Format_RGB32);
        return image;
    }

    void arrived(const QString &key, const QImage &image)
    {
        const QList<Waiter> waiting = m_waiting.take(key);
        // A picture that cannot be read is not kept: a later cube tries again.
        if (!image.isNull() && !take(key))
            put(key, image);
        for (const Waiter &waiter : waiting)
            waiter(image);
    }

    QList<QPair<QString, QImage>> m_entries;
    QHash<QString, QList<Waiter>> m_waiting;
};

// The polygon with its corners rounded: each corner is cut at up to radius along both edges (at
// most half of each edge) and joined by a quadratic curve through the corner.
QPainterPath roundedCubeOutline(const QList<QPointF> &points, qreal radius)
{
    QPainterPath path;
    const qsizetype count = points.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QPointF corner = points[i];
        const QPointF previous = points[(i + count - 1) % count];
        const QPointF next = points[(i + 1) % count];
        const QPointF toPrevious = previous - corner;
        const QPointF toNext = next - corner;
        const qreal lengthPrevious = std::hypot(toPrevious.x(), toPrevious.y());
        const qreal lengthNext = std::hypot(toNext.x(), toNext.y());
        const qreal a = std::min(radius, lengthPrevious / 2);
        const qreal b = std::min(radius, lengthNext / 2);
        const QPointF entry = lengthPrevious > 0 ? corner + toPrevious * (a / lengthPrevious) : corner;
        const QPointF exit = lengthNext > 0 ? corner + toNext * (b / lengthNext) : corner;
        if (i == 0)
            path.moveTo(entry);
        else
            path.lineTo(entry);
        path.quadTo(corner, exit);
    }
    path.closeSubpath();
    return path;
}

QPainterPath cubeFacePath(const QList<QPointF> &points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(points));
    path.closeSubpath();
    return path;
}

} // namespace

GraniteCube::GraniteCube(const QString &asset, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_asset(asset)
    , m_size(size)
{
    const int edge = int(std::ceil(size));
    setFixedSize(edge, edge);
    ensureLoaded();
}

GraniteCube::~GraniteCube() = default;

int GraniteCube::decodedEdge(qreal size, qreal pixelRatio)
{
    return std::max(1, int(std::lround(pixelRatio * size * 1.6)));
}

QSize GraniteCube::sizeHint() const
{
    const int edge = int(std::ceil(m_size));
    return { edge, edge };
}

QString GraniteCube::keyFor(qreal pixelRatio) const
{
    return m_asset + u'@' + QString::number(decodedEdge(m_size, pixelRatio));
}

void GraniteCube::setAsset(const QString &asset)
{
    if (asset == m_asset)
        return;
    m_asset = asset;
    detach();
    m_image = QImage();
    update();
    load();
}

// Placed or moved: a screen of another pixel ratio needs the texture at another size.
void GraniteCube::ensureLoaded()
{
    if (m_pixelRatio && *m_pixelRatio != devicePixelRatioF()) {
        detach();
        m_image = QImage();
        load();
        return;
    }
    if (!m_waitingKey.isEmpty() || !m_image.isNull() || m_loadedKey == keyFor(devicePixelRatioF()))
        return;
    load();
}

void GraniteCube::load()
{
    m_pixelRatio = devicePixelRatioF();
    const int edge = decodedEdge(m_size, *m_pixelRatio);
    const QString key = keyFor(*m_pixelRatio);
    m_loadedKey = key;
    GraniteTextureCache &cache = GraniteTextureCache::instance();
    if (const std::optional<QImage> cached = cache.take(key)) {
        showPicture(*cached);
        return;
    }
    m_waitingKey = key;
    QPointer<GraniteCube> self(this);
    cache.decode(key, QDir(appDataDir()).filePath(m_asset), edge, [self, key](const QImage &image) {
        // Gone, or moved on to another picture meanwhile: the cache keeps it for later.
        if (!self || self->m_waitingKey != key)
            return;
        self->m_waitingKey.clear();
        self->showPicture(image);
    });
}

void GraniteCube::detach()
{
    m_waitingKey.clear();
}

void GraniteCube::showPicture(const QImage &image)
{
    if (image.cacheKey() == m_image.cacheKey())
        return;
    m_image = image;
    update();
}

void GraniteCube::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ensureLoaded();
}

void GraniteCube::paintEvent(QPaintEvent *)
{
    ensureLoaded();
    const qreal w = m_size;
    const qreal h = m_size;
    const qreal t = 0.16 * h;
    const qreal s = 0.2 * w;
    const QPainterPath front = cubeFacePath({ { 0, t }, { w - s, t }, { w - s, h }, { 0, h } });
    const QPainterPath top = cubeFacePath({ { 0, t }, { s, 0 }, { w, 0 }, { w - s, t } });
    const QPainterPath side = cubeFacePath({ { w - s, t }, { w, 0 }, { w, h - t }, { w - s, h } });
    const QPainterPath outline = roundedCubeOutline(
        { { 0, t }, { s, 0 }, { w, 0 }, { w, h - t }, { w - s, h }, { 0, h } }, 0.1 * w);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.save();
    painter.setClipPath(outline);
    if (m_image.isNull()) {
        painter.fillPath(front, QColor(0x8A, 0x8A, 0x8A));
        painter.fillPath(top, QColor(0xA5, 0xA5, 0xA5));
        painter.fillPath(side, QColor(0x6E, 0x6E, 0x6E));
        painter.restore();
        return;
    }

    // The picture repeats; one picture spans 1.6 cube widths, shifted per face so the faces
    // do not show the same grains.
    const qreal k = w / m_image.width() * 1.6;
    const auto texture = [&](qreal dx, qreal dy) {
        QBrush brush(m_image);
        brush.setTransform(QTransform::fromScale(k, k) * QTransform::fromTranslate(dx, dy));
        return brush;
    };
    const auto face = [&](const QPainterPath &path, const std::function<void()> &fill) {
        painter.save();
        painter.setClipPath(path, Qt::IntersectClip);
        fill();
        painter.restore();
    };
    face(front, [&] { painter.fillPath(front, texture(0, 0)); });
    face(top, [&] {
        painter.fillPath(top, texture(-21, -8));
        painter.fillPath(top, QColor(255, 255, 255, 56));
    });
    face(side, [&] {
        painter.fillPath(side, texture(-43, -17));
        painter.fillPath(side, QColor(0, 0, 0, 82));
    });
    face(top, [&] {
        QLinearGradient light(QPointF(s, 0), QPointF(w - s, t));
        light.setColorAt(0, QColor(255, 255, 255, 70));
        light.setColorAt(1, QColor(255, 255, 255, 0));
        painter.fillPath(top, light);
    });

    const QPen edge(QColor(0, 0, 0, 64), 0.8);
    painter.strokePath(top, edge);
    painter.strokePath(side, edge);
    painter.strokePath(front, edge);
    painter.restore();
    painter.strokePath(outline, edge);
}

} // namespace lapidor
