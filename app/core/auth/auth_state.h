#pragma once

#include "core/auth/tenant_choice.h"
#include "core/utils/json.h"

#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

namespace lapidor {

// The signed-in user as the access token describes them.
struct User
{
    QString id; // the token's "sub"
    QString email;
    QString fullName;
    QString role; // a role code such as "ADMIN"; "USER" when the token names none
    QString tenantId;

    Json toJson() const;
    QString toString() const;

    bool operator==(const User &) const = default;
};

// The names a user profile carries, each none where it lacks one (missing, no text, blank):
// the user's full name and the organisation's name. GET "/users/me" gives both, and so does
// the "user" object of a sign-in answer.
struct ProfileNames
{
    std::optional<QString> fullName; // trimmed
    std::optional<QString> tenantName; // trimmed

    bool operator==(const ProfileNames &) const = default;
};
ProfileNames profileNamesOf(const Json &profile);

// One organisation the server offered at sign-in.
struct TenantOption
{
    QString slug;
    QString name;

    static TenantOption fromChoice(const TenantChoice &choice)
    {
        return { choice.slug, choice.name };
    }

    bool operator==(const TenantOption &) const = default;
};

// Who is signed in, for which organisation, and what the last operation left behind.
struct AuthState
{
    bool authenticated = false;
    std::optional<User> user;
    std::optional<QString> tenantId;
    std::optional<QString> tenantSlug;
    // The organisation's name as the server gave it (ProfileNames); none until it is known,
    // and after a restore without the server.
    std::optional<QString> tenantName;
    bool isLoading = true;
    std::optional<QString> error;
    bool logoutIncomplete = false;
    bool accessExpired = false;
    QList<TenantOption> tenantChoices;

    // The fields a copy may replace; the session fields (the names among them) are always kept.
    struct Changes
    {
        std::optional<bool> isLoading;
        std::optional<QString> error;
        bool clearError = false;
        std::optional<bool> logoutIncomplete;
        std::optional<bool> accessExpired;
        std::optional<QList<TenantOption>> tenantChoices;
    };
    // With clearError the error goes (a given error is ignored) and, unless accessExpired is
    // given, so does accessExpired.
    AuthState copyWith(const Changes &changes) const;

    // Signed out and idle.
    static AuthState cleared(bool logoutIncomplete = false);

    QString toString() const;

    bool operator==(const AuthState &) const = default;
};

// The signed-in user, for authProvider.select(): a watcher then follows only the user.
inline std::optional<User> authUser(const AuthState &state)
{
    return state.user;
}

// The signed-in user and organisation as one key: what is kept for a session follows it.
QString userAndTenantKey(const AuthState &state);

std::size_t qHash(const User &user, std::size_t seed = 0) noexcept;
// Covers every field but the choices.
std::size_t qHash(const AuthState &state, std::size_t seed = 0) noexcept;

} // namespace lapidor
