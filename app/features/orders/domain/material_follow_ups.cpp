/*
 * Plans and books the stock moves that follow an order's completion or cancellation, and words the
 * outcome for the user. Each of the two coroutines gathers its input, has a planning function turn
 * the ledger entries into moves and sends those as one batch through the applier. Consumption
 * reads the catalogue norms before the ledger; the release needs the ledger alone. A failed
 * catalogue or ledger read becomes a flag in the result and a failed batch a problem text, and the
 * summaries are chosen from these. Entries are tied to an order by notes built from its number, so
 * the notes written and the notes searched for must stay the same.
 */
#include "features/orders/domain/material_follow_ups.h"

#include "core/state/async_value.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/orders/domain/order.h"
#include "features/production/domain/material_norm.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace lapidor {

namespace {

// Quantities are sums and differences of doubles, where 0.1 + 0.2 - 0.3 leaves about 5.6e-17
// instead of 0. Anything up to this bound counts as nothing left, so such a remainder does not
// become a move.
constexpr double followUpEpsilon = 0.000000001;

QString joinedProblems(const QStringList &problems)
{
    return problems.join(QStringLiteral(", "));
}

// A material can have both a RELEASE and an OUT move; the set counts it once, so three moves over
// two materials give 2.
int distinctMaterials(const QList<PlannedMove> &moves)
{
    QSet<QString> ids;
    for (const PlannedMove &move : moves)
        ids.insert(move.materialId);
    return int(ids.size());
}

} // namespace

// The flags are tested before the problems because consumeOrderMaterials returns early with a flag
// and an empty problem list, which would otherwise read as a successful write-off. It sets at most
// one flag per run.
QString MaterialConsumptionResult::summary() const
{
    if (noNorms)
        return QStringLiteral("Этап выполнен; нормы расхода не заданы — списание не проведено");
    if (catalogUnavailable)
        return QStringLiteral(
            "Этап выполнен; каталог недоступен — списание не проведено, повторите при связи");
    if (ledgerUnavailable)
        return QStringLiteral("Этап выполнен; журнал склада недоступен — списание не проведено, "
                              "повторите при связи");
    if (alreadyConsumed)
        return QStringLiteral("Этап выполнен; материалы уже списаны");
    if (problems.isEmpty())
        return QStringLiteral("Этап выполнен: материалы списаны (%1 мат.)").arg(materials);
    return QStringLiteral("Этап выполнен, но списание не проведено: ") + joinedProblems(problems);
}

QString ReserveReleaseResult::summary() const
{
    // Must come before the test of `planned`: a failed ledger read leaves it at 0, which would
    // read as an order with no reserve.
    if (ledgerUnavailable)
        return QStringLiteral(
            "Заказ отменён, но резерв не снят: журнал склада недоступен — повторите при связи");
    if (planned == 0)
        return QStringLiteral("Заказ отменён");
    if (problems.isEmpty())
        return QStringLiteral("Заказ отменён: резерв снят (%1 мат.)").arg(released);
    // The problems are joined on after arg() has run, so a "%1" inside a problem text is not
    // replaced.
    return QStringLiteral("Заказ отменён: резерв снят %1 из %2, ").arg(released).arg(planned)
        + joinedProblems(problems);
}

QString ReserveReleaseResult::retrySummary() const
{
    if (ledgerUnavailable)
        return QStringLiteral("Резерв не снят: журнал склада недоступен — повторите при связи");
    if (planned == 0)
        return QStringLiteral("Резерв по заказу не числится — снимать нечего");
    if (problems.isEmpty())
        return QStringLiteral("Резерв снят (%1 мат.)").arg(released);
    return QStringLiteral("Резерв снят %1 из %2, ").arg(released).arg(planned)
        + joinedProblems(problems);
}

