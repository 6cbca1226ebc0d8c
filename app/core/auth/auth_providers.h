#pragma once

#include "core/auth/auth_notifier.h"
#include "core/auth/auth_state.h"
#include "core/state/providers.h"

#include <QString>

#include <optional>
#include <vector>

namespace lapidor {

// The session; never disposed automatically. The notifier starts the restore when built.
extern const NotifierProvider<AuthNotifier> authProvider;

extern const Provider<bool> isAuthenticatedProvider;

// The user's role, or the empty text without a user.
extern const Provider<QString> currentRoleProvider;

extern const Provider<bool> isOwnerProvider;

extern const Provider<std::optional<QString>> currentTenantIdProvider;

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
