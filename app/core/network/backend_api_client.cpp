#include "core/network/backend_api_client.h"
#include "core/network/reply_reader.h"
#include "core/utils/json_check.h"

#include "core/async/single_flight.h"
#include "core/config/backend_config.h"
#include "core/network/backend_reachability.h"
#include "core/storage/auth_storage_lock.h"
#include "core/storage/secure_storage_keys.h"
#include "core/utils/utf8.h"
#include "core/utils/uuid.h"

#include <QCryptographicHash>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

namespace lapidor {

using namespace std::chrono_literals;

namespace {

constexpr int refreshAttempts = 4;
// The wait after attempt n before attempt n + 1.
constexpr Milliseconds refreshWaits[refreshAttempts - 1] = { 500ms, 2000ms, 8000ms };
// The attempts of one refresh, and the waits between them, end within this time of its start:
// an endpoint that accepts and never answers fails the waiting calls after this long, not after
// four request time limits and the waits. Each attempt's time limit is what is left.
constexpr Milliseconds refreshDeadline = 35000ms;
// A refresh result is reused for this long, so a burst of 401s right after a refresh neither
// starts another one nor waits.
constexpr qint64 refreshReuseUs = 2'000'000;

enum class HeaderSet { Json, Bytes, Multipart };

struct Upload
{
    QByteArray fileBytes;
    QString fileName;
    QString contentType;
    FormFields fields;
    // Empty: Qt's random one.
    QByteArray boundary;
};

// A request as the operation describes it; it is built anew for every attempt, so a repeat
// after a refresh carries the new token (and a fresh multipart body with the same boundary).
struct Outgoing
{
    QByteArray verb;
    QUrl url;
    HeaderSet headers = HeaderSet::Json;
    std::optional<QByteArray> body;
    std::optional<Upload> upload;
    RequestHeaders extraHeaders;
    // Instead of the client's limit for the kind of request.
    std::optional<Milliseconds> timeLimit;
};

struct Incoming
{
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    // The access token the request carried; empty for the refresh.
    QString sentToken;

