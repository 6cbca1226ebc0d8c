#pragma once

#include "core/async/clock.h"
#include "core/async/stream.h"
#include "core/async/worker.h"
#include "core/network/backend_api_exception.h"
#include "core/network/http_limits.h"
#include "core/network/network_exception.h"
#include "core/platform/secure_store.h"
#include "core/utils/json.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace lapidor {

class BackendReachability;

// Query parameters in order; entries whose value is none or empty are dropped.
using QueryParams = std::vector<std::pair<QString, std::optional<QString>>>;
// Text form fields of a multipart upload, in order.
using FormFields = QList<QPair<QString, QString>>;
// Extra request headers (name, value), sent as given after the client's own.
using RequestHeaders = QList<QPair<QByteArray, QByteArray>>;

// The Idempotency-Key header of a creation that may be sent more than once; none for an empty
// key (the client then makes one for the call).
inline RequestHeaders idempotencyKeyHeader(const QString &key)
{
    if (key.isEmpty())
        return {};
    return { { QByteArrayLiteral("Idempotency-Key"), key.toUtf8() } };
}

// The one REST client of the application: JSON over HTTP(S) with the session's bearer token,
// one shared token refresh on 401, and every non-2xx answer as a BackendApiException.
// Paths begin with "/"; a path segment built from data must be encoded by the caller
// (encodePathSegment).
//
// A failure to reach the server, or no complete answer within the time limit, is a
// NetworkException; a 2xx body that is not JSON, not valid UTF-8 or larger than the limit is
// a FormatException. Operations may outlive the client object: they keep what they
// need alive, and close() (or destruction) ends the requests still on the wire.
//
// Every POST carries an Idempotency-Key: the caller's (idempotencyKeyHeader), else one made for
// the call. The call's repeat after a refresh sends the same key and the same bytes (a multipart
// body keeps a boundary taken from the key), so a server that made a record from an attempt
// whose answer was lost answers the repeat with it. A caller that lets the user send the same
// creation again passes the key it kept for it.
class BackendApiClient
{
public:
    BackendApiClient(QString baseUrl, std::shared_ptr<SecureStore> store,
        std::shared_ptr<Clock> clock, HttpLimits limits = {});
    ~BackendApiClient();
    BackendApiClient(const BackendApiClient &) = delete;
    BackendApiClient &operator=(const BackendApiClient &) = delete;

    // From now on every exchange tells reachability whether the backend answered: a socket
    // failure or a time-out makes it unreachable, any HTTP answer reachable.
    void setReachability(std::shared_ptr<BackendReachability> reachability);

    // The base URL without its trailing "/".
    const QString &baseUrl() const { return m_baseUrl; }

