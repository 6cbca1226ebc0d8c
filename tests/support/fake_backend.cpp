/*
 * Runs a cpp-httplib server on a loopback port, records the requests that reach it and answers
 * them from routes a test has registered. A request goes through serve(), which records it, gets a
 * reply from replyFor(), waits at a gate or for a delay if the reply says so, and then writes the
 * response whole or through streamBody(). The test's thread and the server's threads share the
 * routes, records and gates under m_mutex, which is released before a handler runs or a gate
 * blocks. Shutdown has to raise m_stopping and open the gates before it joins the server thread.
 */
#include "support/fake_backend.h"

#include <QTest>
#include <QUrl>

#include <httplib.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace lapidor::test {

namespace {

// The explicit size keeps embedded NUL characters, which a plain C string conversion would cut at.
QString fromStd(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QByteArray bytes(const std::string &text)
{
    // Copies the bytes without decoding them, so binary bodies and header values stay exactly as
    // received.
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::string toStd(const QByteArray &data)
{
    return std::string(data.constData(), size_t(data.size()));
}

// As servers read forms: "+" is a space, then percent-decoding.
QString decodeQueryPart(QString part)
{
    // This must come before the percent-decoding, or an encoded plus would turn into a space too:
    // "a+b%2Bc" has to give "a b+c".
    part.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(part.toUtf8());
}

// Keeps order and duplicates, which a map would lose. Empty pieces are dropped: "a=1&&b" gives
// ("a", "1") and ("b", "").
QList<QPair<QString, QString>> decodeQuery(const QString &rawQuery)
{
    QList<QPair<QString, QString>> items;
    const QStringList pieces = rawQuery.split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        // Only the first "=" separates name from value, so "t=a=b" gives "t" and "a=b". The split
        // comes before the decoding, so an encoded "%3D" is never taken for the separator.
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        if (equals < 0)
            items.append({ decodeQueryPart(piece), QString() });
        else
            items.append(
                { decodeQueryPart(piece.left(equals)), decodeQueryPart(piece.mid(equals + 1)) });
    }
    return items;
}

// cpp-httplib puts the peer's addresses among the headers; they were never sent.
bool isServerNote(const std::string &name)
{
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR"
        || name == "LOCAL_PORT";
}

// Works from the raw request target because routes compare paths as sent. The target
// "/api/a%2Fb?q=1" becomes the path "/api/a%2Fb" and the raw query "q=1".
RecordedRequest record(const httplib::Request &request)
{
    RecordedRequest recorded;
    recorded.method = fromStd(request.method);
    const QString target = fromStd(request.target);
    const qsizetype question = target.indexOf(QLatin1Char('?'));
    recorded.path = question < 0 ? target : target.left(question);
    recorded.rawQuery = question < 0 ? QString() : target.mid(question + 1);
    recorded.query = decodeQuery(recorded.rawQuery);
    for (const auto &[name, value] : request.headers) {
        if (!isServerNote(name))
            recorded.headers.append({ bytes(name), bytes(value) });
    }
    recorded.body = bytes(request.body);
    // The map is ordered by field name, so parts with different names are listed by name and not
    // in the order they were sent.
    for (const auto &[name, file] : request.files)
        recorded.parts.append({ fromStd(file.name), fromStd(file.filename),
            fromStd(file.content_type), bytes(file.content) });
    return recorded;
}

QString describe(const RecordedRequest &request)
{
    QString text = request.method + QLatin1Char(' ') + request.path;
    if (!request.rawQuery.isEmpty())
        text += QLatin1Char('?') + request.rawQuery;
    return text;
}

// The comparison is case-sensitive, and "*" is a wildcard only on the route's side.
bool methodMatches(const QString &routeMethod, const QString &method)
{
    return routeMethod == QLatin1String("*") || routeMethod == method;
}

} // namespace

// --- RecordedRequest ---

QString RecordedRequest::decodedPath() const
{
    // An encoded slash becomes a plain one here: "/api/orders/a%2Fb" gives "/api/orders/a/b". The
    // result can no longer be split into its original segments.
    return QUrl::fromPercentEncoding(path.toUtf8());
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Returns the first match when a header was sent more than once. A missing header and an empty one
// both give an empty array; hasHeader() tells them apart.
QByteArray RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

// The first of several equal keys wins. A key sent without a value gives an empty string, while an
// absent key gives nullopt.
std::optional<QString> RecordedRequest::queryValue(const QString &key) const
{
    for (const auto &[name, value] : query) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}

nlohmann::ordered_json RecordedRequest::json() const
{
    // An empty body is not valid JSON and throws too. When a handler lets the exception out,
    // replyFor() turns it into a 500 reply.
    return nlohmann::ordered_json::parse(body.constBegin(), body.constEnd());
}

// --- FakeGate ---

void FakeGate::open()
{
    {
        // The flag changes under the lock so that a thread in pass() cannot test it, miss the
        // notification and then sleep forever.
        std::lock_guard lock(m_mutex);
        m_open = true;
    }
    m_opened.notify_all();
}

bool FakeGate::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_open;
}

int FakeGate::waiting() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

// Blocks the calling server thread until open() is called, or returns at once if the gate is open
// already. The wait releases the mutex, so open() and waiting() work meanwhile, and the predicate
// sends a spurious wake-up back to sleep.
void FakeGate::pass()
{
    std::unique_lock lock(m_mutex);
    ++m_waiting;
    m_opened.wait(lock, [this] { return m_open; });
    --m_waiting;
}

// --- FakeReply ---

FakeReply FakeReply::json(const nlohmann::ordered_json &body, int status)
{
    FakeReply reply;
    reply.status = status;
    reply.body = QByteArray::fromStdString(body.dump());
    reply.contentType = "application/json; charset=utf-8";
    return reply;
}

FakeReply FakeReply::text(const QByteArray &body, int status, const QByteArray &contentType)
{
    FakeReply reply;
    reply.status = status;
    reply.body = body;
    reply.contentType = contentType;
    return reply;
}

// Body and content type both stay empty, which makes serve() set no content at all.
FakeReply FakeReply::empty(int status)
{
    FakeReply reply;
    reply.status = status;
    return reply;
}

// Deflates the repeated piece in rounds of about 1 MiB of input, reusing one batch buffer. With a
// piece of 10 bytes and 250000 repeats, perBatch is 104857 and the rounds take 104857, 104857 and
// 40286 pieces. Only the compressed result grows with the number of repeats.
FakeReply FakeReply::gzipped(
    QByteArrayView piece, qint64 times, int status, const QByteArray &contentType)
{
    // Zeroing the struct leaves the allocator hooks null, which tells zlib to use its own.
    z_stream stream {};
    // 16 over the window bits: a gzip header and trailer around the deflate stream.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, MAX_WBITS + 16, 9,
            Z_DEFAULT_STRATEGY)
        != Z_OK)
        throw std::runtime_error("zlib could not start deflating");
    QByteArray batch;
    // An empty piece must not reach the division, and a piece larger than 1 MiB still needs one
    // copy in each batch.
    const qint64 perBatch = piece.isEmpty() ? 1 : std::max<qint64>(1, (1 << 20) / piece.size());
    for (qint64 i = 0; i < std::min(perBatch, times); ++i)
        batch.append(piece);
    QByteArray body;
    char out[1 << 16];
    qint64 left = times;
    int flush = Z_NO_FLUSH;
    // The body runs at least once, so zero repeats still produce a complete gzip stream of an
    // empty body.
    while (flush != Z_FINISH) {
        const qint64 now = std::min(left, perBatch);
        left -= now;
        // The last round has to ask for Z_FINISH, since that is what makes zlib write out its
        // pending data and the gzip trailer.
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef *>(batch.data());
        stream.avail_in = uInt(now * piece.size());
        // One round of input can yield more than the 64 KiB output buffer holds. A completely
        // filled buffer means more may be pending, so deflate is called again until some space is
        // left over.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out);
            stream.avail_out = sizeof out;
            deflate(&stream, flush);
            body.append(out, qsizetype(sizeof out - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    // The header does more than inform the client: serve() looks for it and then streams the body,
    // so that the server does not compress it a second time.
    return text(body, status, contentType).withHeader("Content-Encoding", "gzip");
}

// Like the other modifiers, this changes a copy, so calls can be chained and one base reply can
// serve several variants. A name added twice is kept twice.
FakeReply FakeReply::withHeader(const QByteArray &name, const QByteArray &value) const
{
    FakeReply reply = *this;
    reply.headers.append({ name, value });
    return reply;
}

// Copies of the reply share the gate, so a single open() releases every request held by any of
// them.
FakeReply FakeReply::heldBy(std::shared_ptr<FakeGate> gate) const
{
    FakeReply reply = *this;
    reply.gate = std::move(gate);
    return reply;
}

FakeReply FakeReply::delayedBy(int ms) const
{
    FakeReply reply = *this;
    reply.delayMs = ms;
    return reply;
}

FakeReply FakeReply::inChunks() const
{
    FakeReply reply = *this;
    reply.chunked = true;
    return reply;
}

FakeReply FakeReply::stallingAfterHeaders() const
{
    FakeReply reply = *this;
    reply.stallBody = true;
    return reply;
}

// Any value other than "gate" and "length" is treated as "chunks". The gate is used only for
// "gate".
FakeReply FakeReply::stalled(const QString &how, std::shared_ptr<FakeGate> gate) const
{
    if (how == QLatin1String("gate"))
        return heldBy(std::move(gate));
    if (how == QLatin1String("length"))
        return stallingAfterHeaders();
    return inChunks().stallingAfterHeaders();
}

// --- RoutePattern ---

RoutePattern::RoutePattern(const char *exactPath)
    : m_exact(QString::fromUtf8(exactPath))
{ }

RoutePattern::RoutePattern(const QString &exactPath)
    : m_exact(exactPath)
{ }

// Anchoring makes "/api/orders/(\d+)" refuse "/api/orders/7/lines". It adds only a non-capturing
// group, so capture numbers do not shift, and the options are passed again because the anchored
// pattern is just a string.
RoutePattern::RoutePattern(const QRegularExpression &pattern)
    : m_regex(QRegularExpression(
        QRegularExpression::anchoredPattern(pattern.pattern()), pattern.patternOptions()))
{
    // Throwing here makes a mistyped pattern fail where the route is registered, instead of as a
    // route that never matches.
    if (!m_regex->isValid())
        throw std::invalid_argument(
            "RoutePattern: invalid regular expression " + pattern.pattern().toStdString());
}

// Writes captures only when a regular expression matches; an exact path or a failed match leaves
// the list as it was.
bool RoutePattern::matches(const QString &path, QStringList *captures) const
{
    if (!m_regex)
        return path == m_exact;
    const QRegularExpressionMatch match = m_regex->match(path);
    if (!match.hasMatch())
        return false;
    // Entry 0 is the whole match and is dropped, so "/api/orders/(\d+)" on "/api/orders/42" gives
    // just "42".
    if (captures)
        *captures = match.capturedTexts().mid(1);
    return true;
}

QString RoutePattern::toString() const
{
    return m_regex ? m_regex->pattern() : m_exact;
}

// --- FakeBackend ---

struct FakeBackend::Route
{
    QString method;
    RoutePattern path;
    // None passes the request on to earlier routes.
    std::function<std::optional<FakeReply>(const RecordedRequest &)> answer;
};

FakeBackend::FakeBackend()
    : m_server(std::make_unique<httplib::Server>())
{
    // Held and delayed requests each keep a thread; leave room for them.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(16); };
    // One request per connection: a kept-alive idle connection would hold the shutdown for
    // the whole keep-alive time.
    m_server->set_keep_alive_max_count(1);
    m_server->set_keep_alive_timeout(1);
    // The handler holds a pointer to this object, so the server thread has to be joined before the
    // members are destroyed.
    const auto handler = [this](const httplib::Request &request, httplib::Response &response) {
        serve(request, response);
    };
    // The catch-all patterns leave the choice of a route to replyFor(), where routes can be added
    // or cleared while the server runs.
    m_server->Get(".*", handler);
    m_server->Post(".*", handler);
    m_server->Put(".*", handler);
    m_server->Patch(".*", handler);
    m_server->Delete(".*", handler);
    m_server->Options(".*", handler);

    // The port is chosen once and kept, since startListening() has to bind the same one for URLs
    // already handed out to stay valid.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("FakeBackend: could not bind a port on 127.0.0.1");
    runListenLoop();
}

void FakeBackend::runListenLoop()
{
    // The socket already listens, so connections made before the loop runs wait in its queue.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // stop() before the accept loop has started would be lost and the join would hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!m_server->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The join waits for requests in progress. Unlike the destructor, this opens no gate and leaves
// m_stopping unset, so a request still held keeps it waiting.
void FakeBackend::stopListening()
{
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void FakeBackend::startListening()
{
    // A joinable thread means the server was never stopped, and the call then does nothing.
    if (m_thread.joinable())
        return;
    if (!m_server->bind_to_port("127.0.0.1", m_port))
        throw std::runtime_error("FakeBackend: could not bind its port again");
    runListenLoop();
}

// The order matters: mark the stop, wake the delayed requests, open the gates, and only then stop
// the server and join. Joining first would wait for server threads that are still blocked in
// hold() or pause().
FakeBackend::~FakeBackend()
{
    std::vector<std::shared_ptr<FakeGate>> gates;
    {
        // Setting the flag and copying the gates under one lock leaves no gap: a request in hold()
        // has either put its gate in this copy or will see m_stopping and not wait.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        gates = m_gates;
    }
    m_stop.notify_all();
    for (const auto &gate : gates)
        gate->open();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

QString FakeBackend::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString FakeBackend::baseUrl() const
{
    return origin() + QStringLiteral("/api");
}

// Wrapping the result in an optional means such a route never passes a request on, so it hides
// earlier routes for the requests it matches.
void FakeBackend::on(const QString &method, const RoutePattern &path, Handler handler)
{
    auto route = std::make_shared<Route>(
        Route { method, path, [handler = std::move(handler)](const RecordedRequest &request) {
                   return std::optional<FakeReply>(handler(request));
               } });
    std::lock_guard lock(m_mutex);
    m_routes.push_back(std::move(route));
}

void FakeBackend::on(const QString &method, const RoutePattern &path, const FakeReply &reply)
{
    // The reply is captured by value, so later changes to the caller's object have no effect,
    // though a gate in it stays shared.
    on(method, path, [reply](const RecordedRequest &) { return reply; });
}

// The replies are used up by all matching requests together. With two replies, the third matching
// request falls through to an earlier route, or to the 404 if there is none.
void FakeBackend::onSequence(
    const QString &method, const RoutePattern &path, QList<FakeReply> replies)
{
    // Handlers run one at a time, so the queue needs no lock of its own.
    auto queue = std::make_shared<QList<FakeReply>>(std::move(replies));
    auto route = std::make_shared<Route>(
        Route { method, path, [queue](const RecordedRequest &) -> std::optional<FakeReply> {
                   if (queue->isEmpty())
                       return std::nullopt;
                   return queue->takeFirst();
               } });
    std::lock_guard lock(m_mutex);
    m_routes.push_back(std::move(route));
}

void FakeBackend::clearRoutes()
{
    // A request being answered keeps its own shared pointers to the routes it matched, so clearing
    // them is possible at that moment.
    std::lock_guard lock(m_mutex);
    m_routes.clear();
}

void FakeBackend::requireBearerToken(const QString &token)
{
    std::lock_guard lock(m_mutex);
    m_token = token;
}

void FakeBackend::allowWithoutToken(const QString &method, const RoutePattern &path)
{
    std::lock_guard lock(m_mutex);
    m_public.emplace_back(method, path);
}

QList<RecordedRequest> FakeBackend::requests() const
{
    // Returns a copy, which the test can go through while server threads append new requests.
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// Compares the path as sent and ignores the query. "*" is no wildcard here.
QList<RecordedRequest> FakeBackend::requests(const QString &method, const QString &path) const
{
    std::lock_guard lock(m_mutex);
    QList<RecordedRequest> matching;
    for (const RecordedRequest &request : m_requests) {
        if (request.method == method && request.path == path)
            matching.append(request);
    }
    return matching;
}

int FakeBackend::requestCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_requests.size());
}

// Forgets the unexpected requests too, so later checks cover only what comes afterwards.
void FakeBackend::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
    m_unexpected.clear();
}

QStringList FakeBackend::unexpectedRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_unexpected;
}

// Counts requests as they arrive, not as they are answered, so a request held at a gate is
// included. More than count also satisfies it, and a timeout gives false.
bool FakeBackend::waitForRequests(int count, int timeoutMs) const
{
    return QTest::qWaitFor([this, count] { return requestCount() >= count; }, timeoutMs);
}

void FakeBackend::serve(const httplib::Request &request, httplib::Response &response)
{
    const RecordedRequest recorded = record(request);
    {
        std::lock_guard lock(m_mutex);
        // Recording comes before any waiting or answering, which lets a test see a request that is
        // still held.
        m_requests.append(recorded);
    }
    const FakeReply reply = replyFor(recorded);
    if (reply.gate)
        hold(reply.gate);
    if (reply.delayMs > 0)
        pause(reply.delayMs);

    response.status = reply.status;
    bool encoded = false;
    for (const auto &[name, value] : reply.headers) {
        response.set_header(toStd(name), toStd(value));
        encoded = encoded || name.compare("Content-Encoding", Qt::CaseInsensitive) == 0;
    }
    // A body given whole is compressed by the server when the client accepts it; one that
    // carries its own encoding goes out as it is (a body from a provider with a length is
    // never compressed).
    if (reply.chunked || reply.stallBody || encoded) {
        streamBody(response, reply);
    } else if (!reply.body.isEmpty() || !reply.contentType.isEmpty()) {
        // A body without a type still needs one. A type with an empty body also comes here, so its
        // header is sent.
        const QByteArray type = reply.contentType.isEmpty() ? QByteArray("application/octet-stream")
                                                            : reply.contentType;
        response.set_content(toStd(reply.body), toStd(type));
    }
}

// Collects the matching routes under m_mutex, then asks them in turn after releasing it. The first
// reply wins.
FakeReply FakeBackend::replyFor(const RecordedRequest &request)
{
    std::vector<std::pair<std::shared_ptr<Route>, QStringList>> candidates;
    {
        std::lock_guard lock(m_mutex);
        // The token check comes before the routes, so a refused request uses up no sequence reply
        // and is not listed as unexpected, though it is already recorded.
        if (m_token) {
            bool isPublic = false;
            for (const auto &[method, path] : m_public)
                isPublic = isPublic
                    || (methodMatches(method, request.method) && path.matches(request.path));
            // The whole value must match exactly, including the case of "Bearer". A missing header
            // reads as empty and fails as well.
            const QByteArray expected = "Bearer " + m_token->toUtf8();
            if (!isPublic && request.header("Authorization") != expected)
                return FakeReply::json(
                    { { "statusCode", 401 }, { "message", "Unauthorized" } }, 401);
        }
        // Walking backwards puts the newest route first.
        for (auto route = m_routes.rbegin(); route != m_routes.rend(); ++route) {
            QStringList captures;
            if (methodMatches((*route)->method, request.method)
                && (*route)->path.matches(request.path, &captures))
                candidates.emplace_back(*route, captures);
        }
    }

    {
        // m_mutex is free at this point, so a handler may call on() or requests() without
        // deadlock. The order is m_handlerMutex first, then m_mutex; code holding m_mutex must not
        // take the handler lock.
        std::lock_guard handlerLock(m_handlerMutex);
        for (const auto &[route, captures] : candidates) {
            // Each route gets its own copy with its own captures. The request stored in m_requests
            // keeps an empty list.
            RecordedRequest seen = request;
            seen.captures = captures;
            try {
                if (std::optional<FakeReply> reply = route->answer(seen))
                    return *reply;
            } catch (const std::exception &e) {
                const QString what = QString::fromUtf8(e.what());
                {
                    std::lock_guard lock(m_mutex);
                    m_unexpected.append(describe(request) + QStringLiteral(" (handler threw: ")
                        + what + QLatin1Char(')'));
                }
                return FakeReply::json(
                    { { "statusCode", 500 },
                        { "message", "Fake handler threw: " + what.toStdString() } },
                    500);
            }
        }
    }

    {
        // Reached when no route matched or every matching one passed.
        std::lock_guard lock(m_mutex);
        m_unexpected.append(describe(request));
    }
    return FakeReply::json(
        { { "statusCode", 404 },
            { "message", "No fake route for " + describe(request).toStdString() } },
        404);
}

// The gate must be in m_gates before the wait, or the destructor could not open it. The lock is
// released first because pass() can block for long, and the test needs m_mutex meanwhile.
void FakeBackend::hold(const std::shared_ptr<FakeGate> &gate)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_gates.push_back(gate);
    }
    gate->pass();
}

