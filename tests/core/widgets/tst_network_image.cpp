/*
 * Drives the image loader and the image view against a local fake backend, and judges them by the
 * picture, the failure flag and the number of requests that reached the server. A request count
 * that stays the same while a picture still arrives shows that it came from memory or from disk.
 * init() gives each test a new backend, cache folder, token store and clock; loader() and
 * container() build on those, so two loaders made in one test stand for two runs of the program on
 * one cache folder. Replies have to be registered on the backend before the load that needs them.
 */
#include "core/config/backend_config_provider.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/network_image.h"
#include "core/widgets/network_image_view.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/widget_helpers.h"

#include <QBuffer>
#include <QDirIterator>
#include <QNetworkDiskCache>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;

namespace tst_network_image {

namespace {

// init() puts this into the store, and tokenOnTheWire() expects it back in the request header as
// "Bearer image-token".
const QString token = QStringLiteral("image-token");

// A flat fill packs into a tiny PNG whatever its size, while noise hardly packs at all. Tests of
// byte limits therefore ask for noise, and the test of the decoder's limit uses the flat fill: few
// bytes, many pixels.
QByteArray pngBytes(QSize size, bool noise = false)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(120, 90, 60));
    if (noise) {
        // The fixed seed gives the same pixels on each run, so file sizes and the limits derived
        // from them do not vary.
        QRandomGenerator random(7);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, random.generate());
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage writes into a device that is already open; the buffer then grows `bytes` in place.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

FakeReply png(const QByteArray &bytes)
{
    return FakeReply::text(bytes, 200, "image/png");
}

// An entry as an earlier run of the program leaves it in the cache folder.
void writeCacheEntry(const QString &dir, const QString &url, const QByteArray &bytes)
{
    // Uses Qt's own cache class to write the entry, so folder layout and entry header are those
    // that a cache opened later on the same folder looks for.
    QNetworkDiskCache cache;
    cache.setCacheDirectory(dir);
    QNetworkCacheMetaData meta;
    meta.setUrl(QUrl(url));
    // prepare() returns null for an entry that is not marked for saving to disk.
    meta.setSaveToDisk(true);
    meta.setRawHeaders({ { "content-type", "image/png" } });
    // The device stays the cache's own. Bytes written to it become a findable entry with insert(),
    // so the write has to come first.
    QIODevice *device = cache.prepare(meta);
    QVERIFY(device);
    QCOMPARE(device->write(bytes), bytes.size());
    cache.insert(device);
}

qint64 cacheFolderBytes(const QString &dir)
{
    // QNetworkDiskCache spreads its entries over subfolders as files ending in ".d", hence the
    // name filter and the recursive walk. The sum counts whole files, that is pictures together
    // with their stored headers.
    qint64 bytes = 0;
    QDirIterator it(dir, { QStringLiteral("*.d") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        bytes += it.nextFileInfo().size();
    return bytes;
}

} // namespace

// Store and clock are shared pointers because the loaders and containers hold them as well;
// backend and cache folder are owned here and passed on as an address and a path.
class TestNetworkImage : public QObject
{
    Q_OBJECT

    std::unique_ptr<ThemeController> m_theme;
    std::unique_ptr<FakeBackend> m_backend;
    // Deleted with its contents when the next init() replaces it, so entries written by one test
    // cannot answer a request of another.
    std::unique_ptr<QTemporaryDir> m_cache;
    std::shared_ptr<FakeSecureStore> m_store;
    std::shared_ptr<FakeClock> m_clock;

    // For tests that go through the view. It overrides the same four things that loader() passes
    // by hand, so a view and a loader in one test share backend, token and cache folder. Limits
    // are not among them: a view does not get a test's NetworkImageLimits.
    std::unique_ptr<ProviderContainer> container()
    {
        return std::make_unique<ProviderContainer>(std::vector<Override> {
            backendBaseUrlProvider.overrideWithValue(m_backend->baseUrl()),
            secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(m_store)),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
            networkImageCacheDirProvider.overrideWithValue(m_cache->path()),
        });
    }

    // Each call makes a loader with nothing in memory on the same cache folder. What it finds
    // without a request was therefore on disk.
    std::unique_ptr<NetworkImageLoader> loader(NetworkImageLimits limits = {})
    {
        return std::make_unique<NetworkImageLoader>(
            m_backend->baseUrl(), m_store, m_clock, m_cache->path(), limits);
    }

    // Loads through the loader and waits for the answer.
    static std::pair<QImage, bool> loadNow(NetworkImageLoader &loader, const QString &url, QSize target = {})
    {
        // Stays without a value until the callback has run, which tells "no answer yet" from
        // "answered with a failure".
        std::optional<std::pair<QImage, bool>> result;
        // Declared after `result`, so it is destroyed first. If the wait runs out, the loader
        // drops the callback along with its context and a late answer cannot write into a `result`
        // that is gone.
        QObject context;
        loader.load(url, target, &context,
            [&result](const QImage &image, bool failed) { result.emplace(image, failed); });
        // No answer in time counts as a failure: a null image and true, the same pair a caller
        // gets for a refused picture.
        if (!waitUntil([&result] { return result.has_value(); }))
            return { QImage(), true };
        return *result;
    }

private Q_SLOTS:
    void init()
    {
        m_theme = std::make_unique<ThemeController>(ThemeMode::Light);
        m_backend = std::make_unique<FakeBackend>();
        m_cache = std::make_unique<QTemporaryDir>();
        m_store = std::make_shared<FakeSecureStore>();
        // Set before a loader exists, so that the first request can already carry it.
        m_store->set(storagekeys::backendAccessToken, token);
        m_clock = std::make_shared<FakeClock>();
    }

    // Loaders, containers and views are locals of the tests and are gone by now, so nothing is
    // still talking to the backend when it stops.
    void cleanup()
    {
        m_backend.reset();
        m_theme.reset();
    }

    // Picture and view are both 4:3, so 800x600 scales to fill 200x150 exactly. With a device
    // pixel ratio of 1 the width has to be 200; with a ratio of 2 it may be anything from 200 to
    // 400.
    void viewLoadsScaledAndFadesIn()
    {
        m_backend->on(QStringLiteral("GET"), "/media/stone.png", png(pngBytes({ 800, 600 })));
        auto c = container();
        NetworkImageView view(*c);
        view.resize(200, 150);
        QSignalSpy states(&view, &NetworkImageView::stateChanged);
        // The view has its size but is not shown yet; the state has to be Loading straight after
        // this call, before the event loop has run.
        view.setSource(m_backend->origin() + QStringLiteral("/media/stone.png"));
        QCOMPARE(view.state(), NetworkImageView::State::Loading);
        view.show();
        QTRY_COMPARE(view.state(), NetworkImageView::State::Loaded);
        // Decoded at the view's size (device pixels), not at the picture's own.
        QVERIFY(view.image().width() <= 200 * view.devicePixelRatioF());
        QVERIFY(view.image().width() >= 200);
        // One change to Loading and one to Loaded. The spy was attached before setSource(), or the
        // first would be missed.
        QCOMPARE(states.count(), 2);

        // A second view of the same size takes it from memory at once.
        NetworkImageView again(*c);
        // The size is set before the source, so the lookup is for the same picture at the same
        // size as in the first view. Loaded is then expected without waiting, and the backend
        // still has its one request.
        again.resize(200, 150);
        again.setSource(m_backend->origin() + QStringLiteral("/media/stone.png"));
        QCOMPARE(again.state(), NetworkImageView::State::Loaded);
        QCOMPARE(m_backend->requestCount(), 1);

        // Taking the source away has to drop the old picture too, not just change the state.
        view.setSource(QString());
        QCOMPARE(view.state(), NetworkImageView::State::Empty);
        QVERIFY(view.image().isNull());
    }

    // The next start reads the picture from disk, unless the server asked that it not be kept.
    void secondLoaderReadsTheDiskCache_data()
    {
        QTest::addColumn<QByteArray>("cacheControl");
        QTest::addColumn<int>("requests");
        // The number is the total over both loaders: 1 when the second reads from disk, 2 when it
        // has to ask again.
        QTest::newRow("kept") << QByteArray("public, max-age=600") << 1;
        // "No-Store" comes second in the list and in mixed case, so the directive has to be found
        // among others and without regard to case.
        QTest::newRow("no-store") << QByteArray("private, No-Store") << 2;
    }

    void secondLoaderReadsTheDiskCache()
    {
        QFETCH(QByteArray, cacheControl);
        QFETCH(int, requests);
        m_backend->on(QStringLiteral("GET"), "/media/a.png",
            png(pngBytes({ 64, 48 })).withHeader("cache-control", cacheControl));
        const QString url = m_backend->origin() + QStringLiteral("/media/a.png");
        {
            // The inner scope destroys this loader before the second one opens the folder, as the
            // end of one run precedes the start of the next.
            auto first = loader();
            const auto [image, failed] = loadNow(*first, url);
            QVERIFY(!failed);
            QCOMPARE(image.size(), QSize(64, 48));
        }
        auto second = loader();
        QVERIFY(second->cached(url, {}).isNull()); // nothing in its memory
        const auto [image, failed] = loadNow(*second, url);
        QVERIFY(!failed);
        QCOMPARE(image.size(), QSize(64, 48));
        QCOMPARE(m_backend->requestCount(), requests);
    }

    // Older pictures make room for new ones; the newest stays on disk.
    void diskCacheKeepsWithinItsLimit()
    {
        // Noise of 60x60 pixels is 10800 bytes of colour that hardly pack, so the picture far
        // outweighs the header stored with it and the limit below is really a limit on pictures.
        const QByteArray picture = pngBytes({ 60, 60 }, true);
        const int pictures = 10;
        for (int i = 0; i < pictures; ++i)
            m_backend->on(
                QStringLiteral("GET"), QStringLiteral("/media/p%1.png").arg(i), png(picture));
        NetworkImageLimits limits;
        // Room for three of the ten pictures, so older entries have to go while the loop runs.
        limits.diskCacheBytes = 3 * picture.size();
        const QString last
            = m_backend->origin() + QStringLiteral("/media/p%1.png").arg(pictures - 1);
        {
            auto images = loader(limits);
            for (int i = 0; i < pictures; ++i)
                QVERIFY(
                    !loadNow(*images, m_backend->origin() + QStringLiteral("/media/p%1.png").arg(i))
                         .second);
        }
        // An entry is the picture and a header of less than 1 KiB.
        const qint64 onDisk = cacheFolderBytes(m_cache->path());
        // Allows the limit plus one entry, since the newest picture may be written on top of a
        // full cache: with a picture of P bytes that is 4 * P + 1024, far below the 10 * P of
        // keeping them all.
        QVERIFY2(onDisk <= limits.diskCacheBytes + picture.size() + 1024,
            qPrintable(QString::number(onDisk)));
        QVERIFY(onDisk >= picture.size());
        auto next = loader(limits);
        // The last picture loads in a fresh loader while the count stays at ten, so it was read
        // from disk.
        QVERIFY(!loadNow(*next, last).second);
        QCOMPARE(m_backend->requestCount(), pictures);
    }

    // An answer that does not decode (a cut or garbled tile), from the server or left on disk
    // by an earlier run, is not kept: the next load asks the server again, and the good answer
    // is then kept as usual.
    void badAnswerIsAskedForAgain_data()
    {
        QTest::addColumn<QByteArray>("bad");
        QTest::addColumn<bool>("onDisk");
        const QByteArray good = pngBytes({ 256, 256 });
        QTest::newRow("not a picture") << QByteArray("<html>rate limited</html>") << false;
        // The first half still begins like a proper PNG with its type and size, so a look at the
        // start of the data is not enough to reject it.
        QTest::newRow("cut short") << good.left(good.size() / 2) << false;
        QTest::newRow("cut short on disk") << good.left(good.size() / 2) << true;
    }

    void badAnswerIsAskedForAgain()
    {
        QFETCH(QByteArray, bad);
        QFETCH(bool, onDisk);
        const QString url = m_backend->origin() + QStringLiteral("/tiles/12/2400/1300.png");
        // The good picture is what the server ends with. In the server rows the bad answer goes in
        // front of it; in the disk row the bad bytes lie in the cache and the server has the good
        // answer alone.
        QList<FakeReply> answers { png(pngBytes({ 256, 256 })) };
        if (onDisk)
            writeCacheEntry(m_cache->path(), url, bad);
        else
            answers.prepend(png(bad));
        m_backend->onSequence(QStringLiteral("GET"), "/tiles/12/2400/1300.png", answers);
        auto images = loader();
        QVERIFY(loadNow(*images, url).second);
        // From disk the failure costs no request: the bad entry ends this load, and the server is
        // asked in the next one.
        QCOMPARE(m_backend->requestCount(), onDisk ? 0 : 1);

        const auto [image, failed] = loadNow(*images, url);
        QVERIFY(!failed);
        QCOMPARE(image.size(), QSize(256, 256));
        // One request more than after the first load: 0 + 1 for the disk row, 1 + 1 for the
        // others.
        QCOMPARE(m_backend->requestCount(), onDisk ? 1 : 2);

        // Ends the first loader before another opens the same folder.
        images.reset();
        auto next = loader(); // the next start: the good answer is on disk
        QCOMPARE(loadNow(*next, url).first.size(), QSize(256, 256));
        // Unchanged from the check above, so this third load was answered from disk.
        QCOMPARE(m_backend->requestCount(), onDisk ? 1 : 2);
    }

    // An origin is scheme, host and port. The rows change one of these at a time, or write the
    // same origin in another way; the path plays no part.
    void tokenGoesOnlyToTheBackendsOrigin_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("withToken");
        const QUrl base(QStringLiteral("https://api.example.org/api"));
        QTest::newRow("same origin, other path") << "https://api.example.org/uploads/a.jpg" << true;
        // 443 is what https uses when no port is given, so both spellings are one origin.
        QTest::newRow("explicit default port") << "https://api.example.org:443/a.jpg" << true;
        QTest::newRow("host in capitals") << "https://API.example.org/a.jpg" << true;
        QTest::newRow("other scheme") << "http://api.example.org/a.jpg" << false;
        QTest::newRow("other port") << "https://api.example.org:8443/a.jpg" << false;
        QTest::newRow("other host") << "https://cdn.example.org/a.jpg" << false;
        // The backend's host is merely how this longer host name begins, so comparing by prefix
        // would wrongly match.
        QTest::newRow("host as a prefix") << "https://api.example.org.evil.test/a.jpg" << false;
        // What stands before the "@" is a user name; the host of this address is evil.test.
        QTest::newRow("user info trick") << "https://api.example.org@evil.test/a.jpg" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
    }