// Rebuilds from the ledger what is still reserved and what is already written off, then plans only
// the difference. With 10 required, 4 written off and 8 still reserved, 6 remain, giving a RELEASE
// of 6 and an OUT of 6.
QList<PlannedMove> planConsumptionFromLedger(const QList<RequirementLine> &lines,
    const QList<LedgerEntry> &entries, const QString &orderNumber,
    const std::optional<QString> &taskId)
{
    const QString reserveNote = reserveNoteFor(orderNumber);
    const QString consumptionNote = consumptionNoteFor(orderNumber);
    const QString consumptionReleaseNote = consumptionReleaseNoteFor(orderNumber);
    const QString cancelNote = cancelReleaseNoteFor(orderNumber);
    QHash<QString, double> reserved;
    QHash<QString, double> consumed;
    for (const LedgerEntry &entry : entries) {
        // Without a material or a note an entry cannot be credited to this order's balance.
        if (entry.materialId.isEmpty() || !entry.notes)
            continue;
        const QString &note = *entry.notes;
        // Type and note must both match. Releases made for consumption and for cancellation both
        // lower the reserve, so neither is released again; write-offs are summed apart from it.
        if (entry.type == u"RESERVE" && note == reserveNote)
            reserved[entry.materialId] += entry.qty;
        else if (entry.type == u"RELEASE" && (note == consumptionReleaseNote || note == cancelNote))
            reserved[entry.materialId] -= entry.qty;
        else if (entry.type == u"OUT" && note == consumptionNote)
            consumed[entry.materialId] += entry.qty;
    }

    QList<PlannedMove> moves;
    for (const MaterialRequirement &requirement : calculateRequirements(lines)) {
        // What earlier write-offs covered is not planned again. A material written off in full, or
        // beyond the requirement, is skipped along with its release.
        const double remaining = requirement.qty - consumed.value(requirement.materialId, 0.0);
        if (!(remaining > followUpEpsilon))
            continue;
        // Capped at the remainder, so reserve beyond the need stays in place. A balance of zero or
        // below fails the next test and gives no RELEASE, while the OUT is still planned.
        const double release = std::min(reserved.value(requirement.materialId, 0.0), remaining);
        if (release > followUpEpsilon) {
            moves.append(PlannedMove { requirement.materialId, QStringLiteral("RELEASE"), release,
                taskId, consumptionReleaseNote, std::nullopt });
        }
        moves.append(PlannedMove { requirement.materialId, QStringLiteral("OUT"), remaining, taskId,
            consumptionNote, std::nullopt });
    }
    return moves;
}

// Runs in steps that each may end it early: catalogue items, norms, ledger, plan, batch. The
// parameters are held by value in the coroutine frame, so they outlive the co_await points.
QCoro::Task<MaterialConsumptionResult> consumeOrderMaterials(PlannedMovesApplier applyMoves,
    CatalogItemLookup itemOf, LedgerReader orderLedger, Order order, std::optional<QString> taskId)
{
    const QString number = order.orderNumber;
    MaterialConsumptionResult result;
    QList<RequirementLine> pairs;
    for (const OrderItem &line : order.items) {
        // A free line has no catalogue item and so no norms; it is not an unreadable item.
        if (isFreeOrderLine(line.catalogItemId))
            continue;
        std::optional<CatalogItem> item;
        // A lookup that throws is treated like one that finds nothing: `item` stays empty and the
        // catalogue is marked unavailable below.
        try {
            item = co_await itemOf(line.catalogItemId);
        } catch (...) { }
        if (!item) {
            result.catalogUnavailable = true;
            continue;
        }
        pairs.append(RequirementLine { materialNormsFrom(item->attributes), line.qty });
    }
    // Stops before the ledger is read, since a plan from some of the lines would write off too
    // little and still look complete.
    if (result.catalogUnavailable)
        co_return result;

    const QList<MaterialRequirement> requirements = calculateRequirements(pairs);
    // Also true for an empty list, so an order with free lines only ends here as having no norms.
    if (std::none_of(requirements.cbegin(), requirements.cend(),
            [](const MaterialRequirement &requirement) { return requirement.qty > 0; })) {
        result.noNorms = true;
        co_return result;
    }

    QList<LedgerEntry> entries;
    try {
        entries = co_await readOrderLedger(orderLedger, number);
    } catch (...) {
        qCDebug(lcOrderWorkflow).noquote() << "consumption: ledger of " + number
                + " failed: " + describeError(std::current_exception());
        result.ledgerUnavailable = true;
        co_return result;
    }

    const QList<PlannedMove> moves = planConsumptionFromLedger(pairs, entries, number, taskId);
    result.materials = distinctMaterials(moves);
    // Norms above zero were found earlier, so an empty plan means that the ledger already covers
    // them.
    if (moves.isEmpty()) {
        result.alreadyConsumed = true;
        co_return result;
    }
    const std::optional<QString> problem
        = co_await applyMovesOrDescribe(applyMoves, moves, QStringLiteral("consumption: ") + number,
            QStringLiteral("расход"), QStringLiteral("списан"));
    result.consumed = !problem;
    if (problem)
        result.problems.append(*problem);
    co_return result;
}

