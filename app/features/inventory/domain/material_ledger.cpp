/*
 * Builds the note texts that tie moves to an order and plans the order's first reserve from its
 * material requirements. The note lists differ in scope: the reserve ledger takes in consumption
 * releases, the guard list leaves them out, and the order list adds consumption.
 */
#include "features/inventory/domain/material_ledger.h"

#include "features/inventory/domain/material_requirements.h"

namespace lapidor {

QString reserveNoteFor(const QString &orderNumber)
{
    // Moves are found by this exact text, so a changed wording or space would no longer match
    // moves already written.
    return QStringLiteral("Резерв под заказ ") + orderNumber;
}

QString consumptionNoteFor(const QString &orderNumber)
{
    return QStringLiteral("Расход по заказу ") + orderNumber;
}

QString consumptionReleaseNoteFor(const QString &orderNumber)
{
    return QStringLiteral("Снятие резерва по заказу ") + orderNumber;
}

QString cancelReleaseNoteFor(const QString &orderNumber)
{
    return QStringLiteral("Отмена заказа ") + orderNumber + QStringLiteral(" — резерв снят");
}

QStringList reserveLedgerNotes(const QString &orderNumber)
{
    return { reserveNoteFor(orderNumber), consumptionReleaseNoteFor(orderNumber),
        cancelReleaseNoteFor(orderNumber) };
}

QStringList orderLedgerNotes(const QString &orderNumber)
{
    return reserveLedgerNotes(orderNumber) << consumptionNoteFor(orderNumber);
}

QStringList reserveGuardNotes(const QString &orderNumber)
{
    // With 10 reserved and 4 released under the consumption note, these notes still count 10, so a
    // guard's expected figure must be summed over the same two.
    return { reserveNoteFor(orderNumber), cancelReleaseNoteFor(orderNumber) };
}

QList<PlannedMove> planReservation(const QList<RequirementLine> &lines, const QString &orderNumber)
{
    QList<PlannedMove> moves;
    for (const MaterialRequirement &requirement : calculateRequirements(lines)) {
        if (!(requirement.qty > 0))
            continue;
        moves.append(PlannedMove { requirement.materialId, QStringLiteral("RESERVE"),
            requirement.qty, std::nullopt, reserveNoteFor(orderNumber), std::nullopt });
    }
    return moves;
}

} // namespace lapidor
