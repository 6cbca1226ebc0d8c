#pragma once

// Launching an order into production: the tasks it still lacks and the reserve of the materials
// its lines need. The stock ledger, read by the order's notes, remembers what earlier launches
// did, so a repeat only completes what is missing.

#include "core/utils/json.h"
#include "features/inventory/domain/material_ledger.h"
#include "features/inventory/domain/material_requirements.h"
#include "features/orders/domain/order_materials.h"
#include "features/tasks/domain/order_task_planner.h"

#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

namespace lapidor {

struct CatalogItem;
struct Order;

// The debug lines of the launch, the consumption and the release.
Q_DECLARE_LOGGING_CATEGORY(lcOrderWorkflow)

// One order line with what its catalogue item adds.
struct LaunchLine
{
    std::optional<Json> attributes;
    std::optional<QString> group;
    QString name;
    double quantity = 0.0;
    QStringList tags;
};

// One stock move read back from the server.
struct LedgerEntry
{
    QString materialId; // empty when missing
    std::optional<QString> notes;
    double qty = 0.0; // 0 when missing
    QString type; // "RESERVE", "RELEASE", "OUT"...; empty when missing

    // TypeError when the material id, type or notes hold another JSON type, or the quantity is
    // not a number.
    static LedgerEntry fromJson(const Json &json);

    friend bool operator==(const LedgerEntry &, const LedgerEntry &) = default;
};

struct ProductionPlan
{
    QList<PlannedTask> tasks; // still to create
    QList<PlannedMove> moves; // the reserve of the whole requirement
    MaterialAvailabilityReport availability;

    bool canReserve() const;
    bool isEmpty() const;
    QString summary() const;
};

struct ProductionLaunchResult
{
    ProductionPlan plan;
    int tasksCreated = 0;
    bool reserved = false;
    bool alreadyReserved = false;
    bool ledgerUnavailable = false; // a reserve was due and the ledger could not be read
    bool catalogUnavailable = false;
    QStringList problems;

    QString summary() const;
};

// Sends a batch of moves as a whole; throws when the server refuses it.
using PlannedMovesApplier = std::function<QCoro::Task<void>(QList<PlannedMove>)>;
// The catalogue item of an id, or none when it cannot be read.
using CatalogItemLookup = std::function<QCoro::Task<std::optional<CatalogItem>>(QString itemId)>;
using PlannedTaskCreator = std::function<QCoro::Task<void>(QString orderId, PlannedTask task)>;
using ExistingTaskTypesLookup = std::function<QCoro::Task<QSet<QString>>(QString orderId)>;
// The ledger entries of an order number; throws when the ledger cannot be read.
using LedgerReader = std::function<QCoro::Task<QList<LedgerEntry>>(QString orderNumber)>;

ProductionPlan buildProductionPlan(const QHash<QString, double> &available,
    const QSet<QString> &existingTaskTypes, const QList<LaunchLine> &lines,
    const QString &orderNumber);

// Per material, what the ledger holds reserved for the order: its reserves less its
// cancellation releases. Releases made for consumption are not counted.
QHash<QString, double> reserveCoveredByLedger(
    const QList<LedgerEntry> &entries, const QString &orderNumber);

// The part of each planned move the ledger does not cover yet, expecting the covered reserve.
QList<PlannedMove> planReserveTopUp(
    const QHash<QString, double> &covered, const QList<PlannedMove> &moves);

// The Russian problem text of a refused batch: noun "резерв", verb "проведён" and the like.
QString describeMovesFailure(const std::exception_ptr &failure, const QList<PlannedMove> &moves,
    const QString &noun, const QString &verb);

// Sends the batch; when it is refused, logs "<logName> failed: <error>" and gives the problem
// text of describeMovesFailure.
QCoro::Task<std::optional<QString>> applyMovesOrDescribe(PlannedMovesApplier applyMoves,
    QList<PlannedMove> moves, QString logName, QString noun, QString verb);

// Reads the ledger; an order without a number has none of its own (its notes would match
// other orders' moves), so that read fails too.
QCoro::Task<QList<LedgerEntry>> readOrderLedger(LedgerReader reader, QString orderNumber);

// Never throws for failures of the six functions: they are reported in the result.
QCoro::Task<ProductionLaunchResult> launchProduction(PlannedMovesApplier applyMoves,
    MaterialStockLookup availableOf, CatalogItemLookup itemOf, PlannedTaskCreator createTask,
    ExistingTaskTypesLookup existingTaskTypes, LedgerReader reserveLedger, Order order);

} // namespace lapidor