    bool isSuccess() const { return status >= 200 && status <= 299; }
};

struct LaterDeleter
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

// The charset parameter of a content type, without quotes; empty when there is none. Read in
// place: every answer's type is looked at.
QByteArrayView charsetOf(QByteArrayView contentType)
{
    qsizetype from = contentType.indexOf(';');
    while (from >= 0) {
        const qsizetype next = contentType.indexOf(';', from + 1);
        const QByteArrayView parameter
            = contentType.sliced(from + 1, (next < 0 ? contentType.size() : next) - from - 1)
                  .trimmed();
        from = next;
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0
            || parameter.first(equals).trimmed().compare("charset", Qt::CaseInsensitive) != 0)
            continue;
        QByteArrayView charset = parameter.sliced(equals + 1).trimmed();
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
            charset = charset.sliced(1, charset.size() - 2);
        return charset;
    }
    return {};
}

// Whether a body is read as UTF-8: by the charset of the content type; without one, for JSON.
bool readsAsUtf8(QByteArrayView contentType, QByteArrayView charset)
{
    if (charset.isEmpty()) {
        const qsizetype end = contentType.indexOf(';');
        return (end < 0 ? contentType : contentType.first(end))
                   .trimmed()
                   .compare("application/json", Qt::CaseInsensitive)
            == 0;
    }
    // The name the backend sends, without a copy for the decoder's lookup.
    if (charset.compare("utf-8", Qt::CaseInsensitive) == 0)
        return true;
    return QStringDecoder::encodingForName(charset.toByteArray().constData())
        == QStringDecoder::Utf8;
}

// The body as text: by the charset of the content type; without one (or with one we cannot
// decode), UTF-8 for JSON and ISO-8859-1 for anything else. With `strict`, a body read as
// UTF-8 that is not valid UTF-8 is a FormatException instead of replacement characters.
QString decodeText(const QByteArray &body, const QByteArray &contentType, bool strict = false)
{
    const QByteArrayView charset = charsetOf(contentType);
    if (readsAsUtf8(contentType, charset))
        return strict ? decodeUtf8Strict(body, QStringLiteral("Backend response"))
                      : QString::fromUtf8(body);
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.toByteArray().constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromLatin1(body);
}

// Error bodies are read leniently: they only become message texts.
QString textOf(const Incoming &incoming)
{
    return decodeText(incoming.body, incoming.contentType);
}

// The body of a 2xx answer as UTF-8 text for jsonParse; any other status is a
// BackendApiException. A UTF-8 body is only checked, not decoded or copied; one in another
// charset is decoded strictly.
QByteArray utf8JsonOf(const Incoming &incoming)
{
    if (!incoming.isSuccess())
        throw BackendApiException(incoming.status, textOf(incoming));
    if (!readsAsUtf8(incoming.contentType, charsetOf(incoming.contentType)))
        return decodeText(incoming.body, incoming.contentType, true).toUtf8();
    if (!QByteArrayView(incoming.body).isValidUtf8())
        throw FormatException(QStringLiteral("Backend response is not valid UTF-8"));
    return incoming.body;
}

// The decoded JSON of a 2xx answer; any other status is a BackendApiException.
Json jsonOf(const Incoming &incoming)
{
    return jsonParse(utf8JsonOf(incoming));
}

Json objectOf(const Incoming &incoming)
{
    return BackendApiClient::parseJsonObject(utf8JsonOf(incoming));
}

Json listOf(const Incoming &incoming)
{
    return BackendApiClient::parseJsonList(utf8JsonOf(incoming));
}

// An answer up to this size is parsed at once (well under a millisecond); a larger one on a
// worker, so that no answer holds the UI thread for a frame.
constexpr qsizetype inlineParseLimit = 32 * 1024;

// objectOf without building the value.
void checkObject(const Incoming &incoming)
{
    if (jsonCheck(utf8JsonOf(incoming)) != Json::value_t::object)
        throw BackendApiException(500, QStringLiteral("Backend response is not an object"));
}

// jsonString(objectOf(incoming), key) without building the rest of the answer.
QString textMemberOf(const Incoming &incoming, const std::string &key)
{
    const QByteArray text = utf8JsonOf(incoming);
    const JsonCheckedMember member = jsonCheckMember(text, key);
    if (member.kind != Json::value_t::object)
        throw BackendApiException(500, QStringLiteral("Backend response is not an object"));
    if (member.text)
        return QString::fromUtf8(member.text->data(), qsizetype(member.text->size()));
    // Missing or of another type: the typed read names it.
    return jsonString(jsonParse(text), key);
}

// A media type as "type/subtype" with optional parameters; anything else is a format error.
void checkMediaType(const QString &text)
{
    static const QString token = QStringLiteral(R"([^()<>@,;:"\\/\[\]?={} \t\x00-\x1F\x7F]+)");
    static const QString space = QStringLiteral(R"((?:(?:\r\n)?[ \t]+)*)");
    static const QString quoted = QStringLiteral(R"("(?:[^"\x00-\x1F\x7F\\]|\\.)*")");
    static const QRegularExpression pattern(
        QStringLiteral("^%1%2/%2%1(?:;%1%2=(?:%2|%3)%1)*$").arg(space, token, quoted));
    if (!pattern.match(text).hasMatch())
        throw FormatException(QStringLiteral("Invalid media type \"%1\"").arg(text));
}

// A value inside a quoted Content-Disposition parameter, as browsers write it: a line break or
// a quote cannot end the header or the parameter.
QByteArray dispositionValue(const QString &value)
{
    QByteArray bytes = value.toUtf8();
    bytes.replace("\r\n", "%0D%0A").replace('\r', "%0D%0A").replace('\n', "%0D%0A");
    bytes.replace('"', "%22");
    return bytes;
}

QHttpMultiPart *buildMultipart(const Upload &upload)
{
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    if (!upload.boundary.isEmpty())
        multipart->setBoundary(upload.boundary);
    for (const auto &[name, value] : upload.fields) {
        QHttpPart part;
        part.setRawHeader(
            "Content-Disposition", "form-data; name=\"" + dispositionValue(name) + '"');
        part.setBody(value.toUtf8());
        multipart->append(part);
    }
    QHttpPart file;
    file.setRawHeader("Content-Disposition",
        "form-data; name=\"file\"; filename=\"" + dispositionValue(upload.fileName) + '"');
    file.setRawHeader("Content-Type", upload.contentType.trimmed().toUtf8());
    file.setBody(upload.fileBytes);
    multipart->append(file);
    return multipart;
}

const QByteArray idempotencyKeyName = QByteArrayLiteral("Idempotency-Key");

// Gives a POST its Idempotency-Key once per call (the caller's when given), and an upload the
// boundary of that key: every attempt of the call, and a later call with the same key and
// content, then sends the same bytes.
void keyPost(Outgoing &out)
{
    if (out.verb != "POST")
        return;
    const auto given
        = std::find_if(out.extraHeaders.cbegin(), out.extraHeaders.cend(), [](const auto &header) {
              return header.first.compare(idempotencyKeyName, Qt::CaseInsensitive) == 0;
          });
    QByteArray key;
    if (given != out.extraHeaders.cend()) {
        key = given->second;
    } else {
        key = uuidV4().toUtf8();
        out.extraHeaders.append({ idempotencyKeyName, key });
    }
    if (out.upload)
        out.upload->boundary = "lapidor-"
            + QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(48);
}

// What every request of the kind carries; the URL and the token are set per request.
QNetworkRequest requestTemplate(HeaderSet headers)
{
    QNetworkRequest request;
    // A redirect reaches the caller as a failure; cookies are neither sent nor kept.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    acceptGzip(request);
    switch (headers) {
    case HeaderSet::Json:
        request.setRawHeader("accept", "application/json");
        request.setRawHeader("content-type", "application/json");
        break;
    case HeaderSet::Bytes:
        break; // the caller says what it accepts
    case HeaderSet::Multipart:
        request.setRawHeader("accept", "application/json");
        break;
    }
    return request;
}

// What one refresh attempt came to: a result, or a failure worth another attempt.
struct AttemptOutcome
{
    std::optional<bool> result;
    QString failure;
};

} // namespace

struct BackendApiClient::Private
{
    using Self = std::shared_ptr<Private>;

