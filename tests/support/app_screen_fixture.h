#pragma once

#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/providers/locale_provider.h"
#include "core/router/app_router.h"
#include "core/router/app_screens.h"
#include "core/router/router_view.h"
#include "core/router/screen_registry.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "support/database_file.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"

#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace lapidor::test {

// The program's screens as it shows them, over the fake backend: a signed-in user, a
// database file of its own, virtual time and the program's routes from a starting location.
struct AppScreenFixture
{
    struct Options
    {
        QString role = QStringLiteral("ADMIN");
        bool online = true;
        QLocale locale = QLocale(QLocale::Russian);
        // Runs once the providers exist, before the first page is made.
        std::function<void(ProviderContainer &)> prepare;
        // Replaces routes that are not under test.
        std::function<void(ScreenRegistry &)> routes;
        // Providers the test sets itself, besides the fixture's.
        std::vector<Override> overrides;
        // The session notifier itself instead of a fixed session: it renews the stored session
        // through the backend's POST /auth/refresh at start, and signs in and out for real.
        bool realSession = false;
    };

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<FakeBackend> backend;
    std::shared_ptr<FakeClock> clock;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<AppRouter> router;
    std::unique_ptr<RouterView> view;

    void init(DateTime now = DateTime::local(2026, 1, 15, 12, 0, 0))
    {
        dir = std::make_unique<QTemporaryDir>();
        backend = std::make_unique<FakeBackend>();
        clock = std::make_shared<FakeClock>(now);
    }

    void start(const QString &location, const Options &options)
    {
        auto store = std::make_shared<FakeSecureStore>();
        store->set(storagekeys::backendAccessToken, QStringLiteral("token-1"));
        if (options.realSession)
            store->set(storagekeys::backendRefreshToken, QStringLiteral("refresh-1"));
        auto client = std::make_shared<BackendApiClient>(backend->baseUrl(), store, clock);
        const QString path = dir->filePath(QStringLiteral("lapidor.db"));
        const QString role = options.role;
        const QLocale locale = options.locale;
        auto fakeClock = clock;
        std::vector<Override> overrides {
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
            authProvider.overrideWith([role] { return std::make_shared<FixedAuth>(signedInAs(role)); }),
            backendApiClientProvider.overrideWithValue(client),
            appDatabaseProvider.overrideWith([path, fakeClock](Ref &) {
                return std::make_shared<AppDatabase>(createDatabaseConnection(path), fakeClock);
            }),
            isOnlineProvider.overrideWithValue(options.online),
            localeProvider.overrideWith([locale] { return std::make_shared<LocaleNotifier>(locale); }),
        };
        if (options.realSession) {
            overrides.push_back(
                authProvider.overrideWith([] { return std::make_shared<AuthNotifier>(); }));
            overrides.push_back(
                secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(store)));
            overrides.push_back(backendBaseUrlProvider.overrideWithValue(backend->baseUrl()));
        }
        overrides.insert(overrides.end(), options.overrides.begin(), options.overrides.end());
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        if (options.prepare)
            options.prepare(*container);
        auto registry = std::make_shared<ScreenRegistry>();
        registerAppScreens(*registry);
        if (options.routes)
            options.routes(*registry);
        router = std::make_shared<AppRouter>(*container, registry, location);
        view = std::make_unique<RouterView>(router);
        view->resize(900, 900);
        view->show();
    }

    // Options::routes for routes not under test: each shows a bare page named "<route>-page".
    static std::function<void(ScreenRegistry &)> barePages(QStringList routes)
    {
        return [routes](ScreenRegistry &registry) {
            for (const QString &route : routes)
                registry.registerScreen(route, [route](const PageContext &) {
                    auto *page = new QWidget;
                    page->setObjectName(route + QStringLiteral("-page"));
                    return page;
                });
        };
    }

    // Pages first, then the router, the providers and the server.
    void stop()
    {
        view.reset();
        router.reset();
        container.reset();
        // Loads a page started keep going over the closed client and the cache.
        QVERIFY(drainDatabaseWork());
        backend.reset();
        dir.reset();
    }

    QList<RecordedRequest> requests(const QString &method, const QString &path) const
    {
        return backend->requests(method, path);
    }
};

} // namespace lapidor::test
