#pragma once

#include "support/wait_limits.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace lapidor::test {

// One part of a multipart/form-data body.
struct RecordedPart
{
    QString name;
    QString fileName;
    QString contentType;
    QByteArray content;
};

// A request as the fake server received it.
struct RecordedRequest
{
    QString method;
    // The path as sent, still percent-encoded: "/api/orders/a%2Fb".
    QString path;
    // The text after "?", as sent.
    QString rawQuery;
    // The query decoded as a server reads it ("+" is a space), in the order sent.
    QList<QPair<QString, QString>> query;
    // Names as sent; look them up with header(), which ignores case.
    QList<QPair<QByteArray, QByteArray>> headers;
    // The body; empty for multipart/form-data, whose parts are in parts.
    QByteArray body;
    QList<RecordedPart> parts;
    // The capture groups of the regex route whose handler sees this request.
    QStringList captures;

    QString decodedPath() const;
    bool hasHeader(const QByteArray &name) const;
    QByteArray header(const QByteArray &name) const;
    std::optional<QString> queryValue(const QString &key) const;
    // The body as JSON; throws nlohmann::json::parse_error when it is not.
    nlohmann::ordered_json json() const;
};

// A door the test opens: a request held at it gets no answer until then. Once open it stays
// open.
class FakeGate
{
public:
    void open();
    bool isOpen() const;
    // The requests held at the gate now.
    int waiting() const;

private:
    friend class FakeBackend;
    void pass();

    mutable std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
    int m_waiting = 0;
};

struct FakeReply
{
    int status = 200;
    QByteArray body;
    QByteArray contentType;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Waits before answering: first at the gate, then for the delay.
    std::shared_ptr<FakeGate> gate;
    int delayMs = 0;
    // How the body goes out: whole after its Content-Length (the default; the server compresses
    // it when the client accepts that, unless the reply names its own Content-Encoding), or in
    // chunks of 4 KiB without a length; with stallBody the status line and headers go out (with
    // the length, or announcing chunks) and then nothing more until the backend stops.
    bool chunked = false;
    bool stallBody = false;

    static FakeReply json(const nlohmann::ordered_json &body, int status = 200);
    static FakeReply text(const QByteArray &body, int status = 200,
        const QByteArray &contentType = "text/plain; charset=utf-8");
    // No body at all: 204, or a bare 502 from a proxy.
    static FakeReply empty(int status);
    // A body sent gzip-compressed ("Content-Encoding: gzip"): `piece` repeated `times` times,
    // compressed as it goes, so a body that inflates to hundreds of megabytes is never held.
    static FakeReply gzipped(QByteArrayView piece, qint64 times, int status = 200,
        const QByteArray &contentType = "application/json");

    FakeReply withHeader(const QByteArray &name, const QByteArray &value) const;
    FakeReply heldBy(std::shared_ptr<FakeGate> gate) const;
    FakeReply delayedBy(int ms) const;
    FakeReply inChunks() const;
    FakeReply stallingAfterHeaders() const;
    // A reply that never completes, by how: "gate" (held at the gate, nothing sent), "length"
    // (headers with a content length, then nothing) or "chunks" (chunked headers, then nothing).
    FakeReply stalled(const QString &how, std::shared_ptr<FakeGate> gate) const;
};

// Which paths a route serves: one exact path, or a regular expression that must match the
// whole path. Paths are absolute and compared as sent (percent-encoded): "/api/orders".
class RoutePattern
{
public:
    RoutePattern(const char *exactPath);
    RoutePattern(const QString &exactPath);
    RoutePattern(const QRegularExpression &pattern);

    bool matches(const QString &path, QStringList *captures = nullptr) const;
    QString toString() const;

private:
    QString m_exact;
    std::optional<QRegularExpression> m_regex;
};

// A scriptable HTTP server on 127.0.0.1 at a free port, on threads of its own, so the event
// loop of the test stays free while it answers.
//
// Routes are method (or "*") plus RoutePattern; the route registered last is tried first, and
// a route with nothing to say (a used-up sequence) passes the request on to earlier ones. A
// request no route answers gets 404 with a JSON body and is listed in unexpectedRequests().
// Handlers run on the server's threads, one at a time: they must only touch data that is
// safe to share with the test's thread.
class FakeBackend
{
public:
    using Handler = std::function<FakeReply(const RecordedRequest &request)>;

    FakeBackend();
    ~FakeBackend();
    FakeBackend(const FakeBackend &) = delete;
    FakeBackend &operator=(const FakeBackend &) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    QString origin() const;
    // "http://127.0.0.1:<port>/api", the backend base URL for the code under test.
    QString baseUrl() const;

    // A server that goes down and comes back: stopListening() closes the port (a request then
    // finds nothing listening) and startListening() opens the same port again. Routes and
    // recorded requests stay.
    void stopListening();
    void startListening();

    void on(const QString &method, const RoutePattern &path, Handler handler);
    // The same reply to every request.
    void on(const QString &method, const RoutePattern &path, const FakeReply &reply);
    // One reply per request, in order; then the route steps aside.
    void onSequence(const QString &method, const RoutePattern &path, QList<FakeReply> replies);
    void clearRoutes();

    // From now on every request needs "Authorization: Bearer <token>" (else 401), except
    // those allowed without one, as a real server checks them.
    void requireBearerToken(const QString &token);
    void allowWithoutToken(const QString &method, const RoutePattern &path);

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requests(const QString &method, const QString &path) const;
    int requestCount() const;
    void clearRequests();
    // "GET /api/x?y=1" for every request no route answered, and for handlers that threw.
    QStringList unexpectedRequests() const;
    // Processes events until count requests have arrived; a shorter bound only says that they
    // did not come.
    bool waitForRequests(int count, int timeoutMs = hangLimitMs) const;

private:
    struct Route;

    void serve(const httplib::Request &request, httplib::Response &response);
    FakeReply replyFor(const RecordedRequest &request);
    void hold(const std::shared_ptr<FakeGate> &gate);
    void pause(int ms);
    void streamBody(httplib::Response &response, const FakeReply &reply);
    void runListenLoop();

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = -1;

    mutable std::mutex m_mutex; // guards everything below but the handler lock
    std::vector<std::shared_ptr<Route>> m_routes;
    std::optional<QString> m_token;
    std::vector<std::pair<QString, RoutePattern>> m_public;
    QList<RecordedRequest> m_requests;
    QStringList m_unexpected;
    std::vector<std::shared_ptr<FakeGate>> m_gates;
    bool m_stopping = false;
    std::condition_variable m_stop;

    std::mutex m_handlerMutex; // handlers run one at a time
};

// A base URL where nothing listens, and nothing will while the test program runs.
QString unreachableBaseUrl();

} // namespace lapidor::test

Q_DECLARE_METATYPE(lapidor::test::FakeReply)
