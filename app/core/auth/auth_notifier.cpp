/*
 * Moves one AuthState through restore, sign-in, sign-out and server refusal, and keeps the stored
 * session keys, the local database and the access watch in step with it. Login, registration,
 * logout and a refused session raise m_generation; a suspended coroutine that finds it changed
 * gives up its result. Sign-in runs from prepareSignIn through the backend request and
 * admitLocalData to completeBackendSession, which stores the tokens before it publishes the state.
 * State changes go through applyState, which also starts or stops the watch. Sign-out wipes the
 * local data, while a refused session keeps it and records its owner, so that the next sign-in can
 * decide whether to wipe.
 */
#include "core/auth/auth_notifier.h"

#include "core/async/detached.h"
#include "core/async/shared_future.h"
#include "core/auth/access_watch.h"
#include "core/auth/auth_providers.h"
#include "core/auth/backend_auth_client.h"
#include "core/auth/backend_auth_exception.h"
#include "core/auth/backend_profile_stream.h"
#include "core/auth/tenant_choice.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/network/backend_rejection.h"
#include "core/network/network_exception.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/local_data_owner.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/offline/providers/time_limit.h"
#include "core/platform/secure_store.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/storage/session_storage.h"
#include "core/utils/errors.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTimer>

#include <utility>

