#pragma once

// The stock side of an order after its launch: writing its materials off when production is
// done, and giving its reserve back when it is cancelled. Both read the ledger first, so a
// repeat books nothing twice.

#include "features/orders/domain/production_launch.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

struct MaterialConsumptionResult
{
    int materials = 0; // distinct materials in the sent batch
    bool consumed = false;
    bool alreadyConsumed = false;
    bool noNorms = false;
    bool ledgerUnavailable = false;
    bool catalogUnavailable = false;
    QStringList problems;

    QString summary() const;
};

struct ReserveReleaseResult
{
    int planned = 0;
    int released = 0;
    bool ledgerUnavailable = false;
    QStringList problems;

    // After a cancellation.
    QString summary() const;
    // After the user repeated the release.
    QString retrySummary() const;
};

// Per material, first the release of what is still reserved for the order (up to what is left
// to write off), then the write-off of what is left; unguarded.
QList<PlannedMove> planConsumptionFromLedger(const QList<RequirementLine> &lines,
    const QList<LedgerEntry> &entries, const QString &orderNumber,
    const std::optional<QString> &taskId);

// Writes off nothing unless every catalogue item of the order could be read.
QCoro::Task<MaterialConsumptionResult> consumeOrderMaterials(PlannedMovesApplier applyMoves,
    CatalogItemLookup itemOf, LedgerReader orderLedger, Order order, std::optional<QString> taskId);

// One guarded cancellation release per material whose net reserve for the order is above 0.
QList<PlannedMove> planReleaseFromLedger(
    const QList<LedgerEntry> &entries, const QString &orderNumber);

QCoro::Task<ReserveReleaseResult> releaseOrderReserve(
    PlannedMovesApplier applyMoves, LedgerReader reserveLedger, Order order);

} // namespace lapidor
