/*
 * Loads pictures by web address, trying memory, then the disk cache, then the server, and hands
 * the decoded image to everyone waiting for it. load files a Pending under a key made of size and
 * address; the later steps carry that key, and finish removes the entry and calls its waiters, so
 * a step that finds its key gone gives up. The loader's maps, queue and counter are touched on its
 * own thread, the disk cache on a second one through onDisk, and decoding runs on the worker pool,
 * with promiseTo bringing results back.
 */
#include "core/widgets/network_image.h"

#include "core/async/worker.h"
#include "core/async/detached.h"
#include "core/config/backend_config_provider.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/utils/scaled_image.h"

#include <QBuffer>
#include <QDir>
#include <QFutureWatcher>
#include <QImageReader>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QStandardPaths>
#include <QThread>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcImage, "lapidor.widgets.image", QtWarningMsg)

bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// The port in force, so that an https address with :443 written out equals one without a port.
int defaultPort(const QUrl &url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

// For the log: no query, which may carry a signature.
QString shown(const QUrl &url)
{
    return url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

// Safe on any thread.
QImage decodeScaled(const QByteArray &bytes, QSize target, int allocationLimitMb)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Bounds the memory of the decoded image, which a small file can make huge; past the limit the
    // reader fails and the image is null.
    reader.setAllocationLimit(allocationLimitMb);
    QImage image = readScaledImage(reader, target, Qt::KeepAspectRatioByExpanding);
    if (image.isNull()) {
        qCWarning(lcImage) << "Picture not decoded:" << reader.errorString();
        return image;
    }
    // These are the formats QPainter draws fastest; converting here spares the UI thread the work
    // at painting time.
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                            : QImage::Format_RGB32);
    return image;
}

// A promise whose result (a default one when none was given) reaches done on owner's thread,
// unless owner is gone by then.
template <class T, class Done> std::shared_ptr<QPromise<T>> promiseTo(QObject *owner, Done done)
{
    auto promise = std::make_shared<QPromise<T>>();
    // As a child of owner the watcher dies with it, and the callback with the watcher.
    auto *watcher = new QFutureWatcher<T>(owner);
    QObject::connect(
        watcher, &QFutureWatcherBase::finished, owner, [watcher, done = std::move(done)] {
            watcher->deleteLater();
            // A promise dropped without finishing ends as cancelled and holds no result, and
            // result() must not be called then.
            done(watcher->future().resultCount() > 0 ? watcher->result() : T());
        });
    // Set after the connection, so that finishing early cannot be missed.
    watcher->setFuture(promise->future());
    promise->start();
    return promise;
}

// The server asked that the answer not be stored.
bool noStore(const QNetworkReply &reply)
{
    return reply.rawHeader("cache-control").toLower().contains("no-store");
}

// The arguments are taken by value because they must outlive the wait: the shared store stays
// alive for the read, and the loader is checked afterwards since send reaches into it. A failed
// read leaves the token empty, and the request goes out without one.
QCoro::Task<void> fetchWithToken(
    QPointer<NetworkImageLoader> loader, std::shared_ptr<SecureStore> store,
    std::function<void(const QString &)> send)
{
    QString token;
    try {
        token = (co_await store->read(storagekeys::backendAccessToken)).value_or(QString());
    } catch (const std::exception &error) {
        qCWarning(lcImage) << "Token not read for a picture:" << error.what();
    }
    if (loader)
        send(token);
}

} // namespace