    void tokenGoesOnlyToTheBackendsOrigin()
    {
        QFETCH(QString, url);
        QFETCH(bool, withToken);
        // Nothing is loaded here, so the loader gets no cache folder and the question is put to it
        // directly.
        NetworkImageLoader judge(QStringLiteral("https://api.example.org/api"), m_store, m_clock, QString());
        QCOMPARE(judge.sendsTokenTo(QUrl(url)), withToken);
    }

    // Over the wire: the backend's own picture gets the token; one on another port, and one
    // the backend redirects to there, do not.
    void tokenOnTheWire()
    {
        // A second server on its own port is another origin, even on the same machine.
        FakeBackend other;
        const QByteArray bytes = pngBytes({ 10, 10 });
        m_backend->on(QStringLiteral("GET"), "/media/own.png", png(bytes));
        m_backend->on(QStringLiteral("GET"), "/media/moved.png",
            FakeReply::empty(302).withHeader("Location", (other.origin() + QStringLiteral("/b.png")).toUtf8()));
        other.on(QStringLiteral("GET"), "/a.png", png(bytes));
        other.on(QStringLiteral("GET"), "/b.png", png(bytes));
        auto images = loader();

        // Each of the three loads has to succeed, so a missing header further down means the token
        // was left out, not that the request never got through.
        QVERIFY(!loadNow(*images, m_backend->origin() + QStringLiteral("/media/own.png")).second);
        QVERIFY(!loadNow(*images, other.origin() + QStringLiteral("/a.png")).second);
        QVERIFY(!loadNow(*images, m_backend->origin() + QStringLiteral("/media/moved.png")).second);

        QCOMPARE(m_backend->requests(QStringLiteral("GET"), QStringLiteral("/media/own.png")).first().header("authorization"),
            QByteArray("Bearer " + token.toUtf8()));
        QCOMPARE(m_backend->requests(QStringLiteral("GET"), QStringLiteral("/media/moved.png")).size(), 1);
        const QList<RecordedRequest> elsewhere = other.requests();
        // One is the direct load of /a.png, the other the redirected /b.png. The count makes sure
        // the loop below really has both to look at.
        QCOMPARE(elsewhere.size(), 2);
        for (const RecordedRequest &request : elsewhere)
            QVERIFY2(!request.hasHeader("authorization"), qPrintable(request.path));
    }

