/*
 * Connects the domain functions for launch, consumption, reserve release and the materials report
 * to the repositories and the inventory datasource. Each runner checks the datasource, hands the
 * domain function its callbacks for moves, ledger, catalogue and tasks, awaits it, and then
 * invalidates the board and the material reports. The providers return closures that share
 * ownership of what they use, so a run already started keeps its objects when a provider is
 * rebuilt. A null datasource means that no stock can be reached, and the runners differ in how
 * they report it.
 */
#include "features/orders/data/order_workflow_providers.h"

#include "core/offline/cache_fallback.h"
#include "core/utils/errors.h"
#include "features/catalog/data/catalog_repository_providers.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/inventory/data/inventory_providers.h"
#include "features/inventory/data/inventory_remote_datasource.h"
#include "features/inventory/domain/inventory_values.h"
#include "features/inventory/domain/stock_item.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/domain/order.h"
#include "features/tasks/data/tasks_providers.h"

namespace lapidor {

namespace {

// The container the follow-ups refresh when they finish; alive until the container disposes
// it, so a follow-up that outlives its container refreshes nothing.
struct WorkflowRefreshTarget
{
    // Not owned and left set after disposal, so alive has to be checked before each use.
    ProviderContainer *container = nullptr;
    bool alive = true;
};

const Provider<std::shared_ptr<WorkflowRefreshTarget>> workflowRefreshTargetProvider {
    [](Ref &ref) {
        auto target = std::make_shared<WorkflowRefreshTarget>();
        target->container = &ref.container();
        // The callback shares ownership of the target, so the flag it clears is the same one that
        // a follow-up still running will check.
        ref.onDispose([target] { target->alive = false; });
        return target;
    },
    "workflowRefreshTargetProvider"
};

void refreshAfterStockChange(const std::shared_ptr<WorkflowRefreshTarget> &target)
{
    if (!target || !target->alive)
        return;
    target->container->invalidate(kanbanBoardProvider);
    // No key is given to this family, so the reports of other orders are invalidated too; they may
    // depend on the same materials.
    target->container->invalidate(orderMaterialsProvider);
}

StateError stockUnavailable()
{
    return StateError(QStringLiteral("Склад недоступен: организация не выбрана"));
}

QCoro::Task<QList<LedgerEntry>> readInventoryLedger(
    std::shared_ptr<InventoryRemoteDatasource> datasource, QStringList notes)
{
    const QList<Json> rows = co_await datasource->listMovesByNotes(std::move(notes));
    QList<LedgerEntry> entries;
    entries.reserve(rows.size());
    // A row that cannot be read ends the whole read with its exception, so no caller plans moves
    // from a partial ledger.
    for (const Json &row : rows)
        entries.append(LedgerEntry::fromJson(row));
    co_return entries;
}

QCoro::Task<void> sendPlannedMoves(std::shared_ptr<InventoryRemoteDatasource> datasource,
    QString orderNumber, QList<PlannedMove> moves)
{
    QList<InventoryMoveRequest> requests;
    requests.reserve(moves.size());
    for (const PlannedMove &move : moves) {
        InventoryMoveRequest request { move.materialId, move.type, move.qty, move.taskId,
            move.notes, std::nullopt };
        // Tests for presence, not for value: an expected reserve of 0 still makes a guard. With 3
        // expected for order A-17 the guard is 3 and "A-17"; a move without an expectation goes
        // unguarded.
        if (move.reserveGuardExpected)
            request.reserveGuard = ReserveGuard { *move.reserveGuardExpected, orderNumber };
        requests.append(std::move(request));
    }
    // All moves go in one call, so they must be complete, guards included, before this point.
    co_await datasource->createInventoryMoves(std::move(requests));
}

QCoro::Task<std::optional<Json>> catalogAttributesOf(
    std::shared_ptr<CatalogRepository> catalog, QString itemId)
{
    try {
        const CatalogItem item = co_await catalog->getItem(itemId);
        co_return item.attributes;
    } catch (...) {
        // The failure is logged and passed on, so the report can tell an item that could not be
        // read from one without attributes. catalogItemOrNone, by contrast, turns the same failure
        // into none.
        qCDebug(lcOrderWorkflow).noquote() << "order materials: catalog " + itemId
                + " unavailable: " + describeError(std::current_exception());
        throw;
    }
}

// None when the stock keeps no such material; throws when the stock could not be read, which
// says nothing of whether it is kept.
QCoro::Task<std::optional<double>> materialAvailableOf(
    std::shared_ptr<InventoryRemoteDatasource> datasource, QString materialId)
{
    // Without a datasource every material reads as not kept, so the material report can still be
    // built when no stock is at hand.
    if (!datasource)
        co_return std::nullopt;
    try {
        const Json material = co_await datasource->getMaterial(materialId);
        // The server may still return a deleted material, which then counts as not kept. Only a
        // boolean true does this; a missing or mistyped flag leads on to the quantity.
        const Json *deleted = stockMember(material, "deleted");
        if (deleted && deleted->is_boolean() && deleted->get<bool>())
            co_return std::nullopt;
        co_return StockItem::fromJson(material).available;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qCDebug(lcOrderWorkflow).noquote()
            << "order materials: material " + materialId + " unavailable: " + describeError(error);
        // Only a record reported gone falls through to the none below. A time-out, for example,
        // must not look like a material that the stock does not keep.
        if (!recordGoneOnServer(error))
            throw;
    }
    co_return std::nullopt;
}

// what: the debug line's opening, "production launch" or "consumption".
QCoro::Task<std::optional<CatalogItem>> catalogItemOrNone(
    std::shared_ptr<CatalogRepository> catalog, QString itemId, QString what)
{
    // A failed read becomes none after a debug line, so one missing item does not end the launch
    // or consumption by an exception; the domain function decides what none means.
    try {
        co_return co_await catalog->getItem(itemId);
    } catch (...) {
        qCDebug(lcOrderWorkflow).noquote() << what + ": catalog " + itemId
                + " unavailable: " + describeError(std::current_exception());
    }
    co_return std::nullopt;
}

CatalogItemLookup catalogItemLookup(std::shared_ptr<CatalogRepository> catalog, QString what)
{
    return [catalog, what](
               QString itemId) { return catalogItemOrNone(catalog, std::move(itemId), what); };
}

QCoro::Task<void> createLaunchTask(
    std::shared_ptr<TasksRepository> tasks, QString orderId, PlannedTask task)
{
    CreateTaskDto dto;
    dto.orderId = std::move(orderId);
    // existingTaskTypesOf reads this type back, which is how a repeated launch can learn which
    // tasks the order already has.
    dto.type = task.type;
    dto.stage = QString(defaultTaskStage);
    dto.notes = task.title;
    co_await tasks->createTask(std::move(dto));
}

QCoro::Task<QSet<QString>> existingTaskTypesOf(
    std::shared_ptr<TasksRepository> tasks, QString orderId)
{
    // A set, so two tasks of the same type count once; only the presence of a type matters to the
    // launch.
    QSet<QString> types;
    for (const Task &task : co_await tasks->getTasks(std::move(orderId)))
        types.insert(task.type);
    co_return types;
}

QCoro::Task<ProductionLaunchResult> runProductionLaunch(std::shared_ptr<CatalogRepository> catalog,
    std::shared_ptr<TasksRepository> tasks, MaterialStockLookup availableOf,
    std::shared_ptr<InventoryRemoteDatasource> datasource,
    std::shared_ptr<WorkflowRefreshTarget> target, Order order)
{
    // Checked before anything is requested, so a launch without stock creates no tasks.
    if (!datasource)
        throw stockUnavailable();
    // Copied ahead of the call because the order is moved into it. Function arguments are
    // evaluated in no fixed order, so reading the number among them could find an order already
    // moved from.
    const QString number = order.orderNumber;
    ProductionLaunchResult result = co_await launchProduction(
        plannedMovesApplier(datasource, number), std::move(availableOf),
        catalogItemLookup(catalog, QStringLiteral("production launch")),
        [tasks](QString orderId, PlannedTask task) {
            return createLaunchTask(tasks, std::move(orderId), std::move(task));
        },
        [tasks](QString orderId) { return existingTaskTypesOf(tasks, std::move(orderId)); },
        inventoryReserveLedger(datasource), std::move(order));
    // Reached only when launchProduction returns, including with failures noted in its result; an
    // exception from it skips the refresh.
    refreshAfterStockChange(target);
    co_return result;
}

QCoro::Task<MaterialConsumptionResult> runMaterialConsumption(
    std::shared_ptr<OrdersRepository> orders, std::shared_ptr<CatalogRepository> catalog,
    std::shared_ptr<InventoryRemoteDatasource> datasource,
    std::shared_ptr<WorkflowRefreshTarget> target, QString orderId, std::optional<QString> taskId)
{
    if (!datasource)
        throw stockUnavailable();
    // Only an id comes in, so the order is read here, and a failed read leaves before any move is
    // planned or sent.
    Order order = co_await orders->getOrder(std::move(orderId));
    const QString number = order.orderNumber;
    // Uses the order ledger, not the reserve ledger of the launch and the release: it also holds
    // the consumption entries, so what was already written off can be taken into account.
    MaterialConsumptionResult result
        = co_await consumeOrderMaterials(plannedMovesApplier(datasource, number),
            catalogItemLookup(catalog, QStringLiteral("consumption")),
            inventoryOrderLedger(datasource), std::move(order), std::move(taskId));
    refreshAfterStockChange(target);
    co_return result;
}

QCoro::Task<ReserveReleaseResult> runReserveRelease(
    std::shared_ptr<InventoryRemoteDatasource> datasource,
    std::shared_ptr<WorkflowRefreshTarget> target, Order order)
{
    // Reported in the result, unlike in the other two runners, and returned before the refresh,
    // since no stock has changed.
    if (!datasource) {
        ReserveReleaseResult unavailable;
        unavailable.ledgerUnavailable = true;
        co_return unavailable;
    }
    // Taken before the order is moved into releaseOrderReserve, as in the launch.
    const QString number = order.orderNumber;
    ReserveReleaseResult result
        = co_await releaseOrderReserve(plannedMovesApplier(datasource, number),
            inventoryReserveLedger(datasource), std::move(order));
    refreshAfterStockChange(target);
    co_return result;
}

} // namespace

LedgerReader inventoryLedger(std::shared_ptr<InventoryRemoteDatasource> datasource,
    std::function<QStringList(const QString &orderNumber)> notesOf)
{
    // The lambda is no coroutine itself: it passes its captures by value to one. Captures of a
    // coroutine lambda live in the closure object, and a resumed coroutine would read freed memory
    // once that object was gone. The other closures here follow the same pattern.
    return [datasource, notesOf](QString orderNumber) {
        return readInventoryLedger(datasource, notesOf(orderNumber));
    };
}

LedgerReader inventoryReserveLedger(std::shared_ptr<InventoryRemoteDatasource> datasource)
{
    return inventoryLedger(std::move(datasource), &reserveLedgerNotes);
}

LedgerReader inventoryOrderLedger(std::shared_ptr<InventoryRemoteDatasource> datasource)
{
    return inventoryLedger(std::move(datasource), &orderLedgerNotes);
}

PlannedMovesApplier plannedMovesApplier(
    std::shared_ptr<InventoryRemoteDatasource> datasource, QString orderNumber)
{
    // The order number is fixed when the applier is made, so an applier serves one order; using it
    // for another would put the wrong number into the reserve guards.
    return [datasource, orderNumber](QList<PlannedMove> moves) {
        return sendPlannedMoves(datasource, orderNumber, std::move(moves));
    };
}

const Provider<CatalogAttributesLookup> orderMaterialsAttributesOfProvider {
    [](Ref &ref) -> CatalogAttributesLookup {
        // Watched, so a replaced repository yields a new lookup, and through it a new materials
        // report.
        auto catalog = ref.watch(catalogRepositoryProvider);
        return
            [catalog](QString itemId) { return catalogAttributesOf(catalog, std::move(itemId)); };
    },
    "orderMaterialsAttributesOfProvider"
};

const Provider<MaterialStockLookup> orderMaterialsAvailableOfProvider {
    [](Ref &ref) -> MaterialStockLookup {
        // May be null; the lookup is made all the same, and materialAvailableOf answers none for
        // each material.
        auto datasource = ref.watch(inventoryRemoteDatasourceProvider);
        return [datasource](QString materialId) {
            return materialAvailableOf(datasource, std::move(materialId));
        };
    },
    "orderMaterialsAvailableOfProvider"
};

const ProviderFamily<FutureProvider<MaterialAvailabilityReport>, OrderMaterialsKey>
    orderMaterialsProvider
    = FutureProvider<MaterialAvailabilityReport>::autoDisposeFamily<OrderMaterialsKey>(
        [](Ref &ref, const OrderMaterialsKey &key) {
            // Watching both lookups ties an open report to the catalogue and the stock. Of the key
            // only the lines are passed on to the calculation.
            return loadOrderMaterials(ref.watch(orderMaterialsAttributesOfProvider),
                ref.watch(orderMaterialsAvailableOfProvider), key.lines);
        },
        "orderMaterialsProvider");

const Provider<ProductionLauncher> productionLauncherProvider {
    [](Ref &ref) -> ProductionLauncher {
        auto catalog = ref.watch(catalogRepositoryProvider);
        auto tasks = ref.watch(tasksRepositoryProvider);
        auto availableOf = ref.watch(orderMaterialsAvailableOfProvider);
        auto datasource = ref.watch(inventoryRemoteDatasourceProvider);
        // Read, not watched, so the launcher does not depend on the target. The sources above are
        // watched: a change in one builds a new launcher, while a launch under way keeps the
        // objects it was given.
        auto target = ref.read(workflowRefreshTargetProvider);
        return [catalog, tasks, availableOf, datasource, target](Order order) {
            return runProductionLaunch(
                catalog, tasks, availableOf, datasource, target, std::move(order));
        };
    },
    "productionLauncherProvider"
};

const Provider<ProductionConsumer> productionConsumerProvider {
    [](Ref &ref) -> ProductionConsumer {
        auto orders = ref.watch(ordersRepositoryProvider);
        auto catalog = ref.watch(catalogRepositoryProvider);
        // A null datasource is captured as it is, so want of stock shows when the consumer is
        // called and not when this provider is built.
        auto datasource = ref.watch(inventoryRemoteDatasourceProvider);
        auto target = ref.read(workflowRefreshTargetProvider);
        return
            [orders, catalog, datasource, target](QString orderId, std::optional<QString> taskId) {
                return runMaterialConsumption(
                    orders, catalog, datasource, target, std::move(orderId), std::move(taskId));
            };
    },
    "productionConsumerProvider"
};

const Provider<ReserveReleaser> reserveReleaserProvider {
    [](Ref &ref) -> ReserveReleaser {
        auto datasource = ref.watch(inventoryRemoteDatasourceProvider);
        auto target = ref.read(workflowRefreshTargetProvider);
        // The order is taken by value and moved on, so the release works on its own copy even if
        // the caller's order changes while it waits.
        return [datasource, target](
                   Order order) { return runReserveRelease(datasource, target, std::move(order)); };
    },
    "reserveReleaserProvider"
};

} // namespace lapidor