NetworkImageLoader::NetworkImageLoader(QString baseUrl, std::shared_ptr<SecureStore> store,
    std::shared_ptr<Clock> clock, QString cacheDir, NetworkImageLimits limits)
    : m_baseUrl(std::move(baseUrl))
    , m_store(std::move(store))
    , m_clock(std::move(clock))
    , m_limits(limits)
    , m_manager(new QNetworkAccessManager(this))
{
    // Costs are counted in KB, at least 1 per image, because QCache's limit was an int: 64 MB
    // becomes 65536, and a 256 by 256 image of 4 bytes a pixel costs 256.
    m_memory.setMaxCost(int(std::min<qint64>(m_limits.memoryCacheBytes / 1024, INT_MAX)));
    // Without a folder there is no disk cache: fetch goes straight to the server and onDisk drops
    // its jobs.
    if (cacheDir.isEmpty())
        return;
    // The cache is not the manager's: a full one walks its whole folder on each write, and
    // every read opens a file, neither of which may hold up the UI thread.
    m_diskThread = new QThread(this);
    m_diskThread->setObjectName(QStringLiteral("picture cache"));
    // Has no parent, since an object with one cannot be moved to another thread; the destructor
    // deletes it.
    m_disk = new QNetworkDiskCache;
    m_disk->moveToThread(m_diskThread);
    m_diskThread->start();
    // The first job queued, so the folder and the limit are set before any read or write.
    onDisk([cacheDir, maxBytes = m_limits.diskCacheBytes](QNetworkDiskCache &disk) {
        disk.setCacheDirectory(cacheDir);
        disk.setMaximumCacheSize(maxBytes);
    });
}

NetworkImageLoader::~NetworkImageLoader()
{
    // Requests still on the wire end without calling anyone back.
    m_pending.clear();
    m_queue.clear();
    // With the pending loads gone, a reply that finishes while it is being deleted finds no one to
    // answer.
    delete m_manager;
    if (m_diskThread) {
        // After the jobs asked so far: a picture fetched is on disk for the next start.
        QMetaObject::invokeMethod(
            m_disk, [thread = m_diskThread] { thread->quit(); }, Qt::QueuedConnection);
        // Blocks until the quit queued behind the earlier jobs has run; only after the thread has
        // ended may its object be deleted from here.
        m_diskThread->wait();
        delete m_disk;
    }
}

// Runs job on the disk's thread, in the order asked. A job must bring copies of what it needs and
// leave the loader's members alone, as they belong to another thread.
void NetworkImageLoader::onDisk(std::function<void(QNetworkDiskCache &)> job)
{
    if (m_disk)
        QMetaObject::invokeMethod(
            m_disk, [disk = m_disk, job = std::move(job)] { job(*disk); }, Qt::QueuedConnection);
}

// The target's size is part of the key, so one address at two sizes is loaded, decoded and kept
// twice. An unset size gives "-1x-1" in front of the address.
QString NetworkImageLoader::keyOf(const QString &url, QSize target)
{
    return QStringLiteral("%1x%2 %3").arg(target.width()).arg(target.height()).arg(url);
}

// Scheme, host and port must all match the backend's. With the host alone, the token would also go
// to plain http or to another service on the same machine.
bool NetworkImageLoader::sendsTokenTo(const QUrl &url) const
{
    const QUrl base(m_baseUrl);
    return m_store && isWebAddress(url) && isWebAddress(base)
           && url.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0
           && url.host().compare(base.host(), Qt::CaseInsensitive) == 0
           && defaultPort(url) == defaultPort(base);
}

// Files the image under the unset size, so only a request without a target finds it.
void NetworkImageLoader::remember(const QString &url, const QImage &image)
{
    if (!image.isNull())
        m_memory.insert(keyOf(url, QSize()), new QImage(image),
            std::max<qsizetype>(1, image.sizeInBytes() / 1024));
}

QImage NetworkImageLoader::cached(const QString &url, QSize target) const
{
    // The pointer belongs to the cache and is valid until the entry is dropped, hence a QImage by
    // value, which shares the pixels.
    if (const QImage *image = m_memory.object(keyOf(url, target)))
        return *image;
    return QImage();
}

