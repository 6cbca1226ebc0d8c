#pragma once

#include "core/auth/backend_auth_exception.h"
#include "core/auth/backend_tokens.h"
#include "core/auth/invite_info.h"
#include "core/auth/tenant_choice.h"
#include "core/config/backend_config_provider.h"
#include "core/network/http_limits.h"
#include "core/state/providers.h"
#include "core/utils/json.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;

namespace lapidor {

// The backend calls that need no access token: sign-in (with the organisation choice),
// the token renewal of a session restore, registration with an invite, its e-mail
// verification and the public invite look-up.
//
// It never sends an authorization header, keeps no cookies and follows no redirect (a 3xx is
// a failure like any other non-2xx answer), so credentials go only where they were addressed.
// Answers become typed results or BackendAuthException with a sanitised message; transport
// failures, and no complete answer within the time limit, are NetworkException; an answer
// larger than the limit is a FormatException. Nothing is logged here.
class BackendAuthClient
{
public:
    // baseUrl: the backend base URL; one trailing "/" is removed. The time limit of each
    // request runs on `clock`.
    explicit BackendAuthClient(const QString &baseUrl,
        std::shared_ptr<Clock> clock = Clock::system(), HttpLimits limits = {});
    ~BackendAuthClient();
    BackendAuthClient(const BackendAuthClient &) = delete;
    BackendAuthClient &operator=(const BackendAuthClient &) = delete;

    const QString &baseUrl() const { return m_baseUrl; }

    // Fails with BackendTenantChoiceException when the server asks for an organisation: call
    // again with one of its slugs. An empty or absent slug is not sent.
    QCoro::Task<BackendTokens> login(
        QString email, QString password, std::optional<QString> tenantSlug = std::nullopt);
    QCoro::Task<BackendTokens> refresh(QString refreshToken);
    QCoro::Task<BackendTokens> registerWithInvite(
        QString code, QString email, QString fullName, QString password, QString verificationToken);
    QCoro::Task<void> sendInviteVerification(QString code, QString email);
    // The code is sent as one path segment (ArgumentError for "", "." and "..").
    QCoro::Task<InviteInfo> inviteInfo(QString code);

    // Aborts the requests in flight (they fail with NetworkException) and refuses new ones.
    void close();

private:
    QCoro::Task<Json> postPublic(QString path, Json body);
    QCoro::Task<Json> send(QNetworkRequest request, std::optional<QByteArray> body);

    QString m_baseUrl;
    std::shared_ptr<Clock> m_clock;
    HttpLimits m_limits;
    std::unique_ptr<QNetworkAccessManager> m_manager;
    bool m_closed = false;
};

// A client on the backend base URL, closed with the provider.
extern const Provider<std::shared_ptr<BackendAuthClient>> backendAuthClientProvider;

} // namespace lapidor
