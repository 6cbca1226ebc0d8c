/*
 * Tests the map view and the offline map page against a fake tile server and a temporary disk
 * cache. The server paints every tile in a colour worked out from its zoom, column and row, so a
 * grabbed picture tells which tile was drawn and where. The expected places come from a second
 * copy of the projection kept in this code, not from the view. Each test starts with a new server,
 * cache folder and clock; its containers point the tile address and cache folder at them. Tests
 * about offline use first fill the cache through one container, stop the server, and then show the
 * map again through a second container on the same folder.
 */
#include "core/config/build_config.h"
#include "core/providers/locale_provider.h"
#include "core/state/container.h"
#include "core/theme/kit_colors.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/network_image.h"
#include "core/widgets/page_header.h"
#include "core/widgets/tile_map_view.h"
#include "features/site_visits/presentation/offline_map_screen.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/widget_helpers.h"

#include <QApplication>
#include <QBuffer>
#include <QDirIterator>
#include <QLabel>
#include <QNetworkDiskCache>
#include <QRegularExpression>
#include <QScreen>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <numbers>
#include <thread>

// QtTest carries the columns of a data-driven test as QVariant, so the types used in addColumn and
// QFETCH have to be known to Qt's meta-type system.
Q_DECLARE_METATYPE(lapidor::MapPoint)
Q_DECLARE_METATYPE(std::optional<lapidor::MapCentre>)

using namespace lapidor;
using namespace lapidor::test;

namespace tst_tile_map_view {

namespace {

// The three captures are zoom, column and row, in that order. The pattern is not anchored, so a
// test that cares about the whole path also compares the match's length with it.
const QRegularExpression tilePath(QStringLiteral(R"(/tiles/(\d+)/(\d+)/(\d+)\.png)"));
// Its red and blue of 255 are out of reach for tileColour, whose red stays below 200 and whose
// blue is 200 plus the zoom, such as 214 at zoom 14.
const QColor markerColour(255, 0, 255);

// A colour of its own for each tile, never the map's grey nor the marker's.
QColor tileColour(int z, int x, int y)
{
    // For example tile 14/9446/5268 gets red 349502 % 200 = 102, green 310812 % 200 = 12 and blue
    // 214. 37 and 59 share no factor with 200, so a colour comes back only after 200 columns or
    // rows, far more than a test view spans. The numbers must not be negative, or QColor would be
    // invalid.
    return QColor((x * 37) % 200, (y * 59) % 200, 200 + z);
}

QByteArray tilePng(int z, int x, int y)
{
    // Format_RGB32 has no alpha and PNG is lossless, so the drawn pixels can be compared for exact
    // equality with tileColour.
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(tileColour(z, x, y));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Web Mercator, written out here again to check the view against it.
QPointF worldPixel(double latitude, double longitude, int zoom)
{
    // The world is one square of 256 pixels at zoom 0 and doubles per zoom level: 4194304 pixels
    // wide at zoom 14. Latitude 0, longitude 0 falls at its middle, (2097152, 2097152), and y
    // grows southwards.
    const double size = 256.0 * std::pow(2.0, zoom);
    const double lat = latitude * std::numbers::pi / 180.0;
    return { (longitude + 180.0) / 360.0 * size,
        (1.0 - std::asinh(std::tan(lat)) / std::numbers::pi) / 2.0 * size };
}

MapPoint point(std::optional<double> latitude, std::optional<double> longitude)
{
    return MapPoint { latitude, longitude };
}

// The file of the cache folder that holds the address, or an empty string.
QString cacheFileOf(const QString &dir, const QString &url)
{
    // A cache object of its own opens the folder, just to read the address stored in each file's
    // metadata. File names are not derived from the address here, so each data file is tried in
    // turn.
    QNetworkDiskCache cache;
    cache.setCacheDirectory(dir);
    QDirIterator it(dir, { QStringLiteral("*.d") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (cache.fileMetaData(file).url() == QUrl(url))
            return file;
    }
    return QString();
}

// A cache file turned into a pipe: whoever reads it waits until release() hands over the
// file's bytes. Held at most for the hang limit, so that a read on the test's own thread ends.
class HeldFile
{
public:
    // Keeps the file's bytes in memory, deletes the file and makes a named pipe under the same
    // path. If a step fails, no thread is started and ready() stays false, which the test has to
    // check before it relies on the hold.
    explicit HeldFile(QString path)
        : m_path(std::move(path))
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        m_bytes = file.readAll();
        file.close();
        if (!QFile::remove(m_path) || ::mkfifo(QFile::encodeName(m_path).constData(), 0600) != 0)
            return;
        // The feeder goes through three stages: it blocks in open until there is a reader, then
        // waits for a permit from release(), then writes all the bytes and closes, which gives the
        // reader its end of file. After this point m_path and m_bytes are only read, so they need
        // no lock.
        m_feeder = std::thread([this] {
            // A reader gone early makes the write fail rather than end the program.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            // Waits here until a reader opens the other end.
            const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY);
            m_opened = true;
            // When the time runs out the feeder notes it and still writes. A reader that blocks
            // the test's thread therefore gets its data in the end, and the test can go on to
            // report the failure instead of hanging.
            if (!m_release.tryAcquire(1, hangLimitMs))
                m_gaveUp = true;
            if (fd >= 0) {
                // m_written turns true only if the whole content went through. An early reader
                // exit or a failed write leaves it false.
                if (!m_abandoned)
                    m_written = ::write(fd, m_bytes.constData(), size_t(m_bytes.size()))
                        == m_bytes.size();
                ::close(fd);
            }
        });
    }

    // The thread must be joined here, since destroying a joinable std::thread ends the program. A
    // permit left over from an earlier release() does no harm, because the feeder takes just one.
    ~HeldFile()
    {
        if (!m_feeder.joinable())
            return;
        if (!m_opened) {
            // Nobody read it: the feeder's open ends with this reader.
            m_abandoned = true;
            // O_NONBLOCK lets this open return at once even if the feeder has not reached its own
            // open yet. The descriptor is closed only after the join; closed sooner, a late feeder
            // could find no reader and block for good.
            const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK);
            m_release.release();
            m_feeder.join();
            ::close(fd);
            return;
        }
        m_release.release();
        m_feeder.join();
    }