void NetworkImageLoader::load(const QString &url, QSize target, QObject *context, Done done)
{
    const QString key = keyOf(url, target);
    // Without a context of its own a waiter lives as long as the loader.
    Waiter waiter { context ? context : this, std::move(done) };
    // A second request for the same key joins the first: one fetch and one time limit serve them
    // all.
    if (auto found = m_pending.find(key); found != m_pending.end()) {
        found->waiters.append(std::move(waiter));
        return;
    }
    Pending pending;
    pending.url = url;
    pending.target = target;
    pending.waiters.append(std::move(waiter));
    m_pending.insert(key, std::move(pending));

    if (const QImage *image = m_memory.object(key)) {
        // Held by value because the entry may be evicted before the queued call runs. The call is
        // queued so that done runs after load has returned, as it does for a fetch.
        const QImage copy = *image;
        QMetaObject::invokeMethod(this, [this, key, copy] { finish(key, copy, false); }, Qt::QueuedConnection);
        return;
    }
    // The whole fetch, redirects included, within one time limit.
    m_pending[key].timer = std::make_shared<TimerHandle>(m_clock->singleShot(m_limits.timeout, [this, key] {
        // Out of the timer's own callback, which finishing ends.
        QMetaObject::invokeMethod(this, [this, key] {
            // The load may have ended between the timer and this queued call.
            if (!m_pending.contains(key))
                return;
            qCWarning(lcImage) << "Picture not loaded in time:" << shown(QUrl(m_pending.value(key).url));
            finish(key, QImage(), true);
        }, Qt::QueuedConnection);
    }));
    fetch(key, QUrl(url), m_limits.maxRedirects);
}

// The way in for the first address and for each redirect target alike, so both the scheme check
// and the disk lookup apply to every hop.
void NetworkImageLoader::fetch(const QString &key, const QUrl &url, int redirectsLeft)
{
    if (!isWebAddress(url)) {
        qCWarning(lcImage) << "Picture address refused (only http and https are loaded):"
                           << shown(url);
        failLater(key);
        return;
    }
    if (m_disk)
        readDiskCache(key, url, redirectsLeft);
    else
        fetchFromServer(key, url, redirectsLeft);
}

void NetworkImageLoader::readDiskCache(const QString &key, const QUrl &url, int redirectsLeft)
{
    // Read here rather than through the request: the server sends no freshness for pictures,
    // and Qt would ask it again each time; an address names one picture for good.
    // What is stored goes from the disk's thread straight to a decoder: the UI thread only
    // takes the image.
    struct FromDisk
    {
        bool found = false;
        QImage image;
    };
    // Copied on the loader's thread, as the job below cannot look into m_pending.
    const QSize target = m_pending.value(key).target;
    auto promise = promiseTo<FromDisk>(this, [this, key, url, redirectsLeft](const FromDisk &read) {
        if (!read.found) {
            if (m_pending.contains(key)) // else timed out meanwhile
                fetchFromServer(key, url, redirectsLeft);
            return;
        }
        if (read.image.isNull()) {
            // A bad entry is not kept: the next load asks the server again.
            onDisk([url](QNetworkDiskCache &disk) { disk.remove(url); });
        } else {
            // Stored even if the load has timed out meanwhile; finish then does nothing, but the
            // next request is answered from memory.
            m_memory.insert(key, new QImage(read.image),
                std::max<qsizetype>(1, read.image.sizeInBytes() / 1024));
        }
        finish(key, read.image, read.image.isNull());
    });
    onDisk([promise, url, target, maxBytes = m_limits.maxBytes,
               limit = m_limits.allocationLimitMb](QNetworkDiskCache &disk) {
        QByteArray bytes;
        // Judged by its size before it is taken: a read of the limit would allocate the whole
        // limit for each tile.
        if (std::unique_ptr<QIODevice> stored { disk.data(url) }; stored && stored->size() <= maxBytes)
            bytes = stored->readAll();
        // Too large to be had: fetched again, and judged then.
        if (bytes.isEmpty()) {
            // Reports "not found", which sends the load on to the server.
            promise->addResult(FromDisk {});
            promise->finish();
            return;
        }
        // Decoding moves on to the pool so that the disk's thread is free for the next read or
        // write.
        startOnWorkerPool([promise, bytes = std::move(bytes), target, limit] {
            promise->addResult(FromDisk { true, decodeScaled(bytes, target, limit) });
            promise->finish();
        });
    });
}

void NetworkImageLoader::fetchFromServer(const QString &key, const QUrl &url, int redirectsLeft)
{
    if (!sendsTokenTo(url)) {
        send(key, url, redirectsLeft, QString());
        return;
    }
    // Reading the token is asynchronous, so the load may be over by the time send is called; send
    // checks for that.
    launchDetached(fetchWithToken(QPointer<NetworkImageLoader>(this), m_store,
                       [this, key, url, redirectsLeft](const QString &token) {
                           send(key, url, redirectsLeft, token);
                       }),
        QStringLiteral("picture fetch"));
}

