#pragma once

#include "core/async/stream.h"
#include "core/auth/auth_state.h"
#include "core/state/providers.h"
#include "core/utils/json.h"

#include <QMetaObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace lapidor {

class AccessWatch;
class BackendApiClient;
class BackendAuthClient;
struct BackendTokens;
class SecureStore;

// Owns the session: restores it at start, signs in and out, registers with an invite,
// deletes the account, keeps an access watch on the signed-in session, and ends the session
// when the server refuses to renew it (local data kept for the same user's next sign-in).
//
// Overlapping operations are ordered by a generation counter: each remembers the generation
// it started in and drops its result once a newer operation has begun.
class AuthNotifier : public Notifier<AuthState>
{
public:
    // (tenant id, user id) → the profile stream the access watch follows.
    using ProfileStreamFactory = std::function<Stream<std::optional<Json>>(
        const QString &tenantId, const QString &userId)>;

    AuthNotifier();
    ~AuthNotifier() override;

    AuthState build(Ref &ref) override;

    // The start-up restore, bounded by 10 seconds; never fails.
    QCoro::Task<void> checkAuth();
    // The outcome is reported through the state only.
    QCoro::Task<void> login(
        QString email, QString password, std::optional<QString> tenantSlug = std::nullopt);
    QCoro::Task<void> registerWithInvite(QString email, QString password, QString inviteCode,
        QString fullName, QString verificationToken);
    // Fails (state unchanged) when a session key cannot be deleted.
    QCoro::Task<void> logout();
    // StateError "Нет активной сессии" when signed out; a refusal fails with a StateError
    // carrying the server's text.
    QCoro::Task<void> deleteAccount();
    // Asks the access watch, if any, to re-evaluate now.
    void recheckAccess();
    void clearTenantChoices();

    quint64 generation() const { return m_generation; }

    // The claims of a JWT without checking its signature or expiry; none when unreadable.
    static std::optional<Json> decodeJwtClaims(const QString &token);

private:
    QCoro::Task<void> runCheckAuth(quint64 generation);
    QCoro::Task<void> restoreBackendSession();
    // Removes the session keys; with an expected generation, only while it is current.
    QCoro::Task<void> clearStoredAuth(std::optional<quint64> expectedGeneration);
    void restoreOfflineBackendSession(
        const std::optional<QString> &accessToken, const std::optional<QString> &slug);
    QCoro::Task<void> completeBackendSession(BackendTokens tokens, QString email,
        quint64 generation, std::optional<QString> fallbackSlug, std::optional<QString> fullName);
    // Steps shared by sign-in and registration before the request; false when it must stop.
    QCoro::Task<bool> prepareSignIn(quint64 generation, bool logRefusal);
    void failBackendAuth(const std::exception_ptr &error, const QString &op);
    QCoro::Task<void> replayPendingBeforeWipe();
    QCoro::Task<bool> clearLogoutMarker();
    // Sets the state and hands the session to the access watch.
    void applyState(AuthState next);
    void followSession(const AuthState &state);
    // The names of a profile the access watch received, into the session of that key.
    void takeProfileNames(const QString &sessionKey, const ProfileNames &names);
    void stopAccessWatch();
    QCoro::Task<void> rejectExpired(QString reason);
    // The REST client's refresh was refused: signed out with "Сессия истекла", without a wipe.
    QCoro::Task<void> endRefusedSession(QString reason);
    // Before a sign-in enters the session of tokens: wipes the local data another user or
    // organisation left behind. False when the sign-in must stop (stale, or the wipe failed).
    QCoro::Task<bool> admitLocalData(BackendTokens tokens, quint64 generation);
    // Records whose data the local database holds; a failure is only logged.
    QCoro::Task<void> recordLocalDataOwner(QString tenantId, QString userId);
    // Logs a failed wipe of the local data and sets the marker that blocks the next sign-in.
    QCoro::Task<void> markWipeIncomplete(QString when, std::exception_ptr failure);
    void dispose();

    std::shared_ptr<BackendApiClient> m_api;
    std::shared_ptr<BackendAuthClient> m_authClient;
    std::shared_ptr<SecureStore> m_store;
    std::shared_ptr<Clock> m_clock;
    ProfileStreamFactory m_profileStreams;
    QMetaObject::Connection m_lifecycleConnection;
    quint64 m_generation = 0;
    std::unique_ptr<AccessWatch> m_accessWatch;
    std::optional<QString> m_watchedKey;
    StreamSubscription m_refusedSubscription;
    int m_signOutsRunning = 0;
    // The server refused the last session: the next sign-in resets the tenant-scoped providers.
    bool m_reloadOnSignIn = false;
    bool m_disposed = false;
};

} // namespace lapidor