    // True once the pipe stands in for the file and the feeder runs.
    bool ready() const { return m_feeder.joinable(); }
    // Someone reads the file.
    bool opened() const { return m_opened; }
    // It was read all the while held: the reader did not wait on the test's thread.
    bool gaveUp() const { return m_gaveUp; }
    bool written() const { return m_written; }
    void release() { m_release.release(); }

private:
    QString m_path;
    QByteArray m_bytes;
    QSemaphore m_release;
    std::atomic_bool m_opened { false };
    std::atomic_bool m_gaveUp { false };
    std::atomic_bool m_abandoned { false };
    std::atomic_bool m_written { false };
    std::thread m_feeder;
};

} // namespace

// QtTest calls the private slots as tests, with init() before and cleanup() after each one, and
// again for each row where a slot of the same name ending in _data supplies rows. The helpers
// above the slots are plain private methods, so they are not run as tests.
class TestTileMapView : public QObject
{
    Q_OBJECT

    std::unique_ptr<ThemeController> m_theme;
    std::unique_ptr<FakeBackend> m_server;
    std::unique_ptr<QTemporaryDir> m_cache;
    std::shared_ptr<FakeClock> m_clock;

    // The cached tiles are looked up by full address, so this has to give the same text after
    // stopListening() as before. The tests that read from disk depend on that.
    QString tileBase() const { return m_server->origin() + QStringLiteral("/tiles"); }

    // Each call builds a separate container, and so a new loader with nothing in memory, while the
    // cache folder, server address and clock stay those of the current test. Two containers in one
    // test thus share tiles through the disk alone.
    std::unique_ptr<ProviderContainer> container(QLocale locale = QLocale(QLocale::Russian))
    {
        return std::make_unique<ProviderContainer>(std::vector<Override> {
            mapTileBaseUrlProvider.overrideWithValue(tileBase()),
            tileCacheDirProvider.overrideWithValue(m_cache->path()),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
            localeProvider.overrideWith(
                [locale] { return std::make_shared<LocaleNotifier>(locale); }),
        });
    }

    // Answers any tile address with the picture for its captured numbers. The max-age of one day
    // lets the disk cache keep a tile and use it without asking again. With a gate, replies are
    // held until the test opens it; without one they go out at once.
    void serveTiles(std::shared_ptr<FakeGate> gate = nullptr)
    {
        m_server->on(QStringLiteral("GET"), tilePath, [gate](const RecordedRequest &request) {
            const QStringList zxy = request.captures;
            FakeReply reply = FakeReply::text(
                tilePng(zxy.value(0).toInt(), zxy.value(1).toInt(), zxy.value(2).toInt()), 200,
                "image/png")
                                  .withHeader("cache-control", "public, max-age=86400");
            return gate ? reply.heldBy(gate) : reply;
        });
    }