    QString baseUrl;
    std::shared_ptr<SecureStore> store;
    std::shared_ptr<Clock> clock;
    HttpLimits limits;
    QNetworkAccessManager network;
    bool closed = false;
    StreamController<QString> refused;
    std::weak_ptr<BackendReachability> reachability;

    // Each request starts as a copy of its kind's template; the last token's header is kept.
    QNetworkRequest templates[3] = { requestTemplate(HeaderSet::Json),
        requestTemplate(HeaderSet::Bytes), requestTemplate(HeaderSet::Multipart) };
    QString bearerToken;
    QByteArray bearerHeader;

    QNetworkRequest requestFor(
        const QUrl &url, HeaderSet headers, const std::optional<QString> &accessToken)
    {
        QNetworkRequest request = templates[int(headers)];
        request.setUrl(url);
        if (accessToken) {
            if (bearerHeader.isEmpty() || bearerToken != *accessToken) {
                bearerToken = *accessToken;
                bearerHeader = "Bearer " + accessToken->toUtf8();
            }
            request.setRawHeader("authorization", bearerHeader);
        }
        return request;
    }

    SingleFlight<bool> refreshFlight;
    std::optional<DateTime> lastRefreshTime;
    std::optional<bool> lastRefreshResult;

    QUrl urlFor(const QString &path, const QueryParams &query) const
    {
        QUrl url(baseUrl + path);
        QStringList pairs;
        for (const auto &[key, value] : query) {
            if (!value || value->isEmpty())
                continue;
            pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(key)) + u'='
                + QString::fromLatin1(QUrl::toPercentEncoding(*value)));
        }
        if (!pairs.isEmpty())
            url.setQuery(pairs.join(u'&'), QUrl::StrictMode);
        return url;
    }

    // One exchange on the wire: the whole answer, or a NetworkException.
    static QCoro::Task<Incoming> transmit(Self self, QNetworkRequest request, Outgoing out)
    {
        if (self->closed)
            throw NetworkException(
                NetworkException::Kind::Client, QStringLiteral("The HTTP client is closed"));
        QNetworkReply *reply = nullptr;
        if (out.upload) {
            QHttpMultiPart *multipart = buildMultipart(*out.upload);
            reply = self->network.post(request, multipart);
            multipart->setParent(reply);
        } else if (out.body) {
            reply = self->network.sendCustomRequest(request, out.verb, *out.body);
        } else {
            reply = self->network.sendCustomRequest(request, out.verb);
        }
        const std::unique_ptr<QNetworkReply, LaterDeleter> owned(reply);
        const Milliseconds timeout = out.timeLimit ? *out.timeLimit
            : out.upload                           ? self->limits.uploadTimeout
                                                   : self->limits.timeout;
        const qint64 maxBytes = out.headers == HeaderSet::Bytes ? self->limits.maxDownloadBytes
                                                                : self->limits.maxBodyBytes;
        HttpAnswer answer;
        try {
            answer = co_await receiveAnswer(reply, self->clock, timeout, maxBytes);
        } catch (const NetworkException &failure) {
            if (failure.kind() != NetworkException::Kind::Client) {
                if (auto reachability = self->reachability.lock())
                    reachability->reportUnreachable(failure.message());
            }
            throw;
        }
        if (auto reachability = self->reachability.lock())
            reachability->reportReachable();
        co_return Incoming { answer.status, std::move(answer.body), std::move(answer.contentType) };
    }

    // One attempt of an operation with the access token stored now.
    static QCoro::Task<Incoming> sendOnce(Self self, Outgoing out)
    {
        const std::optional<QString> *known = self->store->known(storagekeys::backendAccessToken);
        const std::optional<QString> token
            = known ? *known : co_await self->store->read(storagekeys::backendAccessToken);
        if (!token || token->isEmpty())
            throw BackendApiException(401, QStringLiteral("Backend access token missing"));
        QNetworkRequest request = self->requestFor(out.url, out.headers, token);
        for (const auto &[name, value] : out.extraHeaders)
            request.setRawHeader(name, value);
        Incoming incoming = co_await transmit(self, std::move(request), std::move(out));
        incoming.sentToken = *token;
        co_return incoming;
    }

    // The request, repeated once after a successful refresh when it was answered 401.
    static QCoro::Task<Incoming> send(Self self, Outgoing out)
    {
        keyPost(out);
        Incoming first = co_await sendOnce(self, out);
        if (first.status != 401)
            co_return first;
        // Another call's refresh stored a new token while this one was on the wire: the 401
        // is for the old token, and the stored one needs no refresh of its own.
        const std::optional<QString> stored
            = co_await self->store->read(storagekeys::backendAccessToken);
        if (stored && !stored->isEmpty() && *stored != first.sentToken)
            co_return co_await sendOnce(self, std::move(out));
        if (!co_await refresh(self))
            co_return first;
        co_return co_await sendOnce(self, std::move(out));
    }

    static QCoro::Task<bool> refresh(Self self)
    {
        if (!self->refreshFlight.isRunning() && self->lastRefreshResult && self->lastRefreshTime
            && self->clock->now().differenceMicroseconds(*self->lastRefreshTime) < refreshReuseUs)
            co_return *self->lastRefreshResult;
        co_return co_await self->refreshFlight.join([self] { return refreshAndRemember(self); });
    }

    static QCoro::Task<bool> refreshAndRemember(Self self)
    {
        const bool result = co_await refreshSeries(self);
        self->lastRefreshTime = self->clock->now();
        self->lastRefreshResult = result;
        co_return result;
    }

    static QCoro::Task<bool> refreshSeries(Self self)
    {
        const std::optional<QString> sent
            = co_await self->store->read(storagekeys::backendRefreshToken);
        if (!sent || sent->isEmpty()) {
            self->refused.add(QStringLiteral("no refresh token is stored"));
            co_return false;
        }
        const DateTime started = self->clock->now();
        const auto left = [&] {
            const qint64 usedUs = self->clock->now().differenceMicroseconds(started);
            return refreshDeadline
                - std::chrono::duration_cast<Milliseconds>(std::chrono::microseconds(usedUs));
        };
        QString lastFailure;
        int made = 0;
        for (int attempt = 0; attempt < refreshAttempts; ++attempt) {
            if (attempt > 0) {
                // A wait that uses up what is left leaves no time for the attempt after it.
                if (left() <= refreshWaits[attempt - 1])
                    break;
                co_await self->clock->delay(refreshWaits[attempt - 1]);
            }
            const Milliseconds limit = std::min(self->limits.timeout, left());
            if (limit <= 0ms)
                break;
            const AttemptOutcome outcome = co_await refreshAttempt(self, *sent, limit);
            ++made;
            if (outcome.result)
                co_return *outcome.result;
            lastFailure = outcome.failure;
        }
        throw BackendApiException(503,
            QStringLiteral("Token refresh failed after ") + QString::number(made)
                + QStringLiteral(" attempts: ") + lastFailure);
    }

    static QCoro::Task<AttemptOutcome> refreshAttempt(Self self, QString sent, Milliseconds limit)
    {
        Outgoing out;
        out.verb = "POST";
        out.url = QUrl(self->baseUrl + QStringLiteral("/auth/refresh"));
        out.headers = HeaderSet::Json; // without authorization: no token is passed below
        out.body = jsonDump(Json { { "refreshToken", sent } });
        out.timeLimit = limit;
        QNetworkRequest request = self->requestFor(out.url, out.headers, std::nullopt);

        Incoming incoming;
        std::optional<QString> networkError;
        try {
            incoming = co_await transmit(self, std::move(request), std::move(out));
        } catch (const NetworkException &error) {
            networkError = error.message();
        }
        if (networkError)
            co_return AttemptOutcome { std::nullopt, *networkError };

        // A sign-out, a new sign-in or another refresh replaced the token meanwhile.
        if (co_await self->store->read(storagekeys::backendRefreshToken) != sent)
            co_return AttemptOutcome { false, {} };

        const int status = incoming.status;
        if (status >= 400 && status <= 499) {
            const bool current = co_await withAuthStorageLock([self, sent]() -> QCoro::Task<bool> {
                if (co_await self->store->read(storagekeys::backendRefreshToken) != sent)
                    co_return false;
                try {
                    co_await self->store->remove(storagekeys::backendRefreshToken);
                } catch (...) {
                    // The token is refused anyway; the next 401 finds it again and gives up.
                }
                co_return true;
            });
            if (current)
                self->refused.add(QStringLiteral("the refresh was answered %1").arg(status));
            co_return AttemptOutcome { false, {} };
        }
        if (status >= 500)
            co_return AttemptOutcome { std::nullopt,
                BackendApiException::textForm(status, textOf(incoming)) };
        if (!incoming.isSuccess())
            co_return AttemptOutcome { false, {} };

        Json answer;
        try {
            answer = jsonParse(textOf(incoming).toUtf8());
        } catch (const FormatException &) {
            answer = Json(); // not JSON: no new tokens
        }
        if (!answer.is_object())
            co_return AttemptOutcome { false, {} };
        const std::optional<QString> accessToken = jsonOptString(answer, "accessToken");
        const std::optional<QString> refreshToken = jsonOptString(answer, "refreshToken");
        if (!accessToken || accessToken->isEmpty())
            co_return AttemptOutcome { false, {} };

        const bool stored = co_await withAuthStorageLock(
            [self, sent, accessToken, refreshToken]() -> QCoro::Task<bool> {
                if (co_await self->store->read(storagekeys::backendRefreshToken) != sent)
                    co_return false;
                co_await self->store->write(storagekeys::backendAccessToken, *accessToken);
                if (refreshToken && !refreshToken->isEmpty())
                    co_await self->store->write(storagekeys::backendRefreshToken, *refreshToken);
                co_return true;
            });
        co_return AttemptOutcome { stored, {} };
    }

    // ---- Operations ----

    static QCoro::Task<Json> getObject(Self self, QString path, QueryParams query)
    {
        Incoming incoming = co_await send(self, { "GET", self->urlFor(path, query) });
        if (incoming.body.size() <= inlineParseLimit)
            co_return objectOf(incoming);
        co_return co_await onWorker(
            [incoming = std::move(incoming)] { return objectOf(incoming); });
    }

    static QCoro::Task<Json> getList(Self self, QString path, QueryParams query)
    {
        Incoming incoming = co_await send(self, { "GET", self->urlFor(path, query) });
        if (incoming.body.size() <= inlineParseLimit)
            co_return listOf(incoming);
        co_return co_await onWorker([incoming = std::move(incoming)] { return listOf(incoming); });
    }

    static QCoro::Task<Json> withBody(Self self, QByteArray verb, QString path,
        std::optional<Json> body, QueryParams query, RequestHeaders headers = {})
    {
        Outgoing out { verb, self->urlFor(path, query) };
        out.body = jsonDump(body ? *body : Json::object());
        out.extraHeaders = std::move(headers);
        const Incoming incoming = co_await send(self, std::move(out));
        co_return objectOf(incoming);
    }

    static QCoro::Task<QString> withTextForText(Self self, QByteArray verb, QString path,
        QByteArray jsonBody, std::string key, RequestHeaders headers)
    {
        Outgoing out { verb, self->urlFor(path, {}) };
        out.body = std::move(jsonBody);
        out.extraHeaders = std::move(headers);
        const Incoming incoming = co_await send(self, std::move(out));
        co_return textMemberOf(incoming, key);
    }

    static QCoro::Task<void> withTextUnread(
        Self self, QByteArray verb, QString path, QByteArray jsonBody)
    {
        Outgoing out { verb, self->urlFor(path, {}) };
        out.body = std::move(jsonBody);
        const Incoming incoming = co_await send(self, std::move(out));
        checkObject(incoming);
    }

    static QCoro::Task<void> deleteResource(Self self, QString path)
    {
        const Incoming incoming = co_await send(self, { "DELETE", self->urlFor(path, {}) });
        if (incoming.isSuccess() && incoming.body.isEmpty())
            co_return;
        jsonOf(incoming); // a body must still be JSON; its content is not needed
    }

    static QCoro::Task<QByteArray> getJsonText(Self self, QString path, QueryParams query)
    {
        const Incoming incoming = co_await send(self, { "GET", self->urlFor(path, query) });
        co_return utf8JsonOf(incoming);
    }

    static QCoro::Task<QByteArray> getBytes(
        Self self, QString path, QByteArray accept, QueryParams query)
    {
        Outgoing out { "GET", self->urlFor(path, query), HeaderSet::Bytes };
        out.extraHeaders = { { QByteArrayLiteral("accept"), std::move(accept) } };
        const Incoming incoming = co_await send(self, std::move(out));
        if (!incoming.isSuccess())
            throw BackendApiException(incoming.status, textOf(incoming));
        co_return incoming.body;
    }

    static QCoro::Task<Json> uploadMultipart(
        Self self, QString path, Upload upload, RequestHeaders headers)
    {
        checkMediaType(upload.contentType);
        Outgoing out { "POST", self->urlFor(path, {}), HeaderSet::Multipart };
        out.upload = std::move(upload);
        out.extraHeaders = std::move(headers);
        const Incoming incoming = co_await send(self, std::move(out));
        co_return objectOf(incoming);
    }
};

