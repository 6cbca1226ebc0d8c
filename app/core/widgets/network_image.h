#pragma once

#include "core/async/clock.h"
#include "core/platform/secure_store.h"
#include "core/state/providers.h"

#include <QCache>
#include <QNetworkReply>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkDiskCache;
class QThread;

namespace lapidor {

struct NetworkImageLimits
{
    // Larger answers fail unread.
    qint64 maxBytes = qint64(16) * 1024 * 1024;
    // Requests on the wire at once; the rest wait their turn. 0: no cap.
    int maxInFlight = 0;
    // The decoder refuses images whose pixels would take more (QImageReader's limit, in MiB).
    int allocationLimitMb = 128;
    qint64 diskCacheBytes = qint64(200) * 1024 * 1024;
    // Decoded, scaled images kept in memory.
    qint64 memoryCacheBytes = qint64(64) * 1024 * 1024;
    Milliseconds timeout = std::chrono::seconds(30);
    int maxRedirects = 3;
};

// Pictures named by data (product photos, category pictures): fetched over http or https only,
// kept on disk in an HTTP cache and in memory decoded and scaled; an answer that does not
// decode is kept in neither, so the next load asks again. The session's bearer token
// goes only to addresses of the backend's own origin (scheme, host and port of the base URL),
// so a picture address that points elsewhere never learns it; without a store no request
// carries a token. The disk cache is read and written on a thread of its own, in the order asked,
// and decoding runs off the UI thread under an allocation limit. UI thread only.
class NetworkImageLoader : public QObject
{
    Q_OBJECT

public:
    using Done = std::function<void(const QImage &image, bool failed)>;

    NetworkImageLoader(QString baseUrl, std::shared_ptr<SecureStore> store,
        std::shared_ptr<Clock> clock, QString cacheDir, NetworkImageLimits limits = {});
    ~NetworkImageLoader() override;

    // Holds a picture the program already has (one it drew) as loaded at its own size.
    void remember(const QString &url, const QImage &image);
    // The image decoded for that size, when it is in memory; else a null image.
    QImage cached(const QString &url, QSize target) const;
    // Loads the picture scaled down (never up) to cover target (device pixels; an empty size
    // keeps the picture's own). done runs later on the UI thread, only while context lives;
    // identical requests under way share one fetch.
    void load(const QString &url, QSize target, QObject *context, Done done);

    // Whether a request to the address carries the session's token.
    bool sendsTokenTo(const QUrl &url) const;
    // The User-Agent of every request; empty: Qt's own.
    void setUserAgent(QByteArray userAgent) { m_userAgent = std::move(userAgent); }

private:
    struct Waiter
    {
        QPointer<QObject> context;
        Done done;
    };
    struct Pending
    {
        QString url;
        QSize target;
        QList<Waiter> waiters;
        std::shared_ptr<TimerHandle> timer;
        QPointer<QNetworkReply> reply;
    };

    // Whether the server's bytes go into the disk cache once they decode.
    enum class Stored {
        ToWrite,
        NotKept, // from the server, which asked that they not be stored
    };

    static QString keyOf(const QString &url, QSize target);
    void fetch(const QString &key, const QUrl &url, int redirectsLeft);
    void readDiskCache(const QString &key, const QUrl &url, int redirectsLeft);
    void fetchFromServer(const QString &key, const QUrl &url, int redirectsLeft);
    void send(const QString &key, const QUrl &url, int redirectsLeft, const QString &token);
    void received(const QString &key, QNetworkReply *reply, int redirectsLeft, bool tooLarge);
    // source: the address the bytes came from, under which the disk cache keeps them.
    void decode(const QString &key, const QUrl &source, QByteArray bytes, Stored stored,
        QByteArray contentType = {});
    // Runs job on the disk cache's thread after the jobs asked before it.
    void onDisk(std::function<void(QNetworkDiskCache &)> job);
    void finish(const QString &key, const QImage &image, bool failed);
    void failLater(const QString &key);
    void sendNextQueued();

    struct Queued
    {
        QString key;
        QUrl url;
        int redirectsLeft = 0;
        QString token;
    };

    QString m_baseUrl;
    std::shared_ptr<SecureStore> m_store;
    std::shared_ptr<Clock> m_clock;
    NetworkImageLimits m_limits;
    QNetworkAccessManager *m_manager;
    // Null without a cache folder. The cache lives on the thread and is used only there.
    QThread *m_diskThread = nullptr;
    QNetworkDiskCache *m_disk = nullptr;
    QHash<QString, Pending> m_pending;
    QByteArray m_userAgent;
    QList<Queued> m_queue;
    int m_inFlight = 0;
    mutable QCache<QString, QImage> m_memory; // cost in KiB
};

// The folder of the loader's disk cache: "images" in the program's cache folder.
extern const Provider<QString> networkImageCacheDirProvider;
// The loader of the container, over the backend's base URL and the session's token store.
extern const Provider<std::shared_ptr<NetworkImageLoader>> networkImageLoaderProvider;

} // namespace lapidor
