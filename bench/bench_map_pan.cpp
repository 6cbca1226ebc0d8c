// The offline map after a restart: a 1280x800 TileMapView from tileImageLoaderProvider over a
// disk cache that a previous run filled (the tiles of the area and others up to 90 % of the
// cache's 200 MiB), made anew for each run (a new loader on the same folder, nothing in
// memory, the files out of the page cache), then dragged by the mouse: a first pan of three
// tiles, then four more over new ground and back over seen ground. The bare side draws the same
// tiles from plain files on a bare QWidget, with no loader or cache, but with the program's
// threads: read one after another on a thread of their own, decoded on a pool, drawn by the
// UI thread once decoded.
// The drags move 24 px every 8 ms on both sides; a pan ends when a paint has drawn every tile
// of the view. A 1 ms timer on the UI thread records the longest gap between its runs. The
// ratio compares the time from the restart until a paint has drawn every tile of the view
// (the drag under way). The sides alternate, each pair in swapped order; the figures are
// medians of the runs.
// Run: QT_QPA_PLATFORM=offscreen build-rel/bench/lapidor_bench_map_pan [runs] [MiB filled]
#include "bench_baseline.h"
#include "core/state/container.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/network_image.h"
#include "core/widgets/tile_map_view.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QMouseEvent>
#include <QNetworkDiskCache>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

using namespace lapidor;

