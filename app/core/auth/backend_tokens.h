#pragma once

#include "core/auth/auth_state.h"

#include <QString>

#include <optional>

namespace lapidor {

// The token pair of a sign-in, registration or session restore.
struct BackendTokens
{
    QString accessToken; // not empty; a JWT whose claims the session reads
    QString refreshToken; // not empty
    // The organisation's slug as the server named it, else the one the caller sent.
    std::optional<QString> tenantSlug;
    // The names of the answer's "user" profile, when it carries one.
    ProfileNames names;

    bool operator==(const BackendTokens &) const = default;
};

} // namespace lapidor