    void refusedAddressesAndAnswersShowTheErrorPlaceholder_data()
    {
        QTest::addColumn<QString>("path"); // under the backend's origin, or a whole address
        QTest::addColumn<bool>("served");
        // Rows that are not served pass `path` as the whole address and expect a refusal with no
        // request. "no scheme" names a path the backend does serve, so it is the bare address that
        // fails.
        QTest::newRow("file") << "file:///etc/hostname" << false;
        QTest::newRow("ftp") << "ftp://127.0.0.1/a.png" << false;
        QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=" << false;
        QTest::newRow("no scheme") << "/media/big.png" << false;
        // With a stated length the answer can be refused from its header; in chunks no length is
        // known beforehand, and the bytes have to be counted as they arrive.
        QTest::newRow("too large, with its length") << "/media/big.png" << true;
        QTest::newRow("too large, in chunks") << "/media/chunked.png" << true;
        QTest::newRow("not a picture") << "/media/text.png" << true;
        QTest::newRow("not found") << "/media/missing.png" << true;
    }

    void refusedAddressesAndAnswersShowTheErrorPlaceholder()
    {
        QFETCH(QString, path);
        QFETCH(bool, served);
        const QByteArray big = pngBytes({ 200, 200 }, true);
        // Guards the test itself: below 20000 bytes the two "too large" rows would not reach the
        // limit at all.
        QVERIFY(big.size() > 20000);
        m_backend->on(QStringLiteral("GET"), "/media/big.png", png(big));
        m_backend->on(QStringLiteral("GET"), "/media/chunked.png", png(big).inChunks());
        m_backend->on(QStringLiteral("GET"), "/media/text.png", FakeReply::text("hello"));
        NetworkImageLimits limits;
        limits.maxBytes = 20000;
        auto images = loader(limits);

        const QString url = served ? m_backend->origin() + path : path;
        const auto [image, failed] = loadNow(*images, url);
        QVERIFY(failed);
        QVERIFY(image.isNull());
        QCOMPARE(m_backend->requestCount(), served ? 1 : 0);

        // The view shows the error placeholder for such an address.
        auto c = container();
        NetworkImageView view(*c);
        view.resize(120, 90);
        view.setPlaceholders(QStringLiteral("image"), QStringLiteral("hourglass_empty"),
            QStringLiteral("broken_image"), QStringLiteral("Нет фото"), 32);
        // The view's container does not carry the 20000-byte limit set above, so the view is tried
        // just with addresses that are refused whatever the limits.
        if (!served) {
            view.setSource(url);
            view.show();
            QTRY_COMPARE(view.state(), NetworkImageView::State::Failed);
        }
    }

