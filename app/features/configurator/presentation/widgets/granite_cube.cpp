#include "features/configurator/presentation/widgets/granite_cube.h"

#include "core/async/worker.h"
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

#include <algorithm>
#include <cmath>
#include <functional>

namespace lapidor {

namespace {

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
        const QPointF entry
            = lengthPrevious > 0 ? corner + toPrevious * (a / lengthPrevious) : corner;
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

// The cube drawn at that edge (logical pixels) and pixel ratio: three faces cut from the
// texture and shaded, or three flat greys without one. Drawing it takes a few milliseconds, so
// a cube draws it once rather than on every paint. Safe on any thread.
QImage drawCube(const QImage &texture, qreal size, qreal pixelRatio)
{
    const int pixels = int(std::ceil(std::ceil(size) * pixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);

    const qreal w = size;
    const qreal h = size;
    const qreal t = 0.16 * h;
    const qreal s = 0.2 * w;
    const QPainterPath front = cubeFacePath({ { 0, t }, { w - s, t }, { w - s, h }, { 0, h } });
    const QPainterPath top = cubeFacePath({ { 0, t }, { s, 0 }, { w, 0 }, { w - s, t } });
    const QPainterPath side = cubeFacePath({ { w - s, t }, { w, 0 }, { w, h - t }, { w - s, h } });
    const QPainterPath outline = roundedCubeOutline(
        { { 0, t }, { s, 0 }, { w, 0 }, { w, h - t }, { w - s, h }, { 0, h } }, 0.1 * w);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.save();
    painter.setClipPath(outline);
    if (texture.isNull()) {
        painter.fillPath(front, QColor(0x8A, 0x8A, 0x8A));
        painter.fillPath(top, QColor(0xA5, 0xA5, 0xA5));
        painter.fillPath(side, QColor(0x6E, 0x6E, 0x6E));
        painter.restore();
        return image;
    }

    // The picture repeats; one picture spans 1.6 cube widths, shifted per face so the faces
    // do not show the same grains.
    const qreal k = w / texture.width() * 1.6;
    const auto textured = [&](qreal dx, qreal dy) {
        QBrush brush(texture);
        brush.setTransform(QTransform::fromScale(k, k) * QTransform::fromTranslate(dx, dy));
        return brush;
    };
    const auto face = [&](const QPainterPath &path, const std::function<void()> &fill) {
        painter.save();
        painter.setClipPath(path, Qt::IntersectClip);
        fill();
        painter.restore();
    };
    face(front, [&] { painter.fillPath(front, textured(0, 0)); });
    face(top, [&] {
        painter.fillPath(top, textured(-21, -8));
        painter.fillPath(top, QColor(255, 255, 255, 56));
    });
    face(side, [&] {
        painter.fillPath(side, textured(-43, -17));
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
    return image;
}

// The flat greys of a cube of that size and pixel ratio, drawn once for all cubes.
QImage flatGreys(qreal size, qreal pixelRatio)
{
    static QHash<QPair<qreal, qreal>, QImage> drawn;
    QImage &image = drawn[{ size, pixelRatio }];
    if (image.isNull())
        image = drawCube(QImage(), size, pixelRatio);
    return image;
}

// The cubes drawn with their textures, by picture, size and pixel ratio: the least recently
// used first, at most cacheLimit of them, and the drawings under way with the cubes waiting for
// each. Owned by the application object, which waits for the worker threads before it lets it
// go.
class GraniteCubeCache final : public QObject
{
public:
    using Waiter = std::function<void(const QImage &)>;

    using QObject::QObject;

    static GraniteCubeCache &instance()
    {
        static QPointer<GraniteCubeCache> cache;
        if (!cache)
            cache = new GraniteCubeCache(QCoreApplication::instance());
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

    // Decodes the texture and draws the cube with it once for all who wait for it meanwhile.
    void decode(
        const QString &key, const QString &path, qreal size, qreal pixelRatio, Waiter waiter)
    {
        QList<Waiter> &waiting = m_waiting[key];
        waiting.append(std::move(waiter));
        if (waiting.size() > 1)
            return;
        GraniteCubeCache *self = this;
        startOnWorkerPool([self, key, path, size, pixelRatio] {
            const QImage texture
                = decodeGraniteTexture(path, GraniteCube::decodedEdge(size, pixelRatio));
            QImage image = texture.isNull() ? QImage() : drawCube(texture, size, pixelRatio);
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
    return m_asset + u'@' + QString::number(m_size) + u'x' + QString::number(pixelRatio);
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
    const qreal ratio = *m_pixelRatio;
    const QString key = keyFor(ratio);
    m_loadedKey = key;
    GraniteCubeCache &cache = GraniteCubeCache::instance();
    if (const std::optional<QImage> cached = cache.take(key)) {
        showPicture(*cached);
        return;
    }
    m_waitingKey = key;
    QPointer<GraniteCube> self(this);
    cache.decode(
        key, QDir(appDataDir()).filePath(m_asset), m_size, ratio, [self, key](const QImage &image) {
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
    QPainter painter(this);
    painter.drawImage(
        QPointF(0, 0), m_image.isNull() ? flatGreys(m_size, devicePixelRatioF()) : m_image);
}

} // namespace lapidor
