#pragma once

#include "core/auth/auth_notifier.h"
#include "core/auth/auth_state.h"
#include "core/state/providers.h"

#include <QString>

#include <optional>
#include <vector>

namespace lapidor {

// The session; never disposed automatically. The notifier starts the restore when built.
inline const NotifierProvider<AuthNotifier> authProvider {
    [] { return std::make_shared<AuthNotifier>(); }, "authProvider"
};

inline const Provider<bool> isAuthenticatedProvider {
    [](Ref &ref) {
        return ref.watch(authProvider.select([](const AuthState &s) { return s.authenticated; }));
    },
    "isAuthenticatedProvider"
};

// The user's role, or the empty text without a user.
inline const Provider<QString> currentRoleProvider {
    [](Ref &ref) {
        return ref.watch(authProvider.select(
            [](const AuthState &s) { return s.user ? s.user->role : QString(); }));
    },
    "currentRoleProvider"
};

inline const Provider<bool> isOwnerProvider {
    [](Ref &ref) { return ref.watch(currentRoleProvider) == QLatin1String("ADMIN"); },
    "isOwnerProvider"
};

inline const Provider<std::optional<QString>> currentTenantIdProvider {
    [](Ref &ref) {
        return ref.watch(authProvider.select([](const AuthState &s) { return s.tenantId; }));
    },
    "currentTenantIdProvider"
};

// One provider, or every member of a family, that sign-out resets.
struct TenantScopedEntry
{
    TenantScopedEntry(const ProviderBase &p)
        : provider(&p)
        , name(p.name())
    { }
    TenantScopedEntry(const FamilyBase &f, const char *familyName)
        : family(&f)
        , name(familyName)
    { }

    const ProviderBase *provider = nullptr;
    const FamilyBase *family = nullptr;
    const char *name;
};

// The providers sign-out resets so that nothing of one organisation's data, filters or pages
// survives into the next session, in reset order.
std::vector<TenantScopedEntry> tenantScopedProviders();
// Resets them in that order: the next reader builds each afresh.
void invalidateTenantScopedProviders(ProviderContainer &container);

} // namespace lapidor
