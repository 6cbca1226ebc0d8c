/*
 * Binds the abstract stock datasource to its backend implementation. The concrete class is chosen
 * here, and readers of the provider get the interface type.
 */
#include "features/inventory/data/inventory_providers.h"

#include "core/network/backend_api_client_provider.h"
#include "features/inventory/data/inventory_backend_datasource.h"

namespace lapidor {

const Provider<std::shared_ptr<InventoryRemoteDatasource>> inventoryRemoteDatasourceProvider {
    [](Ref &ref) -> std::shared_ptr<InventoryRemoteDatasource> {
        return std::make_shared<InventoryBackendDatasource>(ref.watch(backendApiClientProvider));
    },
    "inventoryRemoteDatasourceProvider"
};

} // namespace lapidor
