/*
 * Sends the sign-in, renewal and invite requests and turns their answers into tokens, invite data
 * or exceptions. The public calls build a body or path and end in send(), which refuses work once
 * the client is closed, waits for the whole answer, rejects a status outside 200 to 299 and
 * decodes the rest as a JSON object. The calls that yield tokens then share tokensFrom(). A
 * required tenant choice leaves login() as an exception, not as a result.
 */
#include "core/auth/backend_auth_client.h"
#include "core/network/reply_reader.h"

#include "core/config/backend_config.h"
#include "core/network/network_exception.h"
#include "core/network/path_encoding.h"
#include "core/utils/utf8.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace lapidor {

namespace {

struct DeleteLater
{
    // The request may resume from inside one of the reply's own signals, where a direct delete
    // would destroy the sender; deletion therefore waits for the event loop.
    void operator()(QObject *object) const { object->deleteLater(); }
};



QString httpStatusText(int status)
{
    return QStringLiteral("HTTP ") + QString::number(status);
}

// The first of "message", "detail" and "error" that is a non-empty text; "HTTP <status>"
// otherwise. The body itself never becomes the message.
QString extractErrorMessage(int status, const QByteArray &body)
{
    if (body.isEmpty())
        return httpStatusText(status);
    Json json;
    try {
        json = jsonParse(body);
    } catch (const FormatException &) {
        return httpStatusText(status);
    }
    if (json.is_object()) {
        // Type and emptiness are tested per key, so a useless "message" does not hide a later one:
        // {"message": "", "detail": "Code expired"} gives "Code expired".
        for (const char *key : { "message", "detail", "error" }) {
            const auto it = json.find(key);
            if (it != json.end() && it->is_string() && !it->get_ref<const std::string &>().empty())
                return asString(*it);
        }
    }
    return httpStatusText(status);
}

Json decodeObject(int status, const QByteArray &body)
{
    Json json;
    try {
        // Answers are UTF-8 JSON; a broken byte is a malformed answer, not a replaced one.
        decodeUtf8Strict(body, QStringLiteral("Auth backend response"));
        // The text decoded above is not used; that call only checks the bytes, and parsing works
        // on the raw body.
        json = jsonParse(body);
    } catch (const FormatException &) {
        throw BackendAuthException(
            status, QStringLiteral("Malformed response from auth backend (HTTP %1)").arg(status));
    }
    if (!json.is_object()) {
        throw BackendAuthException(status,
            QStringLiteral("Unexpected response shape from auth backend (HTTP %1)").arg(status));
    }
    return json;
}


// A slug in the answer wins over the one asked for: with fallback "north", an answer naming
// "south" gives "south", and one without a slug gives "north".
BackendTokens tokensFrom(const Json &answer, const std::optional<QString> &fallbackSlug)
{
    const std::optional<QString> accessToken = jsonNonEmptyText(answer, "accessToken");
    const std::optional<QString> refreshToken = jsonNonEmptyText(answer, "refreshToken");
    // Both tokens are required, as a session needs the second one for its renewal. The 500 is a
    // fixed code here; the HTTP status itself was a success.
    if (!accessToken || !refreshToken)
        throw BackendAuthException(500, QStringLiteral("Backend auth tokens missing"));
    std::optional<QString> slug = jsonNonEmptyText(answer, "tenantSlug");
    const auto user = answer.find("user");
    const ProfileNames names
        = user != answer.end() && user->is_object() ? profileNamesOf(*user) : ProfileNames {};
    return BackendTokens { *accessToken, *refreshToken, slug ? slug : fallbackSlug, names };
}

} // namespace

