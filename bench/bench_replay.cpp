// Replaying 1,000 queued catalogue changes (item creates and updates, as the repositories queue
// them) through the real SyncService to a loopback HTTP server, beside a bare
// QNetworkAccessManager loop. The bare side sends exactly the requests one replay sent (the
// 1,000 writes and the re-reads of the records it made, recorded by the server during the
// warm-up replay) one after another, each with its headers and body, and reads each answer
// whole; it keeps no queue, writes no file and parses nothing. The replay reads the records it
// made back four at a time, as it does for users, while the bare loop sends every request one
// after another. The server answers as the
// backend does for small bodies: uncompressed JSON with charset=utf-8. The two sides
// alternate, each replay on a fresh database file; the medians and the median ratio of the
// pairs are printed.
//
// Variants: "memory" keeps the session's token in a plain in-memory store; "keychain" uses the
// application's store (the platform keychain behind its memory layer), so run it under a
// private Secret Service:
//   dbus-run-session -- bash scripts/with-test-keyring.sh build-rel/bench/lapidor_bench_replay
// Arguments: [memory|keychain|both] [pairs]. BENCH_NOREREAD=1 leaves the re-reads out on both
// sides, to time the writes alone.
#include <httplib.h>

#include "bench_item.h"
#include "bench_session.h"
#include "core/network/backend_api_client.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/offline/sync/sync_service.h"
#include "core/storage/caching_secure_store.h"
#include "core/storage/keychain_secure_store.h"
#include "core/storage/secure_storage_keys.h"
#include "core/utils/json.h"
#include "features/catalog/domain/create_catalog_item_dto.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace lapidor;

// Qt's HTTP client leaves Nagle's algorithm on and writes a request's headers and body
// separately: the body would wait for the ACK of the headers. Every TCP connection this
// program makes (both sides' clients) gets TCP_NODELAY here, as the server's sockets do.
extern "C" int connect(int fd, const sockaddr *address, socklen_t length)
{
    using Connect = int (*)(int, const sockaddr *, socklen_t);
    static const auto next = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
    if (address && (address->sa_family == AF_INET || address->sa_family == AF_INET6)) {
        int type = 0;
        socklen_t size = sizeof type;
        const int on = 1;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM)
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return next(fd, address, length);
}

namespace {

constexpr int changeCount = 1000;
constexpr double goal = 1.2;

Json itemRecord(const std::string &id, int i)
{
    return benchCatalogItem(id, i);
}

// A loopback server answering like the backend: 201 with the record for a creation, 200 with
// it for a change or a read. Records what it was sent while asked to.
class LoopbackServer
{
public:
    struct Request
    {
        std::string method;
        std::string path;
        std::string body;
        std::string idempotencyKey;
    };