    // The tiles a view of that size shows around the centre, as "z/x/y".
    static QSet<QString> tilesOnView(QSize size, double latitude, double longitude, int zoom)
    {
        // The centre's world pixel minus half the view gives the world pixel at the view's top
        // left corner. A 500 by 330 view around 53.9023, 27.5619 at zoom 14 covers columns 9445 to
        // 9447 and rows 5267 to 5268, so 6 tiles. Numbers are neither wrapped nor clamped, so the
        // centre must stay clear of the date line and the poles.
        const QPointF origin = worldPixel(latitude, longitude, zoom)
            - QPointF(size.width() / 2.0, size.height() / 2.0);
        QSet<QString> tiles;
        for (int ty = int(std::floor(origin.y() / 256));
             ty <= int(std::floor((origin.y() + size.height()) / 256)); ++ty)
            for (int tx = int(std::floor(origin.x() / 256));
                 tx <= int(std::floor((origin.x() + size.width()) / 256)); ++tx)
                tiles.insert(QStringLiteral("%1/%2/%3").arg(zoom).arg(tx).arg(ty));
        return tiles;
    }

    // The tile colour expected at a pixel of the view.
    static QColor expectedAt(QPoint pixel, QSize size, double latitude, double longitude, int zoom)
    {
        // The added half pixel samples the middle of the pixel, so one that straddles a tile
        // border is given to the tile covering its centre.
        const QPointF world = worldPixel(latitude, longitude, zoom)
            - QPointF(size.width() / 2.0, size.height() / 2.0) + QPointF(pixel) + QPointF(0.5, 0.5);
        return tileColour(zoom, int(std::floor(world.x() / 256)), int(std::floor(world.y() / 256)));
    }

    // The tiles land where the projection puts them, and every tile on view has been drawn:
    // some pixel of its visible part (a marker may cover others) has the tile's colour.
    static bool showsTiles(QWidget &view, double latitude, double longitude, int zoom)
    {
        // grab() makes the widget paint itself anew, so this shows what the view would draw now,
        // whether or not it has asked for a repaint. The picture is in device pixels, hence the
        // scaling by its ratio in colourAt.
        const QImage shot = view.grab().toImage();
        const QSize size = view.size();
        const auto colourAt
            = [&shot](QPoint pixel) { return shot.pixelColor(pixel * shot.devicePixelRatio()); };
        // These five pixels must match exactly, which catches tiles that are drawn but shifted. A
        // marker must not cover any of them, or the check can never pass.
        for (const QPoint pixel : { QPoint(2, 2), QPoint(size.width() - 3, 2),
                 QPoint(2, size.height() - 3), QPoint(size.width() - 3, size.height() - 3),
                 QPoint(size.width() / 3, size.height() / 4) }) {
            if (colourAt(pixel) != expectedAt(pixel, size, latitude, longitude, zoom))
                return false;
        }
        const QPointF origin = worldPixel(latitude, longitude, zoom)
            - QPointF(size.width() / 2.0, size.height() / 2.0);
        const QRect viewRect(QPoint(0, 0), size);
        for (int ty = int(std::floor(origin.y() / 256));
             ty <= int(std::floor((origin.y() + size.height()) / 256)); ++ty) {
            for (int tx = int(std::floor(origin.x() / 256));
                 tx <= int(std::floor((origin.x() + size.width()) / 256)); ++tx) {
                // Two pixels in from the tile's edges, clear of rounding at its border.
                const QRect part = QRect(int(std::ceil(tx * 256 - origin.x())) + 2,
                    int(std::ceil(ty * 256 - origin.y())) + 2, 252, 252)
                                       .intersected(viewRect);
                // A tile that shows no more than a thin strip at the view's edge has nothing left
                // after the inset and is not checked.
                if (part.width() < 1 || part.height() < 1)
                    continue;
                const QColor colour = tileColour(zoom, tx, ty);
                const QPoint samples[] = { part.topLeft(), part.topRight(), part.bottomLeft(),
                    part.bottomRight(), part.center() };
                // One match among the five samples is enough, so a marker over some of them does
                // not make a drawn tile count as missing.
                if (std::none_of(std::begin(samples), std::end(samples),
                        [&](QPoint pixel) { return colourAt(pixel) == colour; }))
                    return false;
            }
        }
        return true;
    }

private Q_SLOTS:
    // A new cache folder for each test keeps tiles seen in one test from counting as seen in the
    // next.
    void init()
    {
        m_theme = std::make_unique<ThemeController>(ThemeMode::Light);
        m_server = std::make_unique<FakeBackend>();
        m_cache = std::make_unique<QTemporaryDir>();
        m_clock = std::make_shared<FakeClock>();
    }

