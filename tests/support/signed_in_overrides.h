#pragma once

#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_connectivity.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"

#include <memory>
#include <vector>

namespace lapidor::test {

// A manager signed in against the loopback backend with the stored token, online, with a
// database file of its own at dbPath, on the fake clock: the overrides of a container whose
// repositories talk to the real HTTP client and cache.
inline std::vector<Override> signedInBackendOverrides(const FakeBackend &backend,
    const QString &token, std::shared_ptr<FakeClock> clock, const QString &dbPath)
{
    auto store = std::make_shared<FakeSecureStore>();
    store->set(storagekeys::backendAccessToken, token);
    return {
        backendBaseUrlProvider.overrideWithValue(backend.baseUrl()),
        secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(store)),
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
        connectivityServiceProvider.overrideWithValue(
            std::shared_ptr<ConnectivityService>(std::make_shared<FakeConnectivity>())),
        appDatabaseProvider.overrideWith([dbPath, clock](Ref &) {
            return std::make_shared<AppDatabase>(createDatabaseConnection(dbPath), clock);
        }),
        authProvider.overrideWith(
            [] { return std::make_shared<FixedAuth>(signedInAs(u"MANAGER"_qs)); }),
    };
}

// A container's overrides for a session as given (signed in or not) against baseUrl with the
// stored token, on the clock: enough for stores and providers over the REST client.
inline std::vector<Override> sessionOverrides(
    const QString &baseUrl, const QString &token, std::shared_ptr<Clock> clock, AuthState session)
{
    auto secrets = std::make_shared<FakeSecureStore>();
    secrets->set(storagekeys::backendAccessToken, token);
    return {
        backendBaseUrlProvider.overrideWithValue(baseUrl),
        secureStorageProvider.overrideWithValue(std::shared_ptr<SecureStore>(secrets)),
        clockProvider.overrideWithValue(std::move(clock)),
        authProvider.overrideWith([session] { return std::make_shared<FixedAuth>(session); }),
    };
}

} // namespace lapidor::test
