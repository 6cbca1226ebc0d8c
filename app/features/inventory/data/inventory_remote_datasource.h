#pragma once

#include "core/utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

// The reserve the application counts for an order; the server sums its own over the order's
// guard notes and refuses the batch when the two differ.
struct ReserveGuard
{
    double expected = 0.0;
    QString orderNumber;

    friend bool operator==(const ReserveGuard &, const ReserveGuard &) = default;
};

// One move of a batch, in the application's vocabulary of types ("RESERVE", "RELEASE", "OUT",
// "ADJUST", "RETURN", "WRITE_OFF", "IN"). The sign of qty is ignored.
struct InventoryMoveRequest
{
    QString materialId;
    QString type;
    double qty = 0.0;
    std::optional<QString> taskId;
    std::optional<QString> notes;
    std::optional<ReserveGuard> reserveGuard;

    friend bool operator==(const InventoryMoveRequest &, const InventoryMoveRequest &) = default;
};

// The material documents as the server sent them.
struct MaterialsListResult
{
    QList<Json> items;
};

// The stock on the server. Nothing is cached or queued: every call goes to the server, and its
// failures reach the caller.
class InventoryRemoteDatasource
{
public:
    virtual ~InventoryRemoteDatasource() = default;

    // The moves whose note is one of notes, every page of them, with "qty" a number and "type"
    // in the application's vocabulary. A move is counted once by its id; a later page of
    // moves already read ends the walk. No notes, no request. A note holding a comma is refused
    // (ArgumentError) before any request: the server splits the list at commas.
    virtual QCoro::Task<QList<Json>> listMovesByNotes(QStringList notes) = 0;
    // Writes the batch whole or not at all; gives the server's move objects. No moves, no
    // request. A refused reserve guard throws ReserveRaceError, a shortage
    // InsufficientStockError.
    virtual QCoro::Task<QList<Json>> createInventoryMoves(QList<InventoryMoveRequest> moves) = 0;
    virtual QCoro::Task<MaterialsListResult> listMaterials() = 0;
    // The material's document; "deleted" true marks a deleted one.
    virtual QCoro::Task<Json> getMaterial(QString materialId) = 0;
};

} // namespace lapidor