    void cleanup()
    {
        m_server.reset();
        m_cache.reset();
        m_theme.reset();
    }

    void tilesComeFromTheServerAndLandWhereTheProjectionPutsThem()
    {
        serveTiles();
        auto c = container();
        TileMapView view(c->read(tileImageLoaderProvider), tileBase());
        view.resize(500, 330);
        const double latitude = 53.9023, longitude = 27.5619;
        view.setCentre(latitude, longitude);
        view.setZoom(14);
        // The point holds latitude in x and longitude in y. It lands near (344, 112) in this view,
        // away from the five pixels that showsTiles compares exactly.
        view.setMarkers({ QPointF(53.9050, 27.5700) }, markerColour);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(waitUntil([&] { return showsTiles(view, latitude, longitude, 14); }));

        QSet<QString> asked;
        for (const RecordedRequest &request : m_server->requests()) {
            const QRegularExpressionMatch match = tilePath.match(request.path);
            QVERIFY2(match.hasMatch() && match.capturedLength() == request.path.size(),
                qPrintable(request.path));
            asked.insert(QStringLiteral("%1/%2/%3")
                             .arg(match.captured(1), match.captured(2), match.captured(3)));
            const QByteArray agent = request.header("user-agent");
            QVERIFY2(agent.contains("TileMapView") && agent.contains(buildconfig::packageId),
                agent.constData());
            QVERIFY(!request.hasHeader("authorization"));
        }
        // Each tile on the view once, and nothing else.
        QCOMPARE(asked, tilesOnView(view.size(), latitude, longitude, 14));
        // The set above drops repeats, so equal counts prove that no tile was requested twice.
        QCOMPARE(m_server->requestCount(), asked.size());

        // The marker is centred on its point.
        const QPointF at = QPointF(view.size().width() / 2.0, view.size().height() / 2.0)
            + worldPixel(53.9050, 27.5700, 14) - worldPixel(latitude, longitude, 14);
        QVERIFY((view.pointAt(53.9050, 27.5700) - at).manhattanLength() < 0.01);
        const QImage shot = view.grab().toImage();
        QCOMPARE(
            shot.pixelColor((at.toPoint() + QPoint(0, 4)) * shot.devicePixelRatio()), markerColour);
    }

    // The disk cache is read off the UI thread: while one tile's file is held, the view goes on
    // drawing the tiles read before it, and its place shows the background until the file comes.
    void aTileStillBeingReadShowsTheBackground()
    {
        serveTiles();
        const QSize size(800, 600);
        const double latitude = 53.9023, longitude = 27.5619;
        const auto showMap = [&](ProviderContainer &c) {
            auto view = std::make_unique<TileMapView>(c.read(tileImageLoaderProvider), tileBase());
            view->resize(size);
            view->setCentre(latitude, longitude);
            view->show();
            return view;
        };
        {
            auto c = container();
            auto view = showMap(*c);
            QVERIFY(waitUntil([&] { return showsTiles(*view, latitude, longitude, 14); }));
        }
        // From here a tile can come only from the disk cache. The first container and view are
        // already gone, so nothing held in their memory can help either.
        m_server->stopListening();
        m_server->clearRequests();
        const QPointF centre = worldPixel(latitude, longitude, 14);
        // The tile under the centre, 14/9446/5268, is the one held back, so the middle pixel of
        // the view tells whether it has arrived.
        const int heldX = int(std::floor(centre.x() / 256)),
                  heldY = int(std::floor(centre.y() / 256));
        const QString file = cacheFileOf(m_cache->path(),
            QStringLiteral("%1/14/%2/%3.png").arg(tileBase()).arg(heldX).arg(heldY));
        QVERIFY(!file.isEmpty());
        std::unique_ptr<ProviderContainer> c;
        std::unique_ptr<TileMapView> view;
        // Goes first, so that a read still held ends before the loader does.
        HeldFile held(file);
        QVERIFY(held.ready());

        c = container();
        view = showMap(*c);
        // If the view read the file on this thread, the thread would be stuck in that read until
        // the feeder gave up. By the time opened() could be seen here, gaveUp() would be true as
        // well, which the next check catches.
        QVERIFY(waitUntil([&] { return held.opened(); }));
        QVERIFY2(!held.gaveUp(), "the tile was read on the UI thread");
        // The top left corner's tile, more than a tile away from the centre, is asked for first.
        const QPoint middle(size.width() / 2, size.height() / 2);
        const QPoint corner(2, 2);
        // What is on screen: a tile that comes repaints its own place.
        const auto colourAt = [&view](QPoint pixel) {
            // The screen is captured instead of calling grab(), because grab() would repaint the
            // whole view and hide a missing repaint request for a tile that has just come.
            const QImage shot = view->screen()->grabWindow(view->winId()).toImage();
            return shot.pixelColor(pixel * shot.devicePixelRatio());
        };
        // The corner is awaited first. Once it has its tile, the background in the middle means
        // that this one tile is missing, not that the view has yet to draw anything.
        QVERIFY(waitUntil(
            [&] { return colourAt(corner) == expectedAt(corner, size, latitude, longitude, 14); }));
        QCOMPARE(colourAt(middle), QColor::fromRgba(TileMapView::background));

        held.release();
        QVERIFY(waitUntil([&] { return colourAt(middle) == tileColour(14, heldX, heldY); }));
        QVERIFY(showsTiles(*view, latitude, longitude, 14));
        // Together these show where the held tile came from: the pipe delivered all its bytes and
        // the server saw no request.
        QVERIFY(held.written());
        QCOMPARE(m_server->requestCount(), 0);
    }