void NetworkImageLoader::send(const QString &key, const QUrl &url, int redirectsLeft, const QString &token)
{
    if (!m_pending.contains(key))
        return; // timed out meanwhile
    // A limit of 0 or less means none. Otherwise a request over it waits with its token and
    // remaining redirects; with a limit of 6 the seventh is queued.
    if (m_limits.maxInFlight > 0 && m_inFlight >= m_limits.maxInFlight) {
        m_queue.append(Queued { key, url, redirectsLeft, token });
        return;
    }
    QNetworkRequest request(url);
    if (!m_userAgent.isEmpty())
        request.setRawHeader("user-agent", m_userAgent);
    // Redirects are followed here, so that each address is judged for the token anew.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("accept", "image/*");
    if (!token.isEmpty())
        request.setRawHeader("authorization", "Bearer " + token.toUtf8());
    QNetworkReply *reply = m_manager->get(request);
    auto tooLarge = std::make_shared<bool>(false);
    // Watches both the announced and the received size. An unknown total arrives as -1 and a
    // missing length header as 0; both pass, and the received bytes decide.
    const auto checkSize = [this, reply, tooLarge](qint64 received, qint64 total) {
        if (*tooLarge || (received <= m_limits.maxBytes && total <= m_limits.maxBytes))
            return;
        *tooLarge = true;
        // abort() emits finished before it returns, and that handler reads the flag, so the flag
        // has to be set first.
        reply->abort();
    };
    connect(reply, &QNetworkReply::downloadProgress, this, checkSize);
    // An announced length over the limit ends the request before the body is downloaded.
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, checkSize] {
        checkSize(0, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
    });
    ++m_inFlight;
    connect(reply, &QNetworkReply::finished, this, [this, key, reply, redirectsLeft, tooLarge] {
        reply->deleteLater();
        // The slot is given back before the answer is handled, because a redirect may send its
        // next request from within received().
        --m_inFlight;
        received(key, reply, redirectsLeft, *tooLarge);
        sendNextQueued();
    });
    // Lets finish abort the request when time runs out; after a redirect the new reply takes the
    // old one's place.
    m_pending[key].reply = reply;
}

void NetworkImageLoader::received(const QString &key, QNetworkReply *reply, int redirectsLeft, bool tooLarge)
{
    // Also the way out for a reply that finish itself has aborted.
    if (!m_pending.contains(key))
        return;
    const QUrl url = reply->url();
    if (tooLarge) {
        qCWarning(lcImage) << "Picture larger than" << m_limits.maxBytes << "bytes:" << shown(url);
        finish(key, QImage(), true);
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    // A redirect without a target falls through and fails below, as its status is not 200.
    if (status >= 300 && status < 400 && location.isValid()) {
        // With a limit of 5, five redirects are followed and the sixth fails.
        if (redirectsLeft <= 0) {
            qCWarning(lcImage) << "Picture redirected too often:" << shown(url);
            finish(key, QImage(), true);
        } else {
            // The target may be relative, such as "/b.png", so it is resolved against the address
            // that answered.
            fetch(key, url.resolved(location), redirectsLeft - 1);
        }
        return;
    }
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        qCWarning(lcImage) << "Picture not loaded:" << shown(url) << "status" << status
                           << reply->errorString();
        finish(key, QImage(), true);
        return;
    }
    // Judged before it is taken: the reply hands over what it holds without a copy, where a
    // read of the limit would allocate it and copy the picture on the UI thread.
    if (reply->bytesAvailable() > m_limits.maxBytes) {
        qCWarning(lcImage) << "Picture larger than" << m_limits.maxBytes << "bytes:" << shown(url);
        finish(key, QImage(), true);
        return;
    }
    QByteArray bytes = reply->readAll();
    decode(key, url, std::move(bytes), noStore(*reply) ? Stored::NotKept : Stored::ToWrite,
        reply->rawHeader("content-type"));
}