namespace lapidor {

// The threshold is warning, so debug and info messages of this category stay off unless logging
// rules turn them on.
Q_LOGGING_CATEGORY(lcAuth, "lapidor.auth", QtWarningMsg)

namespace {

// The timeout warnings in checkAuth and replayPendingBeforeWipe spell out 10 and 15 seconds as
// text, so they have to change together with these limits.
constexpr Milliseconds startupLimit { 10'000 };
constexpr Milliseconds replayLimit { 15'000 };

const QString textLogoutIncomplete = QStringLiteral(
    "Предыдущий выход не завершён: локальные данные не очищены. Повторите очистку перед входом");
const QString textWriteIncomplete
    = QStringLiteral("Сохранение входа не завершено. Войдите повторно");
const QString textBadToken = QStringLiteral("Некорректный токен от сервера");
const QString textNoSession = QStringLiteral("Нет активной сессии");
const QString textStoreUnavailable
    = QStringLiteral("Защищённое хранилище системы недоступно — сеанс не сохранён");

// Rethrows the stored failure to reach its real type. The pointer must not be null, because
// std::rethrow_exception has no defined behaviour for that. BackendAuthException is caught first
// so that its own toString text is used.
QString describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendAuthException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

// A claim that must be a text when present; another type is a TypeError.
std::optional<QString> claim(const std::optional<Json> &claims, std::string_view key)
{
    // Unreadable claims give no value rather than an error, so callers can pass the result of
    // decodeJwtClaims straight in.
    if (!claims)
        return std::nullopt;
    return jsonOptString(*claims, key);
}

// Absent and empty text count as the same thing wherever an id, a token or a marker is tested with
// this.
bool nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

} // namespace

AuthNotifier::AuthNotifier() = default;

AuthNotifier::~AuthNotifier()
{
    QObject::disconnect(m_lifecycleConnection);
}

AuthState AuthNotifier::build(Ref &ref)
{
    m_api = ref.watch(backendApiClientProvider);
    m_store = ref.watch(secureStorageProvider);
    m_authClient = ref.watch(backendAuthClientProvider);
    m_clock = ref.read(clockProvider);
    // The factory captures the client and the clock by value, not the notifier, and ignores both
    // ids: the stream is opened with the client alone.
    m_profileStreams = [api = m_api, clock = m_clock](const QString &, const QString &) {
        return backendProfileStream(api, clock);
    };

    // The callbacks below hold only a weak pointer. A strong one, kept in a subscription that the
    // notifier itself owns, would keep the notifier alive for good.
    std::weak_ptr<AuthNotifier> weak = std::static_pointer_cast<AuthNotifier>(shared_from_this());
    m_refusedSubscription = m_api->sessionRefused().listen([weak](const QString &reason) {
        if (auto self = weak.lock())
            launchDetached(self->endRefusedSession(reason), QStringLiteral("endRefusedSession"));
    });
    // The cast gives null when the program runs under a plain QCoreApplication or without an
    // application object; there is then no recheck on activation.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // With app as the context object the connection also ends when the application object is
        // destroyed. Returning to the foreground triggers a recheck; other application states are
        // ignored.
        m_lifecycleConnection = QObject::connect(app, &QGuiApplication::applicationStateChanged,
            app, [weak](Qt::ApplicationState state) {
                if (state != Qt::ApplicationActive)
                    return;
                if (auto self = weak.lock())
                    self->recheckAccess();
            });
    }
    ref.onDispose([weak] {
        if (auto self = weak.lock())
            self->dispose();
    });

    // After the build: the restore may set the state without waiting, and the build's own
    // result would overwrite it.
    QTimer::singleShot(0, [weak] {
        // The notifier can be destroyed or unmounted before the event loop reaches this timer, so
        // both are tested before the restore starts.
        if (auto self = weak.lock(); self && self->mounted())
            launchDetached(self->checkAuth(), QStringLiteral("checkAuth"));
    });
    return AuthState();
}

void AuthNotifier::dispose()
{
    // A second call does nothing, so the generation is raised and the subscription cancelled once
    // only.
    if (m_disposed)
        return;
    m_disposed = true;
    // Operations still suspended see a changed generation when they resume and drop their results.
    ++m_generation;
    QObject::disconnect(m_lifecycleConnection);
    m_refusedSubscription.cancel();
    stopAccessWatch();
}

// Takes the middle of the three dot-separated parts, restores its padding, then decodes Base64url,
// UTF-8 and JSON in turn. A failure at any stage gives nullopt instead of an exception, so callers
// need only one check.
std::optional<Json> AuthNotifier::decodeJwtClaims(const QString &token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    QByteArray payload = parts[1].toLatin1();
    // Four Base64 characters carry three bytes. A single left-over character holds 6 bits, less
    // than a byte, so such a length cannot come from a valid encoding.
    if (payload.size() % 4 == 1)
        return std::nullopt;
    // JWT parts come without padding. A payload of 10 characters leaves a remainder of 2 and gets
    // two '=' to reach 12; one of 11 gets a single '='.
    while (payload.size() % 4 != 0)
        payload.append('=');
    // Without AbortOnBase64DecodingErrors Qt skips invalid characters, and a damaged payload would
    // decode to different bytes instead of being rejected.
    const auto decoded = QByteArray::fromBase64Encoding(
        payload, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // The Stateless flag makes a sequence cut off at the end of the input an error; otherwise the
    // decoder would hold it back, waiting for more data.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(*decoded);
    if (utf8.hasError())
        return std::nullopt;
    try {
        Json claims = jsonParse(text.toUtf8());
        // An array or a bare number is valid JSON too, but has no claims to look up by key.
        if (!claims.is_object())
            return std::nullopt;
        return claims;
    } catch (...) {
        return std::nullopt;
    }
}

void AuthNotifier::applyState(AuthState next)
{
    // Coroutines may reach this point after the notifier was disposed or unmounted; the state is
    // then left alone and no new watch is started.
    if (m_disposed || !mounted())
        return;
    setState(std::move(next));
    // Passes the stored state, since next has been moved from by now.
    followSession(state());
}

// ---------------------------------------------------------------------------------------
// Start-up

QCoro::Task<void> AuthNotifier::checkAuth()
{
    // The coroutine works through a raw this, so self has to live in its frame for as long as it
    // can be suspended.
    auto self = keepSelf(this);
    // The generation is read but not raised: the restore gives way to a login or logout that
    // starts while it runs.
    const quint64 generation = m_generation;
    std::exception_ptr failure;
    bool inTime = true;
    try {
        inTime = co_await awaitWithin(m_clock, startupLimit, runCheckAuth(generation));
    } catch (...) {
        failure = std::current_exception();
    }
    // Covers both the timeout and the failure: once a newer operation has begun, the state belongs
    // to it, and neither outcome may overwrite it.
    if (m_generation != generation)
        co_return;
    if (!inTime) {
        ++m_generation; // the restore still running drops its result
        qCWarning(lcAuth) << "Session restore took longer than 10 seconds; signed out";
        applyState(AuthState::cleared());
    } else if (failure) {
        qCCritical(lcAuth).noquote() << "Session restore failed:" << describe(failure);
        AuthState next = AuthState::cleared();
        try {
            // Rethrown to tell the failures apart. An unavailable secure store gets a message for
            // the user; other failures end in the plain signed-out state and appear only in the
            // log.
            std::rethrow_exception(failure);
        } catch (const SecureStoreUnavailable &) {
            next.error = textStoreUnavailable;
        } catch (...) { }
        applyState(next);
    }
}

QCoro::Task<void> AuthNotifier::runCheckAuth(quint64 generation)
{
    auto self = keepSelf(this);
    // Both markers are read at once (each read is a keychain round trip); they are still
    // looked at in their order.
    const auto logoutRead = SharedFuture<bool>::fromTask(logoutMarked(m_store));
    const auto writeRead = SharedFuture<bool>::fromTask(sessionWriteMarked(m_store));
    const bool logoutPending = co_await logoutRead;
    if (m_generation != generation)
        co_return;
    // The sign-out marker is looked at before the write marker: when both are set, the unfinished
    // sign-out wins, the session keys are removed and the state carries the incomplete flag that
    // asks for another wipe.
    if (logoutPending) {
        qCWarning(lcAuth) << "Previous sign-out did not wipe local data; clearing the session";
        co_await clearStoredAuth(generation);
        if (m_generation == generation)
            applyState(AuthState::cleared(true));
        co_return;
    }
    const bool writePending = co_await writeRead;
    if (m_generation != generation)
        co_return;
    // An interrupted session write is not restored from. The user is signed out with a request to
    // sign in again, and no stored token is sent to the server.
    if (writePending) {
        AuthState next = AuthState::cleared();
        next.error = textWriteIncomplete;
        applyState(next);
        co_return;
    }
    co_await restoreBackendSession();
}

QCoro::Task<void> AuthNotifier::clearStoredAuth(std::optional<quint64> expectedGeneration)
{
    auto self = keepSelf(this);
    // Left empty when no generation is expected. The logout path relies on that: its key removal
    // is not tied to a generation and goes on even if another operation starts meanwhile.
    SessionCheck isCurrent;
    if (expectedGeneration)
        isCurrent = [this, g = *expectedGeneration] { return m_generation == g; };
    co_await clearStoredSession(m_store, isCurrent);
}

QCoro::Task<void> AuthNotifier::restoreBackendSession()
{
    auto self = keepSelf(this);
    // QCoro tasks run at once up to their first suspension, so this is still the generation that
    // runCheckAuth compared just before the call.
    const quint64 generation = m_generation;
    using Read = SharedFuture<std::optional<QString>>;
    // The three reads are started together and awaited afterwards, so their waiting times overlap
    // instead of adding up.
    const Read refreshRead = Read::fromTask(m_store->read(storagekeys::backendRefreshToken));
    const Read accessRead = Read::fromTask(m_store->read(storagekeys::backendAccessToken));
    const Read slugRead = Read::fromTask(m_store->read(storagekeys::authTenantSlug));
    const auto refreshToken = co_await refreshRead;
    const auto accessToken = co_await accessRead;
    const auto slug = co_await slugRead;
    if (m_generation != generation)
        co_return;
    // No refresh token means that nobody was signed in: the result is a signed-out state without
    // an error text.
    if (!nonEmpty(refreshToken)) {
        applyState(AuthState::cleared());
        co_return;
    }

    std::optional<BackendTokens> tokens;
    // The failure is kept for later because C++ does not allow co_await inside a catch handler,
    // and handling a refusal needs several awaits.
    std::exception_ptr failure;
    try {
        tokens = co_await m_authClient->refresh(*refreshToken);
    } catch (...) {
        failure = std::current_exception();
    }

    if (tokens) {
        if (m_generation != generation)
            co_return;
        // The email from the new access token is only a fallback here; completeBackendSession
        // reads the same claim again and prefers it when it is not empty.
        const QString email
            = claim(decodeJwtClaims(tokens->accessToken), "email").value_or(QString());
        co_await completeBackendSession(*tokens, email, generation, slug, std::nullopt);
        co_return;
    }

    std::optional<int> authStatus;
    try {
        std::rethrow_exception(failure);
    } catch (const BackendAuthException &e) {
        // Only a BackendAuthException carries a status. Other failures, such as a lost connection,
        // leave authStatus empty and lead to the offline restore at the end.
        authStatus = e.statusCode();
    } catch (...) { }
    if (authStatus) {
        if (m_generation != generation)
            co_return;
        // Only 401 and 403 count as the server refusing the token. A status such as 500 says
        // nothing about the session, so the keys stay and the offline session is opened.
        if (*authStatus == 401 || *authStatus == 403) {
            qCWarning(lcAuth).noquote()
                << "Backend refresh token refused (" << describe(failure) << "); signed out";
            // The old access token still names its user and organisation, because decodeJwtClaims
            // does not look at expiry. They are recorded as the owner so that admitLocalData can
            // keep the local data if the same user signs in next.
            const std::optional<Json> claims
                = accessToken ? decodeJwtClaims(*accessToken) : std::optional<Json>();
            const auto sub = claim(claims, "sub");
            const auto tenantId = claim(claims, "tenantId");
            if (nonEmpty(sub) && nonEmpty(tenantId))
                co_await recordLocalDataOwner(*tenantId, *sub);
            co_await clearStoredAuth(generation);
            if (m_generation == generation)
                applyState(AuthState::cleared());
            co_return;
        }
        qCWarning(lcAuth).noquote()
            << QStringLiteral("Backend refresh failed (%1); restoring offline session")
                   .arg(describe(failure));
        restoreOfflineBackendSession(accessToken, slug);
        co_return;
    }
    if (m_generation != generation)
        co_return;
    qCWarning(lcAuth).noquote() << QStringLiteral(
        "Backend refresh unavailable (%1); restoring offline session")
                                       .arg(describe(failure));
    restoreOfflineBackendSession(accessToken, slug);
}

// Builds the session from the claims of the stored access token alone, without asking the server
// or writing to storage. A token that is missing, unreadable or lacks either id ends in the
// signed-out state.
void AuthNotifier::restoreOfflineBackendSession(
    const std::optional<QString> &accessToken, const std::optional<QString> &slug)
{
    const std::optional<Json> claims
        = accessToken ? decodeJwtClaims(*accessToken) : std::optional<Json>();
    const auto sub = claim(claims, "sub");
    const auto tenantId = claim(claims, "tenantId");
    if (!sub || !tenantId) {
        applyState(AuthState::cleared());
        return;
    }
    const QString email = claim(claims, "email").value_or(QString());
    AuthState next = AuthState::cleared();
    next.authenticated = true;
    next.tenantId = *tenantId;
    next.tenantSlug = slug;
    // The email doubles as the display name. takeProfileNames replaces it once the access watch
    // receives a profile that carries a name. A token without a role claim gives USER.
    next.user = User { *sub, email, email, claim(claims, "role").value_or(QStringLiteral("USER")),
        *tenantId };
    applyState(next);
}

// Shared last step of restore, login and registration. The order matters: tokens are stored, the
// owner of the local data is recorded, and only then does applyState announce the session, so
// whatever reacts to the new state finds the tokens in place.
QCoro::Task<void> AuthNotifier::completeBackendSession(BackendTokens tokens, QString email,
    quint64 generation, std::optional<QString> fallbackSlug, std::optional<QString> fullName)
{
    auto self = keepSelf(this);
    const std::optional<Json> claims = decodeJwtClaims(tokens.accessToken);
    const auto sub = claim(claims, "sub");
    const auto tenantId = claim(claims, "tenantId");
    // Checked before anything is written, so a token without a user or organisation id leaves the
    // stored session untouched.
    if (!nonEmpty(sub) || !nonEmpty(tenantId)) {
        applyState(state().copyWith({ .isLoading = false, .error = textBadToken }));
        co_return;
    }
    // The server's slug comes first, then the one the caller knew, then an empty text. If login
    // passed "acme" and the answer names none, "acme" is stored.
    const QString slug = tokens.tenantSlug.value_or(fallbackSlug.value_or(QString()));
    // The check is handed to the writer so that it can notice a newer operation while it is still
    // writing. The generation is tested again afterwards, because the writer's return does not
    // tell the two cases apart here.
    co_await writeStoredSession(m_store,
        StoredSession { tokens.accessToken, tokens.refreshToken, slug, *tenantId },
        [this, generation] { return m_generation == generation; });
    if (m_generation != generation)
        co_return;
    co_await recordLocalDataOwner(*tenantId, *sub);
    if (m_generation != generation)
        co_return;

    const auto emailClaim = claim(claims, "email");
    // The address in the token wins over the one typed in the form.
    const QString userEmail = nonEmpty(emailClaim) ? *emailClaim : email;
    // The name typed at registration, else the one the server's answer carries.
    QString userName = fullName ? fullName->trimmed() : QString();
    // A blank typed name counts as none. With "  " typed, the server's name is used, and without
    // that the email.
    if (userName.isEmpty())
        userName = tokens.names.fullName.value_or(userEmail);
    const QString role = claim(claims, "role").value_or(QStringLiteral("USER"));
    // The organisation's name from the answer, else from the choice the user made.
    std::optional<QString> tenantName = tokens.names.tenantName;
    // The choices are read from the old state, before applyState replaces it. A name equal to the
    // slug is passed over as it tells the user nothing more, and the first fitting choice is kept.
    for (const TenantOption &choice : state().tenantChoices) {
        if (!tenantName && choice.slug == slug && choice.name != choice.slug)
            tenantName = choice.name;
    }

    AuthState next = AuthState::cleared();
    next.authenticated = true;
    next.user = User { *sub, userEmail, userName, role, *tenantId };
    next.tenantId = *tenantId;
    next.tenantSlug = slug;
    next.tenantName = tenantName;
    // Pages kept over a refused session read on while it was signed out and got refusals; with
    // the new tokens stored, what they show loads again before they are shown.
    if (std::exchange(m_reloadOnSignIn, false) && mounted())
        invalidateTenantScopedProviders(ref().container());
    applyState(next);
}

// ---------------------------------------------------------------------------------------
// Sign-in and registration

QCoro::Task<bool> AuthNotifier::prepareSignIn(quint64 generation, bool logRefusal)
{
    auto self = keepSelf(this);
    // Both markers are read at once (each read is a keychain round trip); they are still
    // looked at in their order.
    const auto logoutRead = SharedFuture<bool>::fromTask(logoutMarked(m_store));
    const auto writeRead = SharedFuture<bool>::fromTask(sessionWriteMarked(m_store));
    const bool logoutPending = co_await logoutRead;
    // Stops without touching the state, which belongs to the newer operation by now.
    if (m_generation != generation)
        co_return false;
    // While the marker is set, no sign-in request is sent. A logout that wipes the data and
    // removes the marker opens the way again.
    if (logoutPending) {
        if (logRefusal)
            qCWarning(lcAuth) << "Sign-in refused: the previous sign-out did not wipe local data";
        applyState(state().copyWith(
            { .isLoading = false, .error = textLogoutIncomplete, .logoutIncomplete = true }));
        co_return false;
    }
    applyState(state().copyWith({ .isLoading = true, .clearError = true }));
    co_return true;
}

QCoro::Task<void> AuthNotifier::login(
    QString email, QString password, std::optional<QString> tenantSlug)
{
    auto self = keepSelf(this);
    // Raising the generation makes this sign-in the current one: a start-up restore or an earlier
    // attempt still running drops its result.
    const quint64 generation = ++m_generation;
    std::exception_ptr failure;
    try {
        if (!co_await prepareSignIn(generation, true))
            co_return;
        const BackendTokens tokens = co_await m_authClient->login(email, password, tenantSlug);
        // Runs after the request, because the tokens tell whose session it is, and before they are
        // stored, so that no session opens over another user's data. On false the state has been
        // set where needed.
        if (!co_await admitLocalData(tokens, generation))
            co_return;
        co_await completeBackendSession(tokens, email, generation, tenantSlug, std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure of an attempt that has been overtaken is dropped, so its message does not appear
    // over the newer one.
    if (!failure || m_generation != generation)
        co_return;
    try {
        // A required choice of organisation is not shown as an error. The options go into the
        // state, the caller can log in again with the chosen slug, and completeBackendSession
        // later takes the organisation's name from them.
        std::rethrow_exception(failure);
    } catch (const BackendTenantChoiceException &choice) {
        QList<TenantOption> options;
        for (const TenantChoice &c : choice.choices())
            options.append(TenantOption::fromChoice(c));
        applyState(state().copyWith({ .isLoading = false, .tenantChoices = options }));
        co_return;
    } catch (...) { }
    failBackendAuth(failure, QStringLiteral("login"));
}

QCoro::Task<void> AuthNotifier::registerWithInvite(QString email, QString password,
    QString inviteCode, QString fullName, QString verificationToken)
{
    auto self = keepSelf(this);
    const quint64 generation = ++m_generation;
    std::exception_ptr failure;
    try {
        if (!co_await prepareSignIn(generation, false))
            co_return;
        const QString trimmed = fullName.trimmed();
        // The server gets the email when the name is blank. The untrimmed fullName goes on to
        // completeBackendSession, which trims it itself and then prefers the name from the
        // server's answer.
        const BackendTokens tokens = co_await m_authClient->registerWithInvite(
            inviteCode, email, trimmed.isEmpty() ? email : trimmed, password, verificationToken);
        if (!co_await admitLocalData(tokens, generation))
            co_return;
        co_await completeBackendSession(tokens, email, generation, std::nullopt, fullName);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && m_generation == generation)
        failBackendAuth(failure, QStringLiteral("register"));
}

// Turns a failure into one text for the user and one log entry, then ends loading while the rest
// of the state stays as it was. The value of op is both log text and the key for the 401 wording,
// so "register" here must match the caller.
void AuthNotifier::failBackendAuth(const std::exception_ptr &error, const QString &op)
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const BackendAuthException &e) {
        qCCritical(lcAuth).noquote() << QStringLiteral("Backend %1 failed").arg(op) << e.toString();
        // For 401 the text depends on the operation, and from 500 upwards it is a general one. The
        // statuses left, such as 409, show the server's own message.
        if (e.statusCode() == 401) {
            text = op == QLatin1String("register")
                ? QStringLiteral("Неверные данные регистрации")
                : QStringLiteral("Не удалось войти. Проверьте email/пароль.");
        } else if (e.statusCode() >= 500) {
            text = QStringLiteral("Сервер временно недоступен, попробуйте позже");
        } else {
            text = e.message();
        }
    } catch (const SecureStoreUnavailable &e) {
        qCCritical(lcAuth).noquote()
            << QStringLiteral("Backend %1: secure storage unavailable").arg(op) << e.message();
        text = textStoreUnavailable;
    } catch (const NetworkException &e) {
        // Timeouts and lost connections are ordinary on a client, so they are logged as warnings;
        // the remaining kinds are logged as critical.
        if (e.kind() == NetworkException::Kind::Timeout) {
            qCWarning(lcAuth).noquote() << QStringLiteral("Backend %1 timed out").arg(op);
            text = QStringLiteral(
                "Превышено время ожидания. Проверьте подключение и попробуйте снова");
        } else if (e.kind() == NetworkException::Kind::Socket) {
            qCWarning(lcAuth).noquote() << QStringLiteral("Backend %1 network error").arg(op);
            text = QStringLiteral("Нет связи с сервером. Проверьте подключение");
        } else {
            qCCritical(lcAuth).noquote()
                << QStringLiteral("Backend %1 unexpected error").arg(op) << e.message();
            text = QStringLiteral("Ошибка авторизации");
        }
    } catch (...) {
        qCCritical(lcAuth).noquote()
            << QStringLiteral("Backend %1 unexpected error").arg(op) << describe(error);
        text = QStringLiteral("Ошибка авторизации");
    }
    applyState(state().copyWith({ .isLoading = false, .error = text }));
}

// ---------------------------------------------------------------------------------------
// Sign-out and account deletion

QCoro::Task<void> AuthNotifier::replayPendingBeforeWipe()
{
    auto self = keepSelf(this);
    if (!mounted())
        co_return;
    try {
        ProviderContainer &container = ref().container();
        auto database = container.read(appDatabaseProvider);
        const auto pending = co_await database->getPendingOperations();
        // With an empty queue there is no reason to wait for the connectivity answer or the sync.
        // The mounted test is repeated after each await, since ref() is used again below.
        if (pending.isEmpty() || !mounted())
            co_return;
        bool online = true; // an unknown answer counts as online
        try {
            online = co_await ref().container().read(isOnlineProvider.future());
        } catch (...) { }
        if (!online || !mounted())
            co_return;
        auto sync = ref().container().read(syncServiceProvider);
        // An empty result means that the limit ran out. The sign-out then continues, and the wipe
        // removes what was not sent.
        const auto result = co_await awaitWithin(m_clock, replayLimit, sync->syncQueue());
        if (!result)
            qCWarning(lcAuth) << "Queue replay before sign-out took longer than 15 seconds";
    } catch (...) {
        qCWarning(lcAuth).noquote()
            << "Queue replay before sign-out failed:" << describe(std::current_exception());
    }
}

// Returns true when the marker is, or may still be, set; logout passes that on as the incomplete
// flag. The removal is tried three times, with pauses of 100 ms and 200 ms, so retries add at most
// 300 ms of waiting.
QCoro::Task<bool> AuthNotifier::clearLogoutMarker()
{
    auto self = keepSelf(this);
    static constexpr Milliseconds pauses[] = { Milliseconds(100), Milliseconds(200) };
    std::exception_ptr lastFailure;
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            co_await m_store->remove(storagekeys::authLogoutIncomplete);
            co_return false;
        } catch (...) {
            lastFailure = std::current_exception();
        }
        // No pause follows the third attempt; pauses has just two entries, and index 2 would be
        // out of range.
        if (attempt < 2)
            co_await m_clock->delay(pauses[attempt]);
    }
    // A failed removal does not prove that a marker exists. The read decides: an absent or empty
    // value counts as removed, and a read that fails too counts as still set.
    std::optional<QString> marker;
    try {
        marker = co_await m_store->read(storagekeys::authLogoutIncomplete);
    } catch (...) {
        qCCritical(lcAuth).noquote() << "Sign-out marker could not be removed or read:"
                                     << describe(std::current_exception());
        co_return true;
    }
    if (nonEmpty(marker)) {
        qCCritical(lcAuth).noquote()
            << "Sign-out marker could not be removed:" << describe(lastFailure);
        co_return true;
    }
    qCWarning(lcAuth).noquote() << "Sign-out marker removal failed, but it is not set:"
                                << describe(lastFailure);
    co_return false;
}

QCoro::Task<void> AuthNotifier::logout()
{
    auto self = keepSelf(this);
    ++m_generation;
    // A counter rather than a flag, because sign-outs can overlap. While it is above zero,
    // endRefusedSession ignores refusals caused by the sign-out itself.
    ++m_signOutsRunning;
    // Declared after self and therefore destroyed before it, so the object still exists when the
    // count goes down. This also covers leaving by an exception.
    const auto signedOut = qScopeGuard([this] { --m_signOutsRunning; });
    // Offline work is sent while the session still has its tokens; what remains is wiped.
    co_await replayPendingBeforeWipe();
    // An exception here leaves logout before the database is wiped and before the state changes,
    // so the user still appears signed in and can try again.
    co_await clearStoredAuth(std::nullopt);

    std::exception_ptr wipeFailure;
    try {
        // A missing container is turned into a wipe failure, so the marker is set for the next
        // start instead of the wipe being skipped unnoticed.
        if (!mounted())
            throw StateError(QStringLiteral("the session's container is gone"));
        auto database = ref().container().read(appDatabaseProvider);
        co_await database->clearAll();
    } catch (...) {
        wipeFailure = std::current_exception();
    }

    bool incomplete = false;
    if (wipeFailure) {
        co_await markWipeIncomplete(QStringLiteral("sign-out"), wipeFailure);
        incomplete = true;
    } else {
        // Reached only after a successful wipe. This is also where a marker left by an earlier
        // failed sign-out goes away.
        incomplete = co_await clearLogoutMarker();
        try {
            co_await removeLocalDataOwner(ref().container().read(appDatabaseProvider));
        } catch (...) {
            // Harmless: the next sign-in of another session wipes the empty database again.
            qCWarning(lcAuth).noquote()
                << "Local data owner could not be removed:" << describe(std::current_exception());
        }
    }

    // The signed-out state is set before the providers are invalidated, so those that load again
    // already see that no session exists.
    applyState(AuthState::cleared(incomplete));
    if (!mounted())
        co_return;
    ProviderContainer &container = ref().container();
    invalidateTenantScopedProviders(container);
    container.read(onlineMemoProvider)->clear();
}

QCoro::Task<void> AuthNotifier::deleteAccount()
{
    auto self = keepSelf(this);
    const AuthState current = state();
    if (!current.authenticated || !current.user || !current.tenantId)
        throw StateError(textNoSession);
    // The server deletes the account first. If it refuses, the exception leaves this method before
    // logout, and the session and local data remain.
    co_await rejectAsState(m_api->deleteResource(QStringLiteral("/users/me")));
    co_await logout();
}

// ---------------------------------------------------------------------------------------
// The access watch

void AuthNotifier::recheckAccess()
{
    if (m_accessWatch)
        m_accessWatch->recheck();
}

void AuthNotifier::clearTenantChoices()
{
    // Avoids publishing a new state when there is nothing to clear.
    if (state().tenantChoices.isEmpty())
        return;
    applyState(state().copyWith({ .tenantChoices = QList<TenantOption>() }));
}

void AuthNotifier::stopAccessWatch()
{
    // Moved out first: disposing may run code that looks at the watch again.
    std::unique_ptr<AccessWatch> watch = std::move(m_accessWatch);
    // Forgetting the key lets followSession start a new watch if the same session is entered
    // again.
    m_watchedKey.reset();
    if (watch)
        watch->dispose();
}

// Ties the watch to the pair of organisation and user: "t1" and "u7" give the key "t1/u7". An
// update that keeps the pair, such as a new name or error text, leaves the running watch alone; a
// different pair replaces it, and a signed-out state stops it.
void AuthNotifier::followSession(const AuthState &state)
{
    std::optional<QString> key;
    if (state.authenticated && state.user && state.tenantId)
        key = *state.tenantId + QLatin1Char('/') + state.user->id;
    if (key == m_watchedKey)
        return;
    stopAccessWatch();
    if (!key)
        return;
    // Set before the stream is created, because takeProfileNames accepts only profiles that carry
    // the current key.
    m_watchedKey = key;
    std::weak_ptr<AuthNotifier> weak = std::static_pointer_cast<AuthNotifier>(shared_from_this());
    try {
        m_accessWatch = std::make_unique<AccessWatch>(
            [weak](const QString &reason) {
                if (auto self = weak.lock())
                    launchDetached(self->rejectExpired(reason), QStringLiteral("rejectExpired"));
            },
            m_profileStreams(*state.tenantId, state.user->id)
                .map([weak, key = *key](const std::optional<Json> &profile) {
                    if (auto self = weak.lock(); self && profile)
                        self->takeProfileNames(key, profileNamesOf(*profile));
                    return profile;
                }),
            m_clock);
    } catch (...) {
        // The session continues without a watch. Since m_watchedKey stays set, later updates of
        // the same session do not try to start one again.
        m_accessWatch.reset();
        qCWarning(lcAuth).noquote()
            << "Access watch could not start:" << describe(std::current_exception());
    }
}

void AuthNotifier::takeProfileNames(const QString &sessionKey, const ProfileNames &names)
{
    // A profile of an earlier session, or one that names nothing new, changes nothing.
    if (sessionKey != m_watchedKey || !state().user)
        return;
    AuthState next = state();
    if (names.fullName)
        next.user->fullName = *names.fullName;
    if (names.tenantName)
        next.tenantName = names.tenantName;
    // Only a real change is published. The key stays the same, so followSession returns early and
    // does not tear down the watch from within its own stream.
    if (next != state())
        applyState(std::move(next));
}

QCoro::Task<void> AuthNotifier::endRefusedSession(QString reason)
{
    auto self = keepSelf(this);
    // A refusal seen while signing out, or after, is the sign-out's own doing.
    if (m_disposed || !mounted() || !state().authenticated || m_signOutsRunning > 0)
        co_return;
    // Copied before the first await, so the owner recorded below is the user whose session was
    // refused, whatever happens to the state meanwhile.
    const AuthState ended = state();
    // A second refusal may arrive while this one waits and the state still says authenticated. It
    // takes a newer generation, and the first call stops at the check after the key removal.
    const quint64 generation = ++m_generation;
    qCWarning(lcAuth).noquote() << "Session refused by the server (" + reason
            + "); signed out, local data kept";
    // The queue and the cache stay for this user's next sign-in; anyone else's wipes them.
    if (ended.user && ended.tenantId)
        co_await recordLocalDataOwner(*ended.tenantId, ended.user->id);
    try {
        co_await clearStoredAuth(generation);
    } catch (...) {
        // The next start finds the refused tokens and ends signed out all the same.
        qCWarning(lcAuth).noquote()
            << "Session keys could not be removed:" << describe(std::current_exception());
    }
    if (m_generation != generation || !mounted())
        co_return;
    AuthState next = AuthState::cleared();
    next.error = sessionExpiredReason();
    next.accessExpired = true;
    // Also stops the access watch, because the cleared state gives no session key.
    applyState(next);
    // completeBackendSession reads and resets this flag at the next successful sign-in.
    m_reloadOnSignIn = true;
    ProviderContainer &container = ref().container();
    invalidateTenantScopedProviders(container);
    container.read(onlineMemoProvider)->clear();
}

QCoro::Task<bool> AuthNotifier::admitLocalData(BackendTokens tokens, quint64 generation)
{
    auto self = keepSelf(this);
    const std::optional<Json> claims = decodeJwtClaims(tokens.accessToken);
    const auto sub = claim(claims, "sub");
    const auto tenantId = claim(claims, "tenantId");
    // Without both ids there is no owner to compare. The sign-in may go on if it is still current,
    // and completeBackendSession then rejects the token.
    if (!nonEmpty(sub) || !nonEmpty(tenantId) || !mounted())
        co_return m_generation == generation; // the session's own checks report a bad token
    auto database = ref().container().read(appDatabaseProvider);
    std::optional<QString> owner;
    try {
        owner = co_await readLocalDataOwner(database);
    } catch (...) {
        qCWarning(lcAuth).noquote()
            << "Local data owner could not be read:" << describe(std::current_exception());
    }
    if (m_generation != generation)
        co_return false;
    // Data without a recorded owner, or owned by the same organisation and user, is kept. The same
    // user in a different organisation has another key, so the data is wiped.
    if (!owner || *owner == localDataOwnerKey(*tenantId, *sub))
        co_return true;
    qCWarning(lcAuth) << "Local data of another session found at sign-in; wiping it first";
    std::exception_ptr wipeFailure;
    try {
        // The owner record is removed only after the wipe succeeded; when clearAll throws, that
        // line is not reached.
        co_await database->clearAll();
        co_await removeLocalDataOwner(database);
    } catch (...) {
        wipeFailure = std::current_exception();
    }
    if (wipeFailure) {
        // The marker is written even if a newer operation has begun, because the data is left
        // unwiped either way. Only the state change depends on the generation.
        co_await markWipeIncomplete(QStringLiteral("sign-in"), wipeFailure);
        if (m_generation == generation)
            applyState(state().copyWith(
                { .isLoading = false, .error = textLogoutIncomplete, .logoutIncomplete = true }));
        co_return false;
    }
    co_return m_generation == generation;
}

// Takes the failure as an argument because callers await this outside their catch handlers. A
// failed marker write is logged and not passed on, so the caller can still finish its state
// change.
QCoro::Task<void> AuthNotifier::markWipeIncomplete(QString when, std::exception_ptr failure)
{
    qCCritical(lcAuth).noquote()
        << "Local data wipe at" << when << "failed:" << describe(failure);
    try {
        co_await m_store->write(storagekeys::authLogoutIncomplete, QStringLiteral("1"));
    } catch (...) {
        qCCritical(lcAuth).noquote()
            << "Sign-out marker could not be written:" << describe(std::current_exception());
    }
}

QCoro::Task<void> AuthNotifier::recordLocalDataOwner(QString tenantId, QString userId)
{
    auto self = keepSelf(this);
    // Reading the database provider needs the container, so nothing is recorded once the notifier
    // is unmounted.
    if (!mounted())
        co_return;
    try {
        co_await writeLocalDataOwner(
            ref().container().read(appDatabaseProvider), localDataOwnerKey(tenantId, userId));
    } catch (...) {
        qCWarning(lcAuth).noquote()
            << "Local data owner could not be recorded:" << describe(std::current_exception());
    }
}

// The reason text decides between two endings: the expired-session reason keeps the local data
// through endRefusedSession, while another reason runs the full logout with its wipe.
QCoro::Task<void> AuthNotifier::rejectExpired(QString reason)
{
    auto self = keepSelf(this);
    // The profile read found the session refused: ended like any refused session, without
    // a wipe (the REST client has usually reported it already).
    if (reason == sessionExpiredReason()) {
        co_await endRefusedSession(QStringLiteral("the profile read was refused"));
        co_return;
    }
    qCWarning(lcAuth).noquote() << "Session ended by the access watch:" << reason;
    co_await logout();
    // Applied after logout, which publishes a cleared state and would otherwise erase the reason.
    // copyWith keeps the incomplete flag that logout may have set.
    applyState(state().copyWith({ .error = reason, .accessExpired = true }));
}

} // namespace lapidor
