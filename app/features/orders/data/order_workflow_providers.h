#pragma once

// The order's production and stock follow-ups wired to the catalogue, the tasks repository and
// the inventory datasource. The launch, the consumption and the release refresh the production
// board and the order materials themselves when they finish.

#include "core/state/providers.h"
#include "features/orders/domain/material_follow_ups.h"
#include "features/orders/domain/order_materials.h"
#include "features/orders/domain/production_launch.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace lapidor {

class InventoryRemoteDatasource;

// The ledger entries of an order number under the notes notesOf gives for it. A malformed
// entry fails the read.
LedgerReader inventoryLedger(std::shared_ptr<InventoryRemoteDatasource> datasource,
    std::function<QStringList(const QString &orderNumber)> notesOf);
// Under the reserve, consumption-release and cancel-release notes.
LedgerReader inventoryReserveLedger(std::shared_ptr<InventoryRemoteDatasource> datasource);
// Under those and the consumption note.
LedgerReader inventoryOrderLedger(std::shared_ptr<InventoryRemoteDatasource> datasource);

// Sends planned moves as one batch; a move with an expected reserve is guarded under the
// order number.
PlannedMovesApplier plannedMovesApplier(
    std::shared_ptr<InventoryRemoteDatasource> datasource, QString orderNumber);

// A catalogue item's attributes through the catalogue repository; its failure is rethrown.
extern const Provider<CatalogAttributesLookup> orderMaterialsAttributesOfProvider;
// A material's available quantity; none for a deleted or unreadable material, or without stock.
extern const Provider<MaterialStockLookup> orderMaterialsAvailableOfProvider;
// The material report of an order's lines. Disposed when unwatched.
extern const ProviderFamily<FutureProvider<MaterialAvailabilityReport>, OrderMaterialsKey>
    orderMaterialsProvider;

// Throws StateError "Склад недоступен: организация не выбрана" without stock; every other
// failure is in the result.
using ProductionLauncher = std::function<QCoro::Task<ProductionLaunchResult>(Order order)>;
// Loads the order first (its failure reaches the caller); throws StateError without stock.
using ProductionConsumer = std::function<QCoro::Task<MaterialConsumptionResult>(
    QString orderId, std::optional<QString> taskId)>;
// Never throws for want of stock: the ledger is then reported unavailable.
using ReserveReleaser = std::function<QCoro::Task<ReserveReleaseResult>(Order order)>;

extern const Provider<ProductionLauncher> productionLauncherProvider;
extern const Provider<ProductionConsumer> productionConsumerProvider;
extern const Provider<ReserveReleaser> reserveReleaserProvider;

} // namespace lapidor