    LoopbackServer()
    {
        // Accepted connections take it from the listening socket.
        m_server.set_tcp_nodelay(true);
        m_server.Post("/api/catalog/items", [this](const auto &req, auto &res) {
            answer(req, res, 201, Json(jsonParse(QByteArray::fromStdString(req.body)))["id"]);
        });
        m_server.Put(R"(/api/catalog/items/([^/]+))", [this](const auto &req, auto &res) {
            answer(req, res, 200, Json(req.matches[1].str()));
        });
        // The replay reads the records it made again.
        m_server.Get(R"(/api/catalog/items/([^/]+))", [this](const auto &req, auto &res) {
            answer(req, res, 200, Json(req.matches[1].str()));
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::yield();
    }
    ~LoopbackServer()
    {
        m_server.stop();
        m_thread.join();
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api").arg(m_port); }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    // Starting a recording forgets the last one.
    void record(bool on)
    {
        const std::lock_guard lock(m_mutex);
        if (on)
            m_requests.clear();
        m_recording = on;
    }
    std::vector<Request> recorded()
    {
        const std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void answer(const httplib::Request &req, httplib::Response &res, int status, const Json &id)
    {
        const std::string idText = id.is_string() ? id.get<std::string>() : "unknown";
        if (qEnvironmentVariableIsSet("BENCH_TRACE"))
            std::fprintf(stderr, "%s %s\n", req.method.c_str(), req.path.c_str());
        {
            const std::lock_guard lock(m_mutex);
            if (m_recording)
                m_requests.push_back(
                    { req.method, req.path, req.body, req.get_header_value("Idempotency-Key") });
        }
        res.status = status;
        // With a charset, as the backend sends it; the loopback server then leaves the body
        // uncompressed, as a real API does for small bodies.
        res.set_content(
            jsonDump(itemRecord(idText, 1)).toStdString(), "application/json; charset=utf-8");
    }

    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    bool m_recording = false;
    std::vector<Request> m_requests;
};

// The queue as the catalogue repository fills it: 40 % creations of new items (each with its
// cached copy), 60 % changes of items the cache already holds.
OfflineChange queuedChanges()
{
    OfflineChange change;
    const QString type = QStringLiteral("catalog_item");
    for (int i = 0; i < changeCount; ++i) {
        if (i % 5 < 2) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            Json copy = itemRecord(id.toStdString(), i);
            const Json payload = CreateCatalogItemDto::fromJson(copy).toJson();
            change.operations.append(
                { id, type, QStringLiteral("CREATE"), jsonDumpString(payload) });
            change.cacheWrites.append({ type, id, jsonDumpString(copy) });
        } else {
            const QString id = QStringLiteral("item-%1").arg(i, 6, 10, QLatin1Char('0'));
            Json changes { { "basePrice", 1300.0 + i }, { "name", "Памятник " + std::to_string(i) },
                { "inStock", i % 2 == 0 } };
            change.operations.append(
                { id, type, QStringLiteral("UPDATE"), jsonDumpString(changes) });
            change.cacheWrites.append({ type, id, jsonDumpString(itemRecord(id.toStdString(), i)) });
        }
    }
    return change;
}

const QString accessToken = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1LTEiLCJ0ZW5hbnRJZCI6InQtMSJ9.c2lnbmF0dXJl");

struct Replay
{
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    std::shared_ptr<AppDatabase> database;
};

// A fresh file holding the queue, opened and written before the clock starts.
Replay prepareReplay(const OfflineChange &change)
{
    Replay replay;
    replay.database = std::make_shared<AppDatabase>(
        createDatabaseConnection(replay.dir->filePath(QStringLiteral("lapidor.db"))));
    run(replay.database->writeOfflineChange(change));
    return replay;
}

double timeReplay(Replay replay, const QString &baseUrl, std::shared_ptr<SecureStore> store)
{
    QElapsedTimer timer;
    timer.start();
    auto api = std::make_shared<BackendApiClient>(baseUrl, store, Clock::system());
    static const std::shared_ptr<const SyncHandlers> handlers = [] {
        auto h = std::make_shared<SyncHandlers>(*defaultSyncHandlers());
        if (qEnvironmentVariableIsSet("BENCH_NOREREAD"))
            h->entities[QStringLiteral("catalog_item")].fetch = nullptr;
        return std::shared_ptr<const SyncHandlers>(h);
    }();
    auto sync
        = std::make_shared<SyncService>(replay.database, QStringLiteral("t-1"), api, handlers);
    const SyncResult result = run(sync->syncQueue());
    const double ms = timer.nsecsElapsed() / 1e6;
    if (result.synced != changeCount) {
        std::fprintf(stderr, "replay synced %d of %d (failed %d)\n", result.synced, changeCount,
            result.failed);
        for (auto it = result.errors.cbegin(); it != result.errors.cend(); ++it)
            std::fprintf(stderr, "  %s: %s\n", qPrintable(it.key()), qPrintable(it.value()));
        std::exit(1);
    }
    return ms;
}

// The bare side: the requests one replay sent, one after another, each answer read whole.
double timeBare(QNetworkAccessManager &manager, const QString &origin,
    const std::vector<LoopbackServer::Request> &requests)
{
    QElapsedTimer timer;
    timer.start();
    for (const auto &sent : requests) {
        QNetworkRequest request(QUrl(origin + QString::fromStdString(sent.path)));
        request.setRawHeader("accept", "application/json");
        if (sent.method != "GET")
            request.setHeader(
                QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("authorization", "Bearer " + accessToken.toUtf8());
        if (!sent.idempotencyKey.empty())
            request.setRawHeader("Idempotency-Key", QByteArray::fromStdString(sent.idempotencyKey));
        QNetworkReply *reply = sent.method == "GET"
            ? manager.get(request)
            : manager.sendCustomRequest(request, QByteArray::fromStdString(sent.method),
                QByteArray::fromStdString(sent.body));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        const QByteArray body = reply->readAll();
        if (reply->error() != QNetworkReply::NoError || body.isEmpty()) {
            std::fprintf(stderr, "bare request failed: %s\n", qPrintable(reply->errorString()));
            std::exit(1);
        }
        reply->deleteLater();
    }
    return timer.nsecsElapsed() / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void runVariant(const char *name, LoopbackServer &server, int pairs,
    const std::function<std::shared_ptr<SecureStore>()> &makeStore)
{
    const OfflineChange change = queuedChanges();
    QNetworkAccessManager manager;

    // Warm-up: one replay, whose requests the bare side then sends again.
    server.record(true);
    timeReplay(prepareReplay(change), server.baseUrl(), makeStore());
    server.record(false);
    const std::vector<LoopbackServer::Request> requests = server.recorded();
    timeBare(manager, server.origin(), requests);

    std::vector<double> replayMs;
    std::vector<double> bareMs;
    std::vector<double> ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        Replay replay = prepareReplay(change);
        double code = 0;
        double bare = 0;
        // Alternate which side goes first.
        if (pair % 2 == 0) {
            code = timeReplay(std::move(replay), server.baseUrl(), makeStore());
            bare = timeBare(manager, server.origin(), requests);
        } else {
            bare = timeBare(manager, server.origin(), requests);
            code = timeReplay(std::move(replay), server.baseUrl(), makeStore());
        }
        replayMs.push_back(code);
        bareMs.push_back(bare);
        ratios.push_back(code / bare);
    }
    const double ratio = median(ratios);
    std::printf("replay of %d changes [%s store], %d interleaved pairs, %zu requests a side:\n"
                "  replay median %.1f ms, bare QNetworkAccessManager loop median %.1f ms\n"
                "  ratio (median of pairs) %.2fx, goal <= %.1fx: %s\n",
        changeCount, name, pairs, requests.size(), median(replayMs), median(bareMs), ratio, goal,
        ratio <= goal ? "met" : "NOT met");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString variant = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("memory");
    const int pairs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    LoopbackServer server;

    if (variant == QLatin1String("memory") || variant == QLatin1String("both")) {
        runVariant("memory", server, pairs, [] {
            auto store = std::make_shared<MemoryStore>();
            run(store->write(storagekeys::backendAccessToken, accessToken));
            return std::shared_ptr<SecureStore>(store);
        });
    }
    if (variant == QLatin1String("keychain") || variant == QLatin1String("both")) {
        const QString service = QStringLiteral("LapidorBench");
        run(KeychainSecureStore(service).write(storagekeys::backendAccessToken, accessToken));
        // A new memory layer per replay, as in a new run: the token is read from the keychain
        // once.
        runVariant("keychain", server, pairs, [service] {
            return std::shared_ptr<SecureStore>(std::make_shared<CachingSecureStore>(
                std::make_shared<KeychainSecureStore>(service)));
        });
        run(KeychainSecureStore(service).remove(storagekeys::backendAccessToken));
    }
    return 0;
}