namespace {

constexpr int viewWidth = 1280;
constexpr int viewHeight = 800;
constexpr int zoom = 14;
constexpr double startLatitude = 53.9023;
constexpr double startLongitude = 27.5619;
// The area written into the cache: this many tiles each way around the first centre's tile.
constexpr int areaReach = 8;
// As tileImageLoaderProvider's.
constexpr qint64 diskCacheBytes = qint64(200) * 1024 * 1024;
constexpr int distinctTiles = 48;
constexpr int stepPixels = 24;
constexpr int stepMs = 8;
constexpr double gapGoalMs = 16.0;
constexpr double ratioGoal = 1.5;
constexpr int settleLimitMs = 30000;
const QString tileBase = QStringLiteral("http://127.0.0.1:9/tiles");

// A tile that looks like a town: blocks, parks, water and roads.
QByteArray townTile(int seed)
{
    QImage image(TileMapView::tileSize, TileMapView::tileSize, QImage::Format_RGB32);
    image.fill(QColor(242, 239, 233));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator random(quint32(seed) * 7919u + 1u);
    const auto at
        = [&random] { return QPointF(random.bounded(-20, 276), random.bounded(-20, 276)); };
    if (seed % 5 == 0) {
        QPainterPath water(at());
        for (int i = 0; i < 4; ++i)
            water.quadTo(at(), at());
        painter.fillPath(water, QColor(170, 211, 223));
    }
    for (int i = 0; i < 36; ++i) {
        const QColor fill = i % 6 == 0 ? QColor(200, 250, 204) : QColor(217, 208, 201);
        painter.save();
        painter.translate(at());
        painter.rotate(random.bounded(90));
        painter.setPen(QPen(QColor(196, 182, 171), 1));
        painter.setBrush(fill);
        painter.drawRect(QRectF(0, 0, random.bounded(8, 40), random.bounded(8, 40)));
        painter.restore();
    }
    for (int i = 0; i < 7; ++i) {
        QPainterPath road(at());
        road.cubicTo(at(), at(), at());
        const double width = random.bounded(3, 11);
        painter.strokePath(
            road, QPen(QColor(200, 190, 180), width + 2, Qt::SolidLine, Qt::RoundCap));
        painter.strokePath(road,
            QPen(i % 3 ? QColor(255, 255, 255) : QColor(247, 250, 190), width, Qt::SolidLine,
                Qt::RoundCap));
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Web Mercator in world pixels at the bench's zoom.
QPointF worldPixel(double latitude, double longitude)
{
    const double size = TileMapView::tileSize * std::ldexp(1.0, zoom);
    const double lat = latitude * std::numbers::pi / 180.0;
    return { (longitude + 180.0) / 360.0 * size,
        (1.0 - std::asinh(std::tan(lat)) / std::numbers::pi) / 2.0 * size };
}

QPoint tileOf(QPointF world)
{
    return { int(std::floor(world.x() / TileMapView::tileSize)),
        int(std::floor(world.y() / TileMapView::tileSize)) };
}

// The tiles a view shows with its top left corner at origin (world pixels), as TileMapView
// lays them out.
QList<QPoint> tilesOnView(QPointF origin)
{
    QList<QPoint> tiles;
    const QPoint first = tileOf(origin);
    const QPoint last = tileOf(origin + QPointF(viewWidth, viewHeight));
    for (int y = first.y(); y <= last.y(); ++y)
        for (int x = first.x(); x <= last.x(); ++x)
            tiles.append({ x, y });
    return tiles;
}

int variantOf(int x, int y)
{
    return int((quint32(x) * 73856093u ^ quint32(y) * 19349663u) % distinctTiles);
}

QString tileUrl(int z, int x, int y)
{
    return QStringLiteral("%1/%2/%3/%4.png").arg(tileBase).arg(z).arg(x).arg(y);
}

// The cache as a previous run leaves it, and the same area's tiles as plain files.
struct Disk
{
    QString cacheDir;
    QString bareDir;
    int cachedTiles = 0;
    qint64 cachedBytes = 0;
};

Disk fillDisk(const QString &root, qint64 fillBytes)
{
    Disk disk;
    disk.cacheDir = QDir(root).filePath(QStringLiteral("tiles"));
    disk.bareDir = QDir(root).filePath(QStringLiteral("bare"));
    std::vector<QByteArray> variants;
    for (int i = 0; i < distinctTiles; ++i)
        variants.push_back(townTile(i));

    QNetworkDiskCache cache;
    cache.setCacheDirectory(disk.cacheDir);
    cache.setMaximumCacheSize(diskCacheBytes);
    const auto put = [&](int z, int x, int y, const QByteArray &bytes) {
        QNetworkCacheMetaData meta;
        meta.setUrl(QUrl(tileUrl(z, x, y)));
        meta.setSaveToDisk(true);
        meta.setRawHeaders(
            { { "content-type", "image/png" }, { "cache-control", "public, max-age=604800" } });
        QIODevice *device = cache.prepare(meta);
        if (!device || device->write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cache entry not written\n");
            std::exit(1);
        }
        cache.insert(device);
        ++disk.cachedTiles;
        disk.cachedBytes += bytes.size();
    };
    // Older tiles elsewhere first: the cache drops the oldest when it overflows.
    const QPoint centre = tileOf(worldPixel(startLatitude, startLongitude));
    const int areaTiles = (2 * areaReach + 1) * (2 * areaReach + 1);
    qint64 areaBytes = 0;
    for (int y = -areaReach; y <= areaReach; ++y)
        for (int x = -areaReach; x <= areaReach; ++x)
            areaBytes += variants[size_t(variantOf(centre.x() + x, centre.y() + y))].size();
    for (int n = 0; disk.cachedBytes + areaBytes < fillBytes; ++n)
        put(16, 20000 + n % 1000, 20000 + n / 1000, variants[size_t(n % distinctTiles)]);
    for (int y = -areaReach; y <= areaReach; ++y) {
        for (int x = -areaReach; x <= areaReach; ++x) {
            const int tx = centre.x() + x, ty = centre.y() + y;
            const QByteArray &bytes = variants[size_t(variantOf(tx, ty))];
            put(zoom, tx, ty, bytes);
            const QString folder = QStringLiteral("%1/%2/%3").arg(disk.bareDir).arg(zoom).arg(tx);
            QDir().mkpath(folder);
            QFile file(QStringLiteral("%1/%2.png").arg(folder).arg(ty));
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
                std::fprintf(stderr, "tile file not written\n");
                std::exit(1);
            }
        }
    }
    std::printf("disk: %d tiles, %.0f MiB in the cache (%d in the area), %d distinct\n",
        disk.cachedTiles, double(disk.cachedBytes) / 1024 / 1024, areaTiles, distinctTiles);
    return disk;
}

// The files out of the page cache, as after a restart of the machine.
void dropFromPageCache(const QString &dir)
{
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray path = QFile::encodeName(it.next());
        const int fd = ::open(path.constData(), O_RDONLY);
        if (fd < 0)
            continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// The pans: steps of the mouse, in pixels, each a drag of its own.
std::vector<std::vector<QPoint>> pans()
{
    const auto pan
        = [](QPoint step, int steps) { return std::vector<QPoint>(size_t(steps), step); };
    return { pan({ stepPixels, 0 }, 32), pan({ 0, stepPixels }, 24), pan({ -stepPixels, 0 }, 48),
        pan({ 0, -stepPixels }, 24), pan({ stepPixels, stepPixels }, 16) };
}

class Side
{
public:
    virtual ~Side() = default;
    virtual QWidget &widget() = 0;
    // Whether a paint that starts now draws every tile of the view.
    virtual bool paintDrawsAll() = 0;
};

class ProgramSide : public Side
{
public:
    explicit ProgramSide(const Disk &disk)
        : m_container(std::vector<Override> {
            mapTileBaseUrlProvider.overrideWithValue(tileBase),
            tileCacheDirProvider.overrideWithValue(disk.cacheDir),
        })
        , m_loader(m_container.read(tileImageLoaderProvider))
        , m_view(m_loader, tileBase)
    {
        m_view.resize(viewWidth, viewHeight);
        m_view.setCentre(startLatitude, startLongitude);
        m_view.setZoom(zoom);
        m_view.setMarkers({ QPointF(startLatitude + 0.002, startLongitude + 0.004),
                              QPointF(startLatitude - 0.003, startLongitude - 0.002) },
            QColor(0x6750A4));
    }

    QWidget &widget() override { return m_view; }

    bool paintDrawsAll() override
    {
        const QPointF origin = worldPixel(m_view.centreLatitude(), m_view.centreLongitude())
            - QPointF(viewWidth / 2.0, viewHeight / 2.0);
        const QList<QPoint> tiles = tilesOnView(origin);
        return std::all_of(tiles.begin(), tiles.end(), [this](QPoint tile) {
            return !m_loader->cached(m_view.tileUrl(zoom, tile.x(), tile.y()), QSize()).isNull();
        });
    }

private:
    ProviderContainer m_container;
    std::shared_ptr<NetworkImageLoader> m_loader;
    TileMapView m_view;
};

// A QWidget that draws the tiles it has and asks for those it lacks when it paints, and drags.
// As the program's loader does, the files are read one after another on a thread of their own
// and decoded on a pool of the machine's size; a decoded tile reaches the widget on the UI thread,
// which paints again.
class BareMap : public QWidget
{
public:
    explicit BareMap(QString dir)
        : m_dir(std::move(dir))
        , m_origin(worldPixel(startLatitude, startLongitude)
              - QPointF(viewWidth / 2.0, viewHeight / 2.0))
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_reader->moveToThread(&m_readerThread);
        QObject::connect(&m_readerThread, &QThread::finished, m_reader, &QObject::deleteLater);
        m_readerThread.start();
    }
    ~BareMap() override
    {
        m_readerThread.quit();
        m_readerThread.wait();
        m_decoders.waitForDone();
    }

    // Whether every tile of the view is there to draw.
    bool hasAll() const
    {
        const QList<QPoint> tiles = tilesOnView(m_origin);
        return std::all_of(tiles.begin(), tiles.end(),
            [this](QPoint tile) { return m_tiles.contains(keyOf(tile)); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(TileMapView::background));
        for (const QPoint tile : tilesOnView(m_origin)) {
            const qint64 key = keyOf(tile);
            const auto found = m_tiles.constFind(key);
            if (found == m_tiles.constEnd()) {
                request(tile);
                continue;
            }
            painter.drawImage(QPointF(tile.x() * double(TileMapView::tileSize) - m_origin.x(),
                                  tile.y() * double(TileMapView::tileSize) - m_origin.y()),
                *found);
        }
    }
    void mousePressEvent(QMouseEvent *event) override { m_from = event->position(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        m_origin += m_from - event->position();
        m_from = event->position();
        update();
    }

private:
    static qint64 keyOf(QPoint tile) { return (qint64(tile.x()) << 32) | quint32(tile.y()); }

    // The file read on the reader's thread, decoded on the pool, the image taken on this one.
    void request(QPoint tile)
    {
        const qint64 key = keyOf(tile);
        if (m_asked.contains(key))
            return;
        m_asked.insert(key);
        const QString path = QStringLiteral("%1/%2/%3/%4.png")
                                 .arg(m_dir)
                                 .arg(zoom)
                                 .arg(tile.x())
                                 .arg(tile.y());
        QMetaObject::invokeMethod(
            m_reader,
            [this, key, path] {
                QFile file(path);
                QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                m_decoders.start([this, key, bytes = std::move(bytes)] {
                    QImage image = QImage::fromData(bytes, "PNG");
                    image.convertTo(QImage::Format_RGB32);
                    QMetaObject::invokeMethod(
                        this,
                        [this, key, image = std::move(image)] {
                            m_tiles.insert(key, image);
                            update();
                        },
                        Qt::QueuedConnection);
                });
            },
            Qt::QueuedConnection);
    }

    QString m_dir;
    QPointF m_origin;
    QPointF m_from;
    QHash<qint64, QImage> m_tiles;
    QSet<qint64> m_asked;
    QObject *m_reader = new QObject; // lives on m_readerThread
    QThread m_readerThread;
    QThreadPool m_decoders;
};

class BareSide : public Side
{
public:
    explicit BareSide(const Disk &disk)
        : m_map(disk.bareDir)
    {
        m_map.resize(viewWidth, viewHeight);
    }
    QWidget &widget() override { return m_map; }
    bool paintDrawsAll() override { return m_map.hasAll(); }

private:
    BareMap m_map;
};

struct Phase
{
    double longestGapMs = 0;
    double elapsedMs = 0;
    // From the start until a paint had drawn every tile of the view for the first time.
    double firstFullMs = 0;
};

struct Session
{
    Phase first; // the view shown and its first pan
    Phase later; // the other pans together
};

// Sees the paints that draw every tile: any, and those that start once the drag is over.
class PaintWatch : public QObject
{
public:
    PaintWatch(Side &side)
        : m_side(side)
    {
        side.widget().installEventFilter(this);
    }
    ~PaintWatch() override { m_side.widget().removeEventFilter(this); }

    bool armed = false;
    bool full = false;
    bool settled = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_side.paintDrawsAll()) {
            full = true;
            settled = settled || armed;
        }
        return false;
    }

private:
    Side &m_side;
};

// Shows the view first when asked, then drags it by steps, and waits until a paint has drawn
// every tile; the gaps of a 1 ms timer meanwhile.
Phase runPan(Side &side, bool show, const std::vector<QPoint> &steps)
{
    QWidget &widget = side.widget();
    PaintWatch watch(side);
    QEventLoop loop;
    QElapsedTimer clock;
    double last = 0;
    double longest = 0;
    double firstFull = -1;
    bool failed = false;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        longest = std::max(longest, now - last);
        last = now;
        // The paint is over by the time the timer runs again.
        if (watch.full && firstFull < 0)
            firstFull = now;
        if (watch.settled)
            loop.quit();
        else if (now > settleLimitMs)
            failed = true, loop.quit();
    });
    QPointF at(widget.width() / 2.0, widget.height() / 2.0);
    size_t next = 0;
    QTimer stepper;
    stepper.setTimerType(Qt::PreciseTimer);
    stepper.setSingleShot(true);
    stepper.setInterval(stepMs);
    QObject::connect(&stepper, &QTimer::timeout, &loop, [&] {
        const QPointF from = at;
        if (next < steps.size()) {
            at -= steps[next++];
            QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton,
                Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&widget, &move);
            stepper.start();
            return;
        }
        QMouseEvent release(QEvent::MouseButtonRelease, from, widget.mapToGlobal(from),
            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&widget, &release);
        watch.armed = true;
        widget.update();
    });

    clock.start();
    tick.start();
    if (show)
        widget.show();
    QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    stepper.start();
    loop.exec();
    if (failed) {
        std::fprintf(stderr, "the view did not draw all its tiles within %d ms\n", settleLimitMs);
        std::exit(2);
    }
    return { longest, double(clock.nsecsElapsed()) / 1e6, firstFull };
}