    void twoRequestsAtMostAreOnTheWire()
    {
        auto gate = std::make_shared<FakeGate>();
        serveTiles(gate);
        auto c = container();
        TileMapView view(c->read(tileImageLoaderProvider), tileBase());
        view.resize(600, 400);
        view.setCentre(48.85, 2.35);
        view.show();
        QVERIFY(waitUntil([&] { return gate->waiting() == 2; }));
        // More tiles wait, yet none is sent while two are held.
        QVERIFY(!m_server->waitForRequests(3, 300));
        QCOMPARE(gate->waiting(), 2);
        gate->open();
        const int tiles = int(tilesOnView(view.size(), 48.85, 2.35, 14).size());
        // The view covers 4 columns by 2 rows, 8 tiles, so there really were tiles queued behind
        // the two that were held.
        QVERIFY(tiles > 6);
        QVERIFY(waitUntil([&] { return showsTiles(view, 48.85, 2.35, 14); }));
        QCOMPARE(m_server->requestCount(), tiles);
    }

    void seenTilesStayOfflineAndUnseenOnesShowTheChipOnce()
    {
        serveTiles();
        const QList<MapPoint> points { point(53.9023, 27.5619) };
        {
            // The first screen only fills the cache. The block ends its life, and that of its
            // container, before the server stops.
            auto c = container();
            OfflineMapScreen screen(*c, points);
            screen.resize(480, 420);
            screen.show();
            QVERIFY(waitUntil([&] { return showsTiles(*screen.map(), 53.9023, 27.5619, 14); }));
        }
        m_server->stopListening();
        m_server->clearRequests();

        // A new loader on the same cache folder: the tiles come from disk, not from the server.
        auto c = container();
        OfflineMapScreen screen(*c, points);
        screen.resize(480, 420);
        screen.show();
        TileMapView *map = screen.map();
        QVERIFY(waitUntil([&] { return showsTiles(*map, 53.9023, 27.5619, 14); }));
        QVERIFY(!screen.tilesUnavailable());
        auto *hint = screen.findChild<QWidget *>(QStringLiteral("offline-map-hint"));
        QVERIFY(hint);
        QVERIFY(!hint->isVisible());

        QSignalSpy failed(map, &TileMapView::tileFailed);
        // A place the first screen never showed, so none of its tiles are in the cache and the
        // stopped server cannot supply them.
        map->setCentre(10.0, 100.0);
        QVERIFY(waitUntil([&] { return hint->isVisible(); }));
        QVERIFY(screen.tilesUnavailable());
        // Each unseen tile fails, the chip is one and stays when a seen area comes back.
        QVERIFY(waitUntil([&] {
            return failed.count() >= int(tilesOnView(map->size(), 10.0, 100.0, 14).size());
        }));
        // Counted only after every tile on view has failed, when a chip per failure would have
        // shown up.
        QCOMPARE(screen.findChildren<QWidget *>(QStringLiteral("offline-map-hint")).size(), 1);
        map->setCentre(53.9023, 27.5619);
        QVERIFY(waitUntil([&] { return showsTiles(*map, 53.9023, 27.5619, 14); }));
        QVERIFY(hint->isVisible());
        QCOMPARE(m_server->requestCount(), 0);
    }