BackendApiClient::BackendApiClient(QString baseUrl, std::shared_ptr<SecureStore> store,
    std::shared_ptr<Clock> clock, HttpLimits limits)
    : d(std::make_shared<Private>())
    , m_baseUrl(restBaseUrlFrom(baseUrl))
{
    d->baseUrl = m_baseUrl;
    d->store = std::move(store);
    d->clock = std::move(clock);
    d->limits = limits;
}

void BackendApiClient::setReachability(std::shared_ptr<BackendReachability> reachability)
{
    d->reachability = std::move(reachability);
}

BackendApiClient::~BackendApiClient()
{
    close();
}

void BackendApiClient::close()
{
    d->closed = true;
    // Aborting finishes each reply at once, so the tasks waiting for it end with a failure.
    const auto replies = d->network.findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies) {
        if (!reply->isFinished())
            reply->abort();
    }
}

QCoro::Task<Json> BackendApiClient::getJson(QString path, QueryParams query)
{
    return Private::getObject(d, std::move(path), std::move(query));
}

QCoro::Task<Json> BackendApiClient::getJsonList(QString path, QueryParams query)
{
    return Private::getList(d, std::move(path), std::move(query));
}

QCoro::Task<Json> BackendApiClient::postJson(
    QString path, std::optional<Json> body, QueryParams query, RequestHeaders headers)
{
    return Private::withBody(
        d, "POST", std::move(path), std::move(body), std::move(query), std::move(headers));
}