template <class Make> Session runSession(const Disk &disk, const QString &dir, Make make)
{
    dropFromPageCache(dir);
    QCoreApplication::processEvents();
    auto side = make(disk);
    Session session;
    const std::vector<std::vector<QPoint>> all = pans();
    session.first = runPan(*side, true, all.front());
    for (size_t i = 1; i < all.size(); ++i) {
        const Phase pan = runPan(*side, false, all[i]);
        session.later.longestGapMs = std::max(session.later.longestGapMs, pan.longestGapMs);
        session.later.elapsedMs += pan.elapsedMs;
    }
    side.reset();
    QCoreApplication::processEvents();
    return session;
}

template <class F> double medianOf(const std::vector<Session> &runs, F field)
{
    std::vector<double> values;
    for (const Session &run : runs)
        values.push_back(field(run));
    return benchMedian(values);
}

template <class F> double worstOf(const std::vector<Session> &runs, F field)
{
    double worst = 0;
    for (const Session &run : runs)
        worst = std::max(worst, field(run));
    return worst;
}

double total(const Session &s)
{
    return s.first.elapsedMs + s.later.elapsedMs;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The markers' icon font, from the build's data folder.
    if (qEnvironmentVariableIsEmpty("LAPIDOR_DATA_DIR"))
        qputenv("LAPIDOR_DATA_DIR",
            QFile::encodeName(QDir(QCoreApplication::applicationDirPath())
                                  .filePath(QStringLiteral("../bin/data"))));
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const qint64 fillMiB
        = argc > 2 ? std::max(1, std::atoi(argv[2])) : diskCacheBytes * 9 / 10 / 1024 / 1024;
    ThemeController theme(ThemeMode::Light, [] { return false; });

    QTemporaryDir root;
    const Disk disk = fillDisk(root.path(), fillMiB * 1024 * 1024);
    const auto program = [](const Disk &d) { return std::make_unique<ProgramSide>(d); };
    const auto bare = [](const Disk &d) { return std::make_unique<BareSide>(d); };

    // A warm-up of each, not counted.
    runSession(disk, disk.cacheDir, program);
    runSession(disk, disk.bareDir, bare);

    std::vector<Session> programRuns, bareRuns;
    for (int i = 0; i < runs; ++i) {
        if (i % 2) {
            programRuns.push_back(runSession(disk, disk.cacheDir, program));
            bareRuns.push_back(runSession(disk, disk.bareDir, bare));
        } else {
            bareRuns.push_back(runSession(disk, disk.bareDir, bare));
            programRuns.push_back(runSession(disk, disk.cacheDir, program));
        }
        const Session &p = programRuns.back();
        const Session &b = bareRuns.back();
        std::printf("run %d: program longest gap %.1f ms (first pan), %.1f ms (later), first full "
                    "view %.0f ms, all %.0f ms; bare %.1f ms, %.1f ms, %.0f ms, %.0f ms\n",
            i + 1, p.first.longestGapMs, p.later.longestGapMs, p.first.firstFullMs, total(p),
            b.first.longestGapMs, b.later.longestGapMs, b.first.firstFullMs, total(b));
    }

    const auto firstGap = [](const Session &s) { return s.first.longestGapMs; };
    const auto laterGap = [](const Session &s) { return s.later.longestGapMs; };
    const double programFirst = medianOf(programRuns, firstGap);
    const double programLater = medianOf(programRuns, laterGap);
    const auto firstFull = [](const Session &s) { return s.first.firstFullMs; };
    const double ratio = medianOf(programRuns, firstFull) / medianOf(bareRuns, firstFull);
    std::printf("map %dx%d at zoom %d, %d pans after each restart, %d interleaved runs\n",
        viewWidth, viewHeight, zoom, int(pans().size()), runs);
    std::printf("program: longest UI-thread gap median %.1f ms in the first pan after the restart "
                "(worst %.1f), %.1f ms in the later pans (worst %.1f); first full view %.0f ms, "
                "all pans drawn in %.0f ms\n",
        programFirst, worstOf(programRuns, firstGap), programLater, worstOf(programRuns, laterGap),
        medianOf(programRuns, firstFull), medianOf(programRuns, total));
    std::printf("bare tiles from files: longest gap median %.1f ms (first pan), %.1f ms (later); "
                "first full view %.0f ms, all pans drawn in %.0f ms\n",
        medianOf(bareRuns, firstGap), medianOf(bareRuns, laterGap), medianOf(bareRuns, firstFull),
        medianOf(bareRuns, total));
    const bool ratioMet = ratio <= ratioGoal;
    const bool gapMet = std::max(programFirst, programLater) <= gapGoalMs;
    std::printf("ratio (restart until a paint has drawn the whole view, program median / bare "
                "median): %.2f (goal: at most %.1f, %s)\n",
        ratio, ratioGoal, ratioMet ? "met" : "not met");
    std::printf("goal: longest UI-thread gap at most %.0f ms in the first and in the later pans, "
                "medians of the runs (%s)\n",
        gapGoalMs, gapMet ? "met" : "not met");
    return ratioMet && gapMet ? 0 : 1;
}
