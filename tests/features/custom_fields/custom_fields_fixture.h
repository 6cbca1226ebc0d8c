/*
 * Gives the custom-field tests their common server paths, a builder for definition JSON, and a
 * container whose backend address, secret store, clock and session are all overridden. A test
 * passes in its fake server's address and the session it wants, then builds pages on the
 * container.
 */
#pragma once

#include "core/async/clock.h"
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"

#include <QString>

#include <memory>
#include <vector>

namespace lapidor::test {

inline const QString fieldsPath = QStringLiteral("/api/custom-fields/fields");
inline const QString valuesPath = QStringLiteral("/api/custom-fields/values");
inline const QString logPath = QStringLiteral("/api/custom-fields/log");

// A field definition as the server sends it.
inline Json fieldDefinition(const char *id, const char *entity, const char *label, int sort,
    const char *type = "text", Json options = Json::array(), const char *code = "")
{
    // A caller needing an inactive, sensitive or required field changes that key on the returned
    // object.
    return Json { { "id", id }, { "entity", entity }, { "label", label }, { "type", type },
        { "options", options }, { "sort", sort }, { "active", true }, { "code", code },
        { "sensitive", false }, { "required", false } };
}

// A container talking to baseUrl with a stored token, signed in as session says.
inline std::unique_ptr<ProviderContainer> customFieldsContainer(const QString &baseUrl, AuthState session)
{
    auto secrets = std::make_shared<FakeSecureStore>();
    // The screen tests make their server demand this same token.
    secrets->set(storagekeys::backendAccessToken, QStringLiteral("A1"));
    // The session is captured by value because the factory can run after this function has
    // returned.
    return std::make_unique<ProviderContainer>(std::vector<Override> {
        backendBaseUrlProvider.overrideWithValue(baseUrl),
        secureStorageProvider.overrideWithValue(secrets),
        clockProvider.overrideWithValue(std::make_shared<FakeClock>()),
        authProvider.overrideWith([session] { return std::make_shared<FixedAuth>(session); }),
    });
}

} // namespace lapidor::test
