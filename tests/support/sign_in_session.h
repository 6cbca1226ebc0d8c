#pragma once

#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/platform/clipboard_service_provider.h"
#include "core/providers/locale_provider.h"
#include "core/router/app_router.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "support/fake_backend.h"
#include "support/fake_clipboard.h"
#include "support/fake_clock.h"
#include "support/fake_connectivity.h"
#include "support/fake_secure_store.h"
#include "support/widget_helpers.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace lapidor::test {

// A session over the fake backend for screens that sign in or manage invites: the real
// session notifier with fake secure storage, virtual time, a database file of its own, a fake
// clipboard and a router with no pages of its own.
struct SignInSession
{
    QTemporaryDir dir;
    FakeBackend backend;
    std::shared_ptr<FakeSecureStore> store = std::make_shared<FakeSecureStore>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeConnectivity> connectivity = std::make_shared<FakeConnectivity>();
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<AppRouter> router;

    // baseUrl: where the client talks to; the fake backend's when empty.
    void start(const QString &initialLocation, const QLocale &locale = QLocale(QLocale::Russian),
        const QString &baseUrl = QString())
    {
        const QString dbPath = dir.filePath(QStringLiteral("lapidor.db"));
        auto fakeClock = clock;
        container = std::make_unique<ProviderContainer>(std::vector<Override> {
            backendBaseUrlProvider.overrideWithValue(
                baseUrl.isEmpty() ? backend.baseUrl() : baseUrl),
            secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(store)),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
            connectivityServiceProvider.overrideWithValue(
                std::shared_ptr<ConnectivityService>(connectivity)),
            clipboardServiceProvider.overrideWithValue(
                std::shared_ptr<ClipboardService>(clipboard)),
            localeProvider.overrideWith(
                [locale] { return std::make_shared<LocaleNotifier>(locale); }),
            appDatabaseProvider.overrideWith([dbPath, fakeClock](Ref &) {
                return std::make_shared<AppDatabase>(createDatabaseConnection(dbPath), fakeClock);
            }),
        });
        router = std::make_shared<AppRouter>(*container, nullptr, initialLocation);
    }

    // Tears down in order: pages first, then the router and the session.
    void stop()
    {
        router.reset();
        container.reset();
    }

    // Anna of "acme" signed in with role, her token stored.
    void signIn(const QString &role = QStringLiteral("ADMIN"),
        const QString &fullName = QStringLiteral("Анна Петрова"))
    {
        store->set(storagekeys::backendAccessToken, QStringLiteral("token-1"));
        AuthState signedIn = AuthState::cleared();
        signedIn.authenticated = true;
        signedIn.user = User { "u-anna", "anna@acme.by", fullName, role, "t-1" };
        signedIn.tenantId = QStringLiteral("t-1");
        signedIn.tenantSlug = QStringLiteral("acme");
        notifier()->setState(signedIn);
    }

    AuthState state() const { return container->read(authProvider); }
    std::shared_ptr<AuthNotifier> notifier() const
    {
        return container->read(authProvider.notifier());
    }
    // Waits for the start-up restore to end.
    bool settle()
    {
        container->read(authProvider);
        return waitUntil([this] { return !state().isLoading; });
    }

    // A token the session reads: its payload is the claims (the signature is never checked
    // on the client).
    static QString jwt(const Json &claims)
    {
        return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.")
            + QString::fromLatin1(jsonDump(claims).toBase64(
                QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
            + QStringLiteral(".c2ln");
    }

    static FakeReply tokenReply(const QString &email, const QString &role = QStringLiteral("ADMIN"),
        const QString &tenantId = QStringLiteral("t-1"))
    {
        const Json claims { { "sub", "u-" + email.section(u'@', 0, 0).toStdString() },
            { "tenantId", tenantId.toStdString() }, { "email", email.toStdString() },
            { "role", role.toStdString() } };
        return FakeReply::json(Json { { "accessToken", jwt(claims).toStdString() },
            { "refreshToken", "r-1" }, { "tenantSlug", "acme" } });
    }

    // The folder for pictures a test renders to look at.
    static QString outputDir(const QString &area)
    {
        const QDir out(QDir::temp().filePath(QStringLiteral("lapidor-test-output/") + area));
        out.mkpath(QStringLiteral("."));
        return out.path();
    }
};

} // namespace lapidor::test
