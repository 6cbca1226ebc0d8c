/*
 * Creates the session notifier and derives single values from its state through select(), so that
 * a watcher follows one field and not the whole AuthState. The owner flag builds on the role
 * provider. The reset function walks the tenant-scoped entries and invalidates them in list order.
 */
#include "core/auth/auth_providers.h"

namespace lapidor {

void invalidateTenantScopedProviders(ProviderContainer &container)
{
    for (const TenantScopedEntry &entry : tenantScopedProviders()) {
        if (entry.provider)
            container.invalidate(*entry.provider);
        else if (entry.family)
            container.invalidate(*entry.family);
    }
}

} // namespace lapidor

namespace lapidor {

const NotifierProvider<AuthNotifier> authProvider {
    [] { return std::make_shared<AuthNotifier>(); }, "authProvider"
};

const Provider<bool> isAuthenticatedProvider {
    [](Ref &ref) {
        return ref.watch(authProvider.select([](const AuthState &s) { return s.authenticated; }));
    },
    "isAuthenticatedProvider"
};

const Provider<QString> currentRoleProvider {
    [](Ref &ref) {
        return ref.watch(authProvider.select(
            [](const AuthState &s) { return s.user ? s.user->role : QString(); }));
    },
    "currentRoleProvider"
};

// Without a user the role is the empty text, which differs from "ADMIN", so the flag is then
// false.
const Provider<bool> isOwnerProvider {
    [](Ref &ref) { return ref.watch(currentRoleProvider) == QLatin1String("ADMIN"); },
    "isOwnerProvider"
};

const Provider<std::optional<QString>> currentTenantIdProvider {
    [](Ref &ref) {
        return ref.watch(authProvider.select([](const AuthState &s) { return s.tenantId; }));
    },
    "currentTenantIdProvider"
};

} // namespace lapidor