BackendAuthClient::BackendAuthClient(
    const QString &baseUrl, std::shared_ptr<Clock> clock, HttpLimits limits)
    : m_baseUrl(restBaseUrlFrom(baseUrl))
    , m_clock(std::move(clock))
    , m_limits(limits)
    , m_manager(std::make_unique<QNetworkAccessManager>())
{
    // With manual handling a 3xx arrives in send() as a plain status and fails the range test
    // there.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

BackendAuthClient::~BackendAuthClient()
{
    // Waiting requests are ended while the members they use, the manager among them, still exist.
    close();
}

void BackendAuthClient::close()
{
    // Set before the aborts: a caller resumed by one of them may try again at once, and send()
    // must already refuse it.
    m_closed = true;
    // abort() finishes each reply at once, which resumes and ends its waiting request.
    const auto replies = m_manager->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
        reply->abort();
}

QCoro::Task<BackendTokens> BackendAuthClient::login(
    QString email, QString password, std::optional<QString> tenantSlug)
{
    Json body { { "email", email }, { "password", password } };
    if (tenantSlug && !tenantSlug->isEmpty())
        body["tenantSlug"] = *tenantSlug;
    const Json answer = co_await postPublic(QStringLiteral("/auth/login"), std::move(body));

    const auto requiresChoice = answer.find("requiresTenantChoice");
    // The type test comes first because get<bool>() throws on other types. A
    // "requiresTenantChoice" that is not a boolean counts as no choice, and the answer is read for
    // tokens.
    if (requiresChoice != answer.end() && requiresChoice->is_boolean()
        && requiresChoice->get<bool>()) {
        QList<TenantChoice> choices;
        const auto tenants = answer.find("tenants");
        if (tenants != answer.end() && tenants->is_array()) {
            for (const Json &element : *tenants) {
                if (auto choice = TenantChoice::fromJson(element))
                    choices.append(*choice);
            }
        }
        // Elements that fromJson() rejects were skipped above, so even a filled array can end with
        // nothing to choose from. That is a failure, since the caller could not pick a slug.
        if (choices.isEmpty()) {
            throw BackendAuthException(
                500, QStringLiteral("Backend asked for a tenant choice without tenants"));
        }
        throw BackendTenantChoiceException(std::move(choices));
    }
    co_return tokensFrom(answer, tenantSlug);
}

QCoro::Task<BackendTokens> BackendAuthClient::refresh(QString refreshToken)
{
    const Json answer = co_await postPublic(
        QStringLiteral("/auth/refresh"), Json { { "refreshToken", refreshToken } });
    co_return tokensFrom(answer, std::nullopt);
}

QCoro::Task<BackendTokens> BackendAuthClient::registerWithInvite(
    QString code, QString email, QString fullName, QString password, QString verificationToken)
{
    const Json answer = co_await postPublic(QStringLiteral("/auth/register-with-invite"),
        Json {
            { "code", code },
            { "email", email },
            { "password", password },
            { "fullName", fullName },
            { "verificationToken", verificationToken },
        });
    co_return tokensFrom(answer, std::nullopt);
}

QCoro::Task<void> BackendAuthClient::sendInviteVerification(QString code, QString email)
{
    // The decoded answer is dropped, but send() still requires a 2xx status and a JSON object.
    co_await postPublic(QStringLiteral("/auth/invite-email-verification"),
        Json { { "code", code }, { "email", email } });
}

QCoro::Task<InviteInfo> BackendAuthClient::inviteInfo(QString code)
{
    QNetworkRequest request(
        QUrl(m_baseUrl + QStringLiteral("/invites/") + encodePathSegment(code)));
    request.setRawHeader("accept", "application/json");
    // No body makes send() issue a GET; the calls through postPublic() are POSTs.
    const Json answer = co_await send(std::move(request), std::nullopt);
    co_return InviteInfo::fromJson(answer);
}

// The path must bring its leading "/", because the base URL has lost its trailing one: "/api/" is
// kept as "/api" and becomes "/api/auth/login".
QCoro::Task<Json> BackendAuthClient::postPublic(QString path, Json body)
{
    QNetworkRequest request(QUrl(m_baseUrl + path));
    request.setRawHeader("content-type", "application/json");
    co_return co_await send(std::move(request), jsonDump(body));
}

// Request and body are taken by value so that the coroutine owns them across its suspension, when
// the caller's temporaries may be gone.
QCoro::Task<Json> BackendAuthClient::send(QNetworkRequest request, std::optional<QByteArray> body)
{
    if (m_closed)
        throw NetworkException(NetworkException::Kind::Client, QStringLiteral("Client is closed"));
    // The session lives in the tokens only: no cookie goes out or is kept.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    acceptGzip(request);

    const std::unique_ptr<QNetworkReply, DeleteLater> reply(
        body ? m_manager->post(request, *body) : m_manager->get(request));
    const HttpAnswer answer
        = co_await receiveAnswer(reply.get(), m_clock, m_limits.timeout, m_limits.maxBodyBytes);
    const int status = answer.status;
    const QByteArray &content = answer.body;
    // The status is judged before decoding, so an error page that is not JSON still reports its
    // own status.
    if (status < 200 || status > 299)
        throw BackendAuthException(status, extractErrorMessage(status, content));
    co_return decodeObject(status, content);
}

} // namespace lapidor

namespace lapidor {

const Provider<std::shared_ptr<BackendAuthClient>> backendAuthClientProvider {
    [](Ref &ref) {
        auto client = std::make_shared<BackendAuthClient>(
            ref.watch(backendBaseUrlProvider), ref.watch(clockProvider));
        // The dispose callback holds the client weakly and so does not prolong its life. Whoever
        // still shares the client after disposal finds it closed.
        std::weak_ptr<BackendAuthClient> weak = client;
        ref.onDispose([weak] {
            if (auto alive = weak.lock())
                alive->close();
        });
        return client;
    },
    "backendAuthClientProvider"
};

} // namespace lapidor