    // A small file may still unpack into more pixels than the decoder is allowed.
    void decodingStopsAtTheAllocationLimit()
    {
        m_backend->on(QStringLiteral("GET"), "/media/huge.png", png(pngBytes({ 1200, 1200 })));
        NetworkImageLimits limits;
        // 1200 x 1200 pixels at 4 bytes each need 5760000 bytes, well over 1 MB, although the flat
        // picture is a small file.
        limits.allocationLimitMb = 1;
        auto images = loader(limits);
        const auto [image, failed] = loadNow(*images, m_backend->origin() + QStringLiteral("/media/huge.png"));
        QVERIFY(failed);
        QVERIFY(image.isNull());
    }

    // An entry on disk larger than a picture may be is not taken: the server is asked again.
    void storedPictureIsJudgedByItsSize_data()
    {
        QTest::addColumn<int>("overLimit");
        QTest::addColumn<int>("requests");
        // `overLimit` is how far the limit lies below the stored size. At 0 the entry exactly fits
        // and is used with no request; at 1 it is refused and fetched again.
        QTest::newRow("at the limit") << 0 << 0;
        QTest::newRow("one byte over") << 1 << 1;
    }

    void storedPictureIsJudgedByItsSize()
    {
        QFETCH(int, overLimit);
        QFETCH(int, requests);
        const QByteArray stored = pngBytes({ 120, 90 }, true);
        // The server's picture differs in size from the stored one, so 120x90 or 8x8 tells where
        // the answer came from. It is small enough to pass the limit in both rows.
        m_backend->on(QStringLiteral("GET"), "/media/s.png", png(pngBytes({ 8, 8 })));
        const QString url = m_backend->origin() + QStringLiteral("/media/s.png");
        writeCacheEntry(m_cache->path(), url, stored);
        NetworkImageLimits limits;
        limits.maxBytes = stored.size() - overLimit;
        auto images = loader(limits);
        const auto [image, failed] = loadNow(*images, url);
        QVERIFY(!failed);
        QCOMPARE(image.size(), requests == 0 ? QSize(120, 90) : QSize(8, 8));
        QCOMPARE(m_backend->requestCount(), requests);
    }

