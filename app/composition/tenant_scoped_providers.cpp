/*
 * Names the providers whose state belongs to the current tenant: identity, sync and database,
 * feature flags, filters, and the pages and price lists already read. It only lists them; acting
 * on the list is up to the caller. A provider that keeps a tenant's data has to be entered here,
 * or whoever walks the list will pass it by.
 */
#include "core/auth/auth_providers.h"

#include "core/config/feature_flags_service.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "features/audit/data/audit_providers.h"
#include "features/bundles/data/bundle_providers.h"
#include "features/catalog/data/supplier_documents_providers.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/configurator/data/configurator_catalog_providers.h"
#include "features/configurator/data/shared_stela_forms.h"
#include "features/customers/data/customers_providers.h"
#include "features/notifications/data/staff_notifications_providers.h"
#include "features/orders/data/add_to_order_providers.h"
#include "features/orders/data/documents_providers.h"
#include "features/orders/data/order_realtime.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/data/payment_providers.h"
#include "features/services/data/service_providers.h"
#include "features/services/presentation/calculator_providers.h"
#include "features/settings/data/org_requisites_providers.h"
#include "features/templates/data/template_providers.h"

namespace lapidor {

// Entries in inner braces carry their name as text, the others are made from the provider alone.
// The catalogue's variant counts and the five configurator lists, from configuratorModelsProvider
// to medallionPricesProvider, also stand in catalogCacheTargets. The two lists are kept
// separately, so a new catalogue cache that depends on the tenant needs an entry in both.
std::vector<TenantScopedEntry> tenantScopedProviders()
{
    // Keep this order; features built later add theirs at their place in it.
    return {
        { supplierDocumentsPageProvider, "supplierDocumentsPageProvider" },
        { orderRealtimeProvider, "orderRealtimeProvider" },
        realtimeNotificationsProvider,
        currentTenantIdProvider, currentRoleProvider, isOwnerProvider, isAuthenticatedProvider,
        syncServiceProvider, appDatabaseProvider,
        orgRequisitesDatasourceProvider, orgRequisitesProvider,
        featureFlagsProvider, featureFlagsServiceProvider,
        calculatorProvider,
        pendingOrderLinesProvider,
        serviceFiltersProvider,
        catalogFiltersProvider, catalogNavProvider, catalogScrollOffsetProvider,
        bundleFiltersProvider, templateFiltersProvider,
        catalogVariantCountsProvider,
        configuratorModelsProvider, fenceModelsProvider, landscapingServicesProvider,
        blgWorksProvider, medallionPricesProvider,
        stelaFormsSyncProvider, stelaContoursProvider,
        ordersFiltersProvider, ordersPageProvider,
        customersSearchProvider, customersPageProvider,
        financeFiltersProvider,
        selectedDocumentsOrderProvider,
        auditFiltersProvider, auditPageProvider,
    };
}

} // namespace lapidor