// Installs a provider that the server calls repeatedly with the offset reached so far. A chunked
// body of 10000 bytes goes out as 4096, 4096 and 1808 bytes.
void FakeBackend::streamBody(httplib::Response &response, const FakeReply &reply)
{
    static constexpr std::size_t piece = 4096;
    const std::string type = toStd(
        reply.contentType.isEmpty() ? QByteArray("application/octet-stream") : reply.contentType);
    // The providers run after serve() has returned and its reply is gone, so they share ownership
    // of the body.
    auto body = std::make_shared<std::string>(toStd(reply.body));
    // The headers are on the wire when a provider first runs; a stalled one waits here until
    // the backend stops, then drops the connection.
    auto stall = reply.stallBody ? std::make_shared<FakeGate>() : nullptr;
    if (reply.chunked) {
        response.set_chunked_content_provider(
            type, [this, body, stall](std::size_t offset, httplib::DataSink &sink) {
                if (stall) {
                    hold(stall);
                    return false;
                }
                // Without a length, only done() tells the client that the body has ended. An empty
                // body gets here on the first call.
                if (offset >= body->size()) {
                    sink.done();
                    return true;
                }
                return sink.write(body->data() + offset, std::min(piece, body->size() - offset));
            });
        return;
    }
    response.set_content_provider(body->size(), type,
        [this, body, stall](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
            if (stall) {
                hold(stall);
                return false;
            }
            return sink.write(body->data() + offset, std::min(piece, length));
        });
}

// Waits on m_stop rather than sleeping, so the destructor can cut a long delay short. The mutex is
// released during the wait, and other requests go on.
void FakeBackend::pause(int ms)
{
    std::unique_lock lock(m_mutex);
    m_stop.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stopping; });
}

QString unreachableBaseUrl()
{
    // A port bound for the life of the process and never listened on: a connection is refused,
    // and no server of another test running meanwhile can take the port, as it could take the
    // port of a server that has gone.
    static const int port = [] {
        // The descriptor is deliberately left open, since closing it would free the port.
        // SOCK_CLOEXEC keeps it out of programs the test starts.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port in the zeroed address is 0, which asks the system for a free one; getsockname()
        // then has to read back which port it gave.
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            qFatal("no port for an unreachable base URL");
        return int(ntohs(address.sin_port));
    }();
    return QStringLiteral("http://127.0.0.1:%1/api").arg(port);
}

} // namespace lapidor::test
