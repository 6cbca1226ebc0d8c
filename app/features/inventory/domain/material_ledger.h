#pragma once

// The order's side of the stock ledger. The server keeps no link from a move to an order: the
// application finds an order's moves by their note, a fixed text holding the order number.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

struct RequirementLine;

// One inventory move the application intends to write.
struct PlannedMove
{
    QString materialId;
    // "RESERVE", "RELEASE" or "OUT"; the datasource also takes "ADJUST", "RETURN",
    // "WRITE_OFF" and "IN".
    QString type;
    double qty = 0.0; // above 0
    // The production task the move is made for; none on reserves and on cancellation releases.
    std::optional<QString> taskId;
    std::optional<QString> notes;
    // When set, the server refuses the batch unless it counts this much reserved for the order
    // under the guard notes.
    std::optional<double> reserveGuardExpected;

    friend bool operator==(const PlannedMove &, const PlannedMove &) = default;
};

// The notes; the order number goes in unchanged.
QString reserveNoteFor(const QString &orderNumber);
QString consumptionNoteFor(const QString &orderNumber);
QString consumptionReleaseNoteFor(const QString &orderNumber);
QString cancelReleaseNoteFor(const QString &orderNumber);

// The moves that make up the order's reserve: reserve, consumption release, cancel release.
QStringList reserveLedgerNotes(const QString &orderNumber);
// All moves of the order: the reserve ledger notes, then the consumption note.
QStringList orderLedgerNotes(const QString &orderNumber);
// What the server sums when it checks a reserve guard: reserve, cancel release.
QStringList reserveGuardNotes(const QString &orderNumber);

// One "RESERVE" move per required material with a positive quantity, in requirement order,
// for the whole unrounded requirement, noted with the order's reserve note.
QList<PlannedMove> planReservation(const QList<RequirementLine> &lines, const QString &orderNumber);

} // namespace lapidor
