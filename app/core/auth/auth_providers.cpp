#include "core/auth/auth_providers.h"

#include "core/config/feature_flags_service.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "features/audit/data/audit_providers.h"
#include "features/catalog/data/supplier_documents_providers.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/notifications/data/staff_notifications_providers.h"
#include "features/settings/data/org_requisites_providers.h"

namespace lapidor {

std::vector<TenantScopedEntry> tenantScopedProviders()
{
    // Keep this order; features built later add theirs at their place in it.
    return {
        { supplierDocumentsPageProvider, "supplierDocumentsPageProvider" },
        // orderRealtimeProvider: not built yet.
        realtimeNotificationsProvider,
        currentTenantIdProvider, currentRoleProvider, isOwnerProvider, isAuthenticatedProvider,
        syncServiceProvider, appDatabaseProvider,
        orgRequisitesDatasourceProvider, orgRequisitesProvider,
        featureFlagsProvider, featureFlagsServiceProvider,
        // calculatorProvider, pendingOrderLinesProvider, serviceFiltersProvider: not built yet.
        catalogFiltersProvider, catalogNavProvider, catalogScrollOffsetProvider,
        // bundleFiltersProvider, templateFiltersProvider: not built yet.
        catalogVariantCountsProvider,
        // ordersFiltersProvider, ordersPageProvider, customersSearchProvider,
        // customersPageProvider, financeFiltersProvider, selectedDocumentsOrderProvider:
        // not built yet.
        auditFiltersProvider, auditPageProvider,
    };
}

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