    QCoro::Task<Json> getJson(QString path, QueryParams query = {});
    QCoro::Task<Json> getJsonList(QString path, QueryParams query = {});
    // The body of a 2xx answer to a GET as UTF-8 text, not yet parsed: for a caller that
    // parses a large answer off the UI thread with parseJsonObject. The same limits, refresh,
    // resending and errors as getJson, up to the reading of the JSON. A large body keeps
    // jsonReadRoom after its text, so that it is read where it is.
    QCoro::Task<QByteArray> getJsonText(QString path, QueryParams query = {});
    // Reads a getJsonText body as getJson reads its answer: FormatException when it is not
    // JSON, BackendApiException (500) when it is not an object. Safe on any thread.
    static Json parseJsonObject(const QByteArray &utf8Text);
    // The same for a list answer, as getJsonList reads it.
    static Json parseJsonList(const QByteArray &utf8Text);
    // getJson (getJsonList) whose answer is parsed and made into records by decode on a worker
    // thread, so that the UI thread takes finished records however large the answer. decode
    // gets the answer and touches nothing of the UI thread; what it throws reaches the caller.
    template <class F>
    QCoro::Task<std::invoke_result_t<F &, const Json &>> getDecoded(
        QString path, QueryParams query, F decode);
    template <class F>
    QCoro::Task<std::invoke_result_t<F &, const Json &>> getListDecoded(
        QString path, QueryParams query, F decode);
    // body none sends "{}".
    QCoro::Task<Json> postJson(QString path, std::optional<Json> body = std::nullopt,
        QueryParams query = {}, RequestHeaders headers = {});
    // postJson with a body already written as JSON text, for a caller that reads one text
    // member of the answer (a creation's "id"): the answer is checked as postJson reads it,
    // with the same errors, and only the member is built; a member that is missing or no text
    // is the TypeError jsonString gives.
    QCoro::Task<QString> postJsonForText(
        QString path, QByteArray jsonBody, std::string key, RequestHeaders headers = {});
    QCoro::Task<Json> putJson(QString path, std::optional<Json> body = std::nullopt);
    // putJson for a caller that does not use the answer: it is checked as putJson reads it
    // (the same errors), without being built.
    QCoro::Task<void> putJsonUnread(QString path, std::optional<Json> body = std::nullopt);
    // putJsonUnread with a body already written as JSON text.
    QCoro::Task<void> putJsonTextUnread(QString path, QByteArray jsonBody);
    QCoro::Task<Json> patchJson(QString path, Json body);
    // DELETE; an empty answer body is fine, a non-empty one must be JSON and is discarded.
    QCoro::Task<void> deleteResource(QString path);
    // The raw body of a GET that accepts the given type ("application/pdf", "image/*").
    QCoro::Task<QByteArray> getBytes(QString path, QByteArray accept, QueryParams query = {});
    QCoro::Task<Json> uploadMultipart(QString path, QByteArray fileBytes, QString fileName,
        QString contentType, FormFields fields = {}, RequestHeaders headers = {});

    // Renews the token pair once for all concurrent callers; true when a new pair was stored.
    QCoro::Task<bool> refreshAccessToken();

    // Tells, with a reason for the log, that the server will not renew the session: the
    // refresh was refused (4xx), or a renewal was needed and no refresh token was stored.
    // The client itself changes no session state; the session notifier ends the session.
    Stream<QString> sessionRefused() const;

    // Closes the HTTP client: requests on the wire fail with a NetworkException, and so does
    // every later request.
    void close();

private:
    // The answer's text parsed by parse and given to decode, both on a worker.
    template <class F>
    static QCoro::Task<std::invoke_result_t<F &, const Json &>> decodedOnWorker(
        QCoro::Task<QByteArray> answer, Json (*parse)(const QByteArray &), F decode);

    struct Private;
    std::shared_ptr<Private> d;
    QString m_baseUrl;
};

template <class F>
QCoro::Task<std::invoke_result_t<F &, const Json &>> BackendApiClient::decodedOnWorker(
    QCoro::Task<QByteArray> answer, Json (*parse)(const QByteArray &), F decode)
{
    QByteArray text = co_await std::move(answer);
    co_return co_await onWorker(
        [text = std::move(text), parse, decode = std::move(decode)]() mutable {
            auto tree = std::make_unique<Json>(parse(text));
            auto records = decode(std::as_const(*tree));
            // Freeing a large tree takes as long as a good part of its parse: a later job does
            // it, so the records reach the caller first.
            startOnWorkerPool([tree = std::shared_ptr<Json>(std::move(tree))] {});
            return records;
        });
}

template <class F>
QCoro::Task<std::invoke_result_t<F &, const Json &>> BackendApiClient::getDecoded(
    QString path, QueryParams query, F decode)
{
    return decodedOnWorker(
        getJsonText(std::move(path), std::move(query)), parseJsonObject, std::move(decode));
}

template <class F>
QCoro::Task<std::invoke_result_t<F &, const Json &>> BackendApiClient::getListDecoded(
    QString path, QueryParams query, F decode)
{
    return decodedOnWorker(
        getJsonText(std::move(path), std::move(query)), parseJsonList, std::move(decode));
}

} // namespace lapidor