    void destroyedContextHearsNothing()
    {
        // Holds the reply back, so both loads are still waiting when one context is destroyed.
        auto gate = std::make_shared<FakeGate>();
        m_backend->on(QStringLiteral("GET"), "/media/slow.png", png(pngBytes({ 20, 20 })).heldBy(gate));
        auto images = loader();
        const QString url = m_backend->origin() + QStringLiteral("/media/slow.png");
        int goneCalls = 0;
        int aliveCalls = 0;
        auto gone = std::make_unique<QObject>();
        QObject alive;
        images->load(url, { 20, 20 }, gone.get(), [&goneCalls](const QImage &, bool) { ++goneCalls; });
        images->load(url, { 20, 20 }, &alive, [&aliveCalls](const QImage &image, bool failed) {
            QVERIFY(!failed && !image.isNull());
            ++aliveCalls;
        });
        // The request has to be under way before the context goes, or this would test a load that
        // never started.
        QVERIFY(m_backend->waitForRequests(1));
        gone.reset();
        gate->open();
        // Once the living context has been told, the shared answer has gone out, so a call for the
        // destroyed one would have shown up by now.
        QVERIFY(waitUntil([&aliveCalls] { return aliveCalls == 1; }));
        QCOMPARE(goneCalls, 0);
        QCOMPARE(m_backend->requestCount(), 1); // the identical requests shared one fetch
    }

    void renderPlaceholders()
    {
        auto c = container();
        NetworkImageView view(*c);
        view.resize(160, 120);
        view.setCornerRadius(12);
        view.setPlaceholders(QStringLiteral("image"), QStringLiteral("hourglass_empty"),
            QStringLiteral("broken_image"), QStringLiteral("Не загрузилось"), 32);
        view.setSource(QStringLiteral("ftp://nowhere/a.png"));
        view.show();
        QTRY_COMPARE(view.state(), NetworkImageView::State::Failed);
        // Goes to the system's temporary folder rather than m_cache, so the picture is still there
        // to look at after the test.
        QVERIFY(renderToPng(&view, QDir::temp().filePath(QStringLiteral("network-image-failed.png"))));
    }
};

LAPIDOR_TEST_MAIN(TestNetworkImage)
} // namespace tst_network_image
#include "tst_network_image.moc"