// Nets the order's RESERVE entries against its RELEASE entries per material: 5 reserved and 2
// released plans a release of 3. A net of zero or below plans nothing, which makes a repeated
// release empty.
QList<PlannedMove> planReleaseFromLedger(
    const QList<LedgerEntry> &entries, const QString &orderNumber)
{
    const QHash<QString, double> covered = reserveCoveredByLedger(entries, orderNumber);
    const QStringList reserveNotes = reserveLedgerNotes(orderNumber);
    QStringList order;
    QHash<QString, double> net;
    for (const LedgerEntry &entry : entries) {
        if (entry.materialId.isEmpty() || !entry.notes || !reserveNotes.contains(*entry.notes))
            continue;
        const bool reserve = entry.type == u"RESERVE";
        if (!reserve && entry.type != u"RELEASE")
            continue;
        // QHash has no fixed iteration order, so the list keeps materials in order of first
        // appearance and the same ledger gives the same batch order. The test must run before
        // operator[] below inserts the key.
        if (!net.contains(entry.materialId))
            order.append(entry.materialId);
        net[entry.materialId] += reserve ? entry.qty : -entry.qty;
    }
    QList<PlannedMove> moves;
    for (const QString &materialId : order) {
        const double quantity = net.value(materialId);
        if (quantity > followUpEpsilon) {
            moves.append(PlannedMove { materialId, QStringLiteral("RELEASE"), quantity,
                std::nullopt, cancelReleaseNoteFor(orderNumber), covered.value(materialId, 0.0) });
        }
    }
    return moves;
}

// An order without a reserve returns with `planned` at 0 and no problem, and the applier is not
// called.
QCoro::Task<ReserveReleaseResult> releaseOrderReserve(
    PlannedMovesApplier applyMoves, LedgerReader reserveLedger, Order order)
{
    const QString number = order.orderNumber;
    ReserveReleaseResult result;
    QList<LedgerEntry> entries;
    try {
        entries = co_await readOrderLedger(reserveLedger, number);
    } catch (...) {
        qCDebug(lcOrderWorkflow).noquote() << "reserve release: ledger of " + number
                + " failed: " + describeError(std::current_exception());
        result.ledgerUnavailable = true;
        co_return result;
    }
    const QList<PlannedMove> moves = planReleaseFromLedger(entries, number);
    result.planned = int(moves.size());
    if (moves.isEmpty())
        co_return result;
    const std::optional<QString> problem = co_await applyMovesOrDescribe(applyMoves, moves,
        QStringLiteral("reserve release: ") + number, QStringLiteral("резерв"),
        QStringLiteral("снят"));
    // One optional problem text stands for the whole batch, so the count is all or nothing: three
    // moves give 3 or 0.
    result.released = problem ? 0 : int(moves.size());
    if (problem)
        result.problems.append(*problem);
    co_return result;
}

} // namespace lapidor