    void aTileThatIsNoImageFails_data()
    {
        QTest::addColumn<FakeReply>("reply");
        // This reply has a good status and an image type, so only decoding the body can reveal
        // that it is no picture. The other two rows fail by their status or by leading away from
        // the tile server.
        QTest::newRow("text body") << FakeReply::text("not a picture", 200, "image/png");
        QTest::newRow("not found") << FakeReply::empty(404);
        QTest::newRow("redirect elsewhere")
            << FakeReply::empty(302).withHeader("location", "http://127.0.0.1:9/tile.png");
    }

    void aTileThatIsNoImageFails()
    {
        QFETCH(FakeReply, reply);
        m_server->on(QStringLiteral("GET"), tilePath, reply);
        auto c = container();
        TileMapView view(c->read(tileImageLoaderProvider), tileBase());
        view.resize(200, 200);
        QSignalSpy failed(&view, &TileMapView::tileFailed);
        view.show();
        // The view was given no centre or zoom, so this relies on its starting at 0, 0 and zoom
        // 14. That point is the corner shared by four tiles, columns and rows 8191 and 8192, so 4
        // failures are expected.
        const int tiles = int(tilesOnView(view.size(), 0, 0, 14).size());
        QTRY_COMPARE(failed.count(), tiles);
        // A failed tile is not asked again.
        view.update();
        QVERIFY(!m_server->waitForRequests(tiles + 1, 200));
        const QImage shot = view.grab().toImage();
        QCOMPARE(shot.pixelColor(QPoint(100, 100) * shot.devicePixelRatio()),
            QColor::fromRgba(TileMapView::background));
    }

    void tileAddressesStayInRange()
    {
        // No loader is needed, as the view is never shown and only builds addresses. The base ends
        // in a slash here, and the address must not get a second one.
        TileMapView view(nullptr, QStringLiteral("https://tiles.example/"));
        QCOMPARE(view.tileUrl(3, 7, 0), QStringLiteral("https://tiles.example/3/7/0.png"));
        // At zoom z columns and rows run from 0 to 2^z - 1: 262143 is the last at zoom 18, and 7
        // the last at zoom 3, so column 8 below gives an empty address. Zooms 2 and 19 are refused
        // even for tile 0/0.
        QCOMPARE(view.tileUrl(18, 262143, 262143),
            QStringLiteral("https://tiles.example/18/262143/262143.png"));
        QVERIFY(view.tileUrl(3, 8, 0).isEmpty());
        QVERIFY(view.tileUrl(3, 0, -1).isEmpty());
        QVERIFY(view.tileUrl(2, 0, 0).isEmpty());
        QVERIFY(view.tileUrl(19, 0, 0).isEmpty());
    }

    void keysPanAndZoomWithinLimits()
    {
        serveTiles();
        auto c = container();
        TileMapView view(c->read(tileImageLoaderProvider), tileBase());
        view.resize(300, 200);
        // One thousandth of a degree short of the date line, which is about 12 pixels at zoom 14,
        // so a single key press is enough to cross it.
        view.setCentre(0, 179.999);
        view.show();
        QTest::keyClick(&view, Qt::Key_Right);
        // Across the date line the longitude wraps.
        QVERIFY(view.centreLongitude() < -179.0);
        QTest::keyClick(&view, Qt::Key_Left);
        QVERIFY(view.centreLongitude() > 179.0);
        // More presses than there are levels, so the extra ones check that the zoom stays at its
        // limit.
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(&view, Qt::Key_Plus);
        QCOMPARE(view.zoom(), TileMapView::maxZoom);
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(&view, Qt::Key_Minus);
        QCOMPARE(view.zoom(), TileMapView::minZoom);
        // The latitude stops at the projection's edge.
        for (int i = 0; i < 200; ++i)
            QTest::keyClick(&view, Qt::Key_Up);
        QVERIFY(view.centreLatitude() < 85.06);
        QVERIFY(view.centreLatitude() > 80.0);
    }