QCoro::Task<QString> BackendApiClient::postJsonForText(
    QString path, QByteArray jsonBody, std::string key, RequestHeaders headers)
{
    return Private::withTextForText(
        d, "POST", std::move(path), std::move(jsonBody), std::move(key), std::move(headers));
}

QCoro::Task<Json> BackendApiClient::putJson(QString path, std::optional<Json> body)
{
    return Private::withBody(d, "PUT", std::move(path), std::move(body), {});
}

QCoro::Task<void> BackendApiClient::putJsonUnread(QString path, std::optional<Json> body)
{
    return Private::withTextUnread(
        d, "PUT", std::move(path), jsonDump(body ? *body : Json::object()));
}

QCoro::Task<void> BackendApiClient::putJsonTextUnread(QString path, QByteArray jsonBody)
{
    return Private::withTextUnread(d, "PUT", std::move(path), std::move(jsonBody));
}

QCoro::Task<Json> BackendApiClient::patchJson(QString path, Json body)
{
    return Private::withBody(d, "PATCH", std::move(path), std::move(body), {});
}

QCoro::Task<void> BackendApiClient::deleteResource(QString path)
{
    return Private::deleteResource(d, std::move(path));
}

QCoro::Task<QByteArray> BackendApiClient::getJsonText(QString path, QueryParams query)
{
    return Private::getJsonText(d, std::move(path), std::move(query));
}