// source is the address that delivered the bytes, after redirects, and names the disk entry. A
// redirected address therefore asks the server for its redirect again, but then finds the picture
// on disk under the target.
void NetworkImageLoader::decode(
    const QString &key, const QUrl &source, QByteArray bytes, Stored stored, QByteArray contentType)
{
    const QSize target = m_pending.value(key).target;
    const int limit = m_limits.allocationLimitMb;
    auto promise = promiseTo<QImage>(this,
        [this, key, source, stored, bytes, contentType = std::move(contentType)](
            const QImage &image) {
            // Only what could be decoded is kept, so a broken answer reaches neither memory nor
            // disk. As with a disk read, a late image is still stored.
            if (!image.isNull()) {
                m_memory.insert(
                    key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
                if (stored == Stored::ToWrite) {
                    onDisk([source, bytes, contentType](QNetworkDiskCache &disk) {
                        QNetworkCacheMetaData meta;
                        meta.setUrl(source);
                        meta.setSaveToDisk(true);
                        // An entry without headers reads back as broken.
                        meta.setRawHeaders({ { "content-type",
                            contentType.isEmpty() ? QByteArray("application/octet-stream")
                                                  : contentType } });
                        // Null when the cache will not take the entry; the picture is then simply
                        // not stored.
                        QIODevice *device = disk.prepare(meta);
                        if (!device)
                            return;
                        if (device->write(bytes) == bytes.size())
                            disk.insert(device);
                        else
                            disk.remove(source); // drops the half-written entry
                    });
                }
            }
            finish(key, image, image.isNull());
        });
    // The callback above holds its own reference to the shared bytes, so moving them here does not
    // empty what goes to disk.
    startOnWorkerPool([promise, bytes = std::move(bytes), target, limit] {
        promise->addResult(decodeScaled(bytes, target, limit));
        promise->finish();
    });
}

void NetworkImageLoader::sendNextQueued()
{
    // Out of the reply's own signal, which may come from inside finish() aborting it.
    QMetaObject::invokeMethod(this, [this] {
        while (!m_queue.isEmpty()
               && (m_limits.maxInFlight <= 0 || m_inFlight < m_limits.maxInFlight)) {
            // An entry whose load has timed out returns from send without taking a slot, and the
            // loop goes on to the next.
            const Queued next = m_queue.takeFirst();
            send(next.key, next.url, next.redirectsLeft, next.token);
        }
    }, Qt::QueuedConnection);
}

// Queued because the refusal can happen inside load, before the caller has its bearings; done then
// runs from the event loop.
void NetworkImageLoader::failLater(const QString &key)
{
    QMetaObject::invokeMethod(this, [this, key] { finish(key, QImage(), true); }, Qt::QueuedConnection);
}

// Ends a load, whatever the outcome; a second call for the same key does nothing.
void NetworkImageLoader::finish(const QString &key, const QImage &image, bool failed)
{
    const auto found = m_pending.find(key);
    if (found == m_pending.end())
        return;
    // Waiters and reply are taken out and the entry erased before anything is called. The abort
    // below re-enters received(), which must find no entry, and a callback may load the same
    // address again and has to start afresh.
    const QList<Waiter> waiters = std::move(found->waiters);
    const QPointer<QNetworkReply> reply = found->reply;
    m_pending.erase(found);
    // Given up (time limit): its request ends too.
    if (reply && reply->isRunning())
        reply->abort();
    for (const Waiter &waiter : waiters) {
        // A waiter whose context is gone by now is skipped.
        if (waiter.context && waiter.done)
            waiter.done(image, failed);
    }
}

const Provider<QString> networkImageCacheDirProvider {
    [](Ref &) {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
            .filePath(QStringLiteral("images"));
    },
    "networkImageCacheDirProvider"
};

const Provider<std::shared_ptr<NetworkImageLoader>> networkImageLoaderProvider {
    [](Ref &ref) {
        // The limits are left to the constructor's default.
        return std::make_shared<NetworkImageLoader>(ref.watch(backendBaseUrlProvider),
            ref.watch(secureStorageProvider), ref.watch(clockProvider),
            ref.watch(networkImageCacheDirProvider));
    },
    "networkImageLoaderProvider"
};

} // namespace lapidor