    // The kit's ring would be cut off at the page's edge: the map draws its own inside it, for
    // keyboard focus only.
    void keyboardFocusShowsARingInsideTheEdge()
    {
        auto c = container();
        // Declared after the container, so the window and the map inside it are destroyed before
        // the container that supplied the loader.
        QWidget window;
        auto *before = new QPushButton(QStringLiteral("Назад"), &window);
        auto *view = new TileMapView(c->read(tileImageLoaderProvider), tileBase(), &window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(view);
        window.resize(300, 260);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QColor ring = kit::colors().secondary; // the kit's ring
        const auto edge = [view] {
            const QImage shot = view->grab().toImage();
            return shot.pixelColor(QPoint(1, view->height() / 2) * shot.devicePixelRatio());
        };

        // Focus starts on the button so that Tab moves it to the map with a keyboard reason, which
        // is what makes the ring appear.
        before->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(view->hasFocus());
        QCOMPARE(edge().rgb(), ring.rgb());

        before->setFocus(Qt::MouseFocusReason);
        QVERIFY(edge().rgb() != ring.rgb());
        // The map has focus again, yet by mouse. This shows that the ring depends on how focus
        // came and not just on having it.
        view->setFocus(Qt::MouseFocusReason);
        QVERIFY(view->hasFocus());
        QVERIFY(edge().rgb() != ring.rgb());
    }

    void mouseZoomKeepsThePlaceUnderThePointer()
    {
        m_server->stopListening();
        auto c = container();
        TileMapView view(c->read(tileImageLoaderProvider), tileBase());
        view.resize(400, 300);
        view.setCentre(53.9, 27.5);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QPoint at(300, 80);
        const double size = 256.0 * std::pow(2.0, 14);
        // The pointer is 100 pixels right of and 70 above the view's middle at (200, 150). The
        // next lines turn that world pixel back into degrees with the inverse of worldPixel, so
        // the same place can be followed through each zoom.
        const QPointF world = worldPixel(53.9, 27.5, 14) + QPointF(at) - QPointF(200, 150);
        const double longitude = world.x() / size * 360.0 - 180.0;
        const double latitude
            = std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * world.y() / size))) * 180.0
            / std::numbers::pi;

        QTest::mouseDClick(&view, Qt::LeftButton, {}, at);
        QCOMPARE(view.zoom(), 15);
        QVERIFY((view.pointAt(latitude, longitude) - QPointF(at)).manhattanLength() < 0.5);

        // Half a wheel step does nothing yet; the second half zooms out.
        for (int i = 0; i < 2; ++i) {
            // A full wheel notch is 120 units, so each event of -60 is half a notch. The view has
            // to add them up: zoom 15 after the first, 14 after the second.
            QWheelEvent wheel(QPointF(at), view.mapToGlobal(QPointF(at)), {}, QPoint(0, -60),
                Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&view, &wheel);
            QCOMPARE(view.zoom(), i == 0 ? 15 : 14);
        }
        QVERIFY((view.pointAt(latitude, longitude) - QPointF(at)).manhattanLength() < 0.5);

        // A drag takes the place along.
        QTest::mousePress(&view, Qt::LeftButton, {}, at);
        QTest::mouseMove(&view, at + QPoint(-100, 50));
        QTest::mouseRelease(&view, Qt::LeftButton, {}, at + QPoint(-100, 50));
        // The place that was at (300, 80) must now be at (200, 130).
        QVERIFY(
            (view.pointAt(latitude, longitude) - QPointF(at + QPoint(-100, 50))).manhattanLength()
            < 0.5);
    }

    // The opensAt column holds latitude in x and longitude in y.
    void screenDrawsOnlyUsablePoints_data()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::addColumn<QList<MapPoint>>("points");
        QTest::addColumn<std::optional<MapCentre>>("centre");
        QTest::addColumn<int>("markers");
        QTest::addColumn<QPointF>("opensAt");
        // Each point breaks one rule: a missing value, a latitude beyond 90, a longitude beyond
        // -180, or a NaN on either side. The given centre must not bring up a map when there is
        // nothing to draw. opensAt stays unused here, because the test returns before reading it.
        QTest::newRow("none usable, even with a centre")
            << QList<MapPoint> { point(std::nullopt, 27.5), point(91, 27.5), point(53.9, -181),
                   point(nan, 27.5), point(53.9, nan), point(53.9, std::nullopt) }
            << std::optional<MapCentre>(MapCentre { 10, 10 }) << 0 << QPointF();
        QTest::newRow("the first usable point")
            << QList<MapPoint> { point(91, 27.5), point(-90, 180), point(53.9, 27.5) }
            << std::optional<MapCentre>() << 2 << QPointF(-85.05112878, 180 - 360);
        QTest::newRow("a given centre far from the points")
            << QList<MapPoint> { point(53.9, 27.5) }
            << std::optional<MapCentre>(MapCentre { -33.9, 151.2 }) << 1 << QPointF(-33.9, 151.2);
    }

    void screenDrawsOnlyUsablePoints()
    {
        QFETCH(QList<MapPoint>, points);
        QFETCH(std::optional<MapCentre>, centre);
        QFETCH(int, markers);
        QFETCH(QPointF, opensAt);
        QCOMPARE(drawableMapPoints(points).size(), markers);
        // Nothing listens: the page must not need the server to be built.
        m_server->stopListening();
        auto c = container();
        OfflineMapScreen screen(*c, points, centre);
        auto *empty = screen.findChild<QLabel *>(QStringLiteral("offline-map-empty"));
        // Without a usable point the page has a message in place of the map, and without map data
        // it shows no attribution either.
        if (markers == 0) {
            QVERIFY(!screen.map());
            QVERIFY(empty);
            QCOMPARE(empty->text(), QStringLiteral("Нет точек с координатами"));
            QVERIFY(!screen.findChild<QWidget *>(QStringLiteral("offline-map-attribution")));
            return;
        }
        QVERIFY(!empty);
        QVERIFY(screen.map());
        QCOMPARE(screen.map()->zoom(), 14);
        QCOMPARE(screen.map()->centreLatitude(), opensAt.x());
        QCOMPARE(screen.map()->centreLongitude(), opensAt.y());
        auto *attribution = screen.findChild<QWidget *>(QStringLiteral("offline-map-attribution"));
        QVERIFY(attribution);
        QCOMPARE(attribution->accessibleName(), QStringLiteral("© OpenStreetMap contributors"));
    }

    // The routes screen opens the page through the application's entry.
    void theEntryOpensTheMapPage()
    {
        const std::shared_ptr<const FeatureEntries> entries = defaultFeatureEntries();
        QVERIFY(entries->offlineMapScreen);
        m_server->stopListening();
        auto c = container();
        // The page is owned here and declared after the container, so it is destroyed first.
        std::unique_ptr<QWidget> page(
            entries->offlineMapScreen(*c, { point(53.9, 27.5) }, MapCentre { 52.1, 23.7 }));
        auto *screen = qobject_cast<OfflineMapScreen *>(page.get());
        QVERIFY(screen);
        QCOMPARE(screen->map()->centreLatitude(), 52.1);
        QCOMPARE(screen->map()->centreLongitude(), 23.7);
        screen->show();
        // The page is a window of its own in this test, and the back button is expected to hide
        // it.
        screen->findChild<PageHeader *>()->backButton()->click();
        QVERIFY(screen->isHidden());
    }

    void screenSpeaksThreeLanguages_data()
    {
        QTest::addColumn<QLocale>("locale");
        // The order matters to the test: the title, which is also the map's accessible name, then
        // the message for no points, then the offline hint.
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("ru") << QLocale(QLocale::Russian)
                            << QStringList { "Карта (OSM)", "Нет точек с координатами",
                                   "Офлайн-режим" };
        QTest::newRow("nl") << QLocale(QLocale::Dutch)
                            << QStringList { "Kaart (OSM)", "Geen punten met coördinaten",
                                   "Offlinemodus" };
        QTest::newRow("en") << QLocale(QLocale::English)
                            << QStringList { "Map (OSM)", "No points with coordinates",
                                   "Offline mode" };
    }

    void screenSpeaksThreeLanguages()
    {
        QFETCH(QLocale, locale);
        QFETCH(QStringList, texts);
        // Every tile is answered with 404, so the view reports failures and the hint with the
        // third text appears.
        m_server->on(QStringLiteral("GET"), tilePath, FakeReply::empty(404));
        auto c = container(locale);
        // The first screen has no points and shows the empty message; the second needs one usable
        // point, since only a page with a map can show the hint.
        OfflineMapScreen empty(*c, {});
        QCOMPARE(empty.findChild<PageHeader *>()->title(), texts[0]);
        QCOMPARE(empty.findChild<QLabel *>(QStringLiteral("offline-map-empty"))->text(), texts[1]);

        OfflineMapScreen screen(*c, { point(1, 2) });
        screen.resize(400, 300);
        screen.show();
        QCOMPARE(screen.map()->accessibleName(), texts[0]);
        auto *hint = screen.findChild<QWidget *>(QStringLiteral("offline-map-hint"));
        QVERIFY(waitUntil([&] { return hint->isVisible(); }));
        QCOMPARE(hint->accessibleName(), texts[2]);
    }
};

LAPIDOR_TEST_MAIN(TestTileMapView)
} // namespace tst_tile_map_view
#include "tst_tile_map_view.moc"