Json BackendApiClient::parseJsonObject(const QByteArray &utf8Text)
{
    Json json = jsonParse(utf8Text);
    if (!json.is_object())
        throw BackendApiException(500, QStringLiteral("Backend response is not an object"));
    return json;
}

Json BackendApiClient::parseJsonList(const QByteArray &utf8Text)
{
    Json json = jsonParse(utf8Text);
    if (!json.is_array())
        throw BackendApiException(500, QStringLiteral("Backend response is not a list"));
    return json;
}

QCoro::Task<QByteArray> BackendApiClient::getBytes(
    QString path, QByteArray accept, QueryParams query)
{
    return Private::getBytes(d, std::move(path), std::move(accept), std::move(query));
}

QCoro::Task<Json> BackendApiClient::uploadMultipart(QString path, QByteArray fileBytes,
    QString fileName, QString contentType, FormFields fields, RequestHeaders headers)
{
    return Private::uploadMultipart(d, std::move(path),
        Upload { std::move(fileBytes), std::move(fileName), std::move(contentType),
            std::move(fields), {} },
        std::move(headers));
}

QCoro::Task<bool> BackendApiClient::refreshAccessToken()
{
    return Private::refresh(d);
}

Stream<QString> BackendApiClient::sessionRefused() const
{
    return d->refused.stream();
}

} // namespace lapidor
