/*
 * Launches an order by joining its lines with catalogue items, checking their material norms
 * against stock and the ledger, then creating the lacking tasks and reserving what is still
 * uncovered. launchProduction drives the steps, while the planning functions only compute from
 * what it has read. The order matters: the ledger is read before planning, because the reserve
 * already held counts as available, and tasks are created before the reserve is sent. Failed item,
 * ledger, task and reserve calls become flags and problem texts, from which the result builds its
 * summary.
 */
#include "features/orders/domain/production_launch.h"

#include "core/utils/shown_text.h"

#include "core/state/async_value.h"
#include "core/utils/errors.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/inventory/domain/inventory_errors.h"
#include "features/orders/domain/order.h"
#include "features/production/domain/material_norm.h"

#include <QSet>

namespace lapidor {

Q_LOGGING_CATEGORY(lcOrderWorkflow, "lapidor.orders.workflow", QtWarningMsg)

namespace {

// Quantities below this are rounding noise, not a part still to book.
constexpr double launchEpsilon = 0.000000001;

QString launchedText(const QStringList &parts)
{
    return parts.isEmpty() ? QStringLiteral("Заказ запущен")
                           : QStringLiteral("Заказ запущен: ") + parts.join(QStringLiteral(", "));
}

QString tasksCreatedPart(qsizetype count)
{
    return QStringLiteral("этапов создано: ") + QString::number(count);
}

// launchProduction looks up stock for these pairs and buildProductionPlan checks the same pairs,
// so both work from the same norms and quantities.
QList<RequirementLine> launchPairs(const QList<LaunchLine> &lines)
{
    QList<RequirementLine> pairs;
    pairs.reserve(lines.size());
    for (const LaunchLine &line : lines)
        pairs.append(RequirementLine { materialNormsFrom(line.attributes), line.quantity });
    return pairs;
}

// Without an item only the name and quantity are filled, and the line is planned from those.
LaunchLine launchLineOf(const OrderItem &line, const std::optional<CatalogItem> &item)
{
    LaunchLine launch;
    launch.name = line.name;
    launch.quantity = line.qty;
    if (item) {
        launch.attributes = item->attributes;
        launch.group = item->group;
        launch.tags = item->tags;
    }
    return launch;
}

} // namespace

LedgerEntry LedgerEntry::fromJson(const Json &json)
{
    if (!json.is_object())
        throw TypeError(
            QStringLiteral("A ledger entry must be an object, not ") + jsonTypeName(json));
    LedgerEntry entry;
    // A missing or null id becomes an empty text, which reserveCoveredByLedger later skips.
    entry.materialId = jsonOptString(json, "materialId").value_or(QString());
    entry.notes = shownMember("notes", jsonOptString(json, "notes"));
    entry.qty = jsonOptNum(json, "qty").value_or(0.0);
    entry.type = jsonOptString(json, "type").value_or(QString());
    return entry;
}

bool ProductionPlan::canReserve() const
{
    // With no moves there is nothing to reserve, so the answer is false even when no material is
    // short.
    return availability.shortages().isEmpty() && !moves.isEmpty();
}

bool ProductionPlan::isEmpty() const
{
    return tasks.isEmpty() && moves.isEmpty();
}

QString ProductionPlan::summary() const
{
    QStringList parts;
    if (!tasks.isEmpty())
        parts.append(tasksCreatedPart(tasks.size()));
    // This describes what the plan allows, not what was done. ProductionLaunchResult::summary uses
    // this text only when the launch met no trouble.
    if (canReserve())
        parts.append(QStringLiteral("материалы зарезервированы"));
    else if (!availability.shortages().isEmpty())
        parts.append(availability.summary().toLower());
    return launchedText(parts);
}

QString ProductionLaunchResult::summary() const
{
    // The plan's own text holds only if everything planned went through. With 2 of 3 tasks
    // created, for example, the parts below are built from the real outcome instead.
    if (problems.isEmpty() && !alreadyReserved && !ledgerUnavailable && !catalogUnavailable
        && tasksCreated == plan.tasks.size())
        return plan.summary();
    QStringList parts;
    if (tasksCreated > 0)
        parts.append(tasksCreatedPart(tasksCreated));
    if (reserved)
        parts.append(QStringLiteral("материалы зарезервированы"));
    if (alreadyReserved)
        parts.append(QStringLiteral("резерв уже проведён"));
    if (catalogUnavailable)
        parts.append(QStringLiteral("каталог недоступен — резерв не проведён"));
    // When both sources failed, only the catalogue is named as the reason the reserve was not
    // made.
    if (ledgerUnavailable && !catalogUnavailable)
        parts.append(
            QStringLiteral("журнал склада недоступен — резерв не проведён, повторите при связи"));
    // A shortage is mentioned only when no other reason already explains the missing reserve, and
    // not for an order without norms.
    if (!alreadyReserved && !ledgerUnavailable && !catalogUnavailable
        && !plan.availability.isSatisfied() && !plan.availability.hasNoNorms())
        parts.append(plan.availability.summary().toLower());
    parts += problems;
    return launchedText(parts);
}

ProductionPlan buildProductionPlan(const QHash<QString, double> &available,
    const QSet<QString> &existingTaskTypes, const QList<LaunchLine> &lines,
    const QString &orderNumber)
{
    const QList<RequirementLine> pairs = launchPairs(lines);
    QList<PlannerLine> plannerLines;
    plannerLines.reserve(lines.size());
    for (const LaunchLine &line : lines)
        plannerLines.append(PlannerLine { line.group, line.name, line.tags });
    ProductionPlan plan;
    // The stock passed in must already include what this order holds reserved; otherwise a
    // repeated launch would report its own reserve as a shortage.
    plan.availability = checkOrderMaterials(available, pairs);
    plan.tasks
        = filterExistingTasks(existingTaskTypes, planTasksForOrder(plannerLines, orderNumber));
    // The moves cover the whole requirement. What the ledger already holds is taken off later by
    // planReserveTopUp.
    plan.moves = planReservation(pairs, orderNumber);
    return plan;
}

// Sums the signed quantities per material, telling the order's own moves by an exact match of
// their notes. A RESERVE of 10 and a cancelling RELEASE of 4 leave 6, while a RELEASE with another
// note changes nothing.
QHash<QString, double> reserveCoveredByLedger(
    const QList<LedgerEntry> &entries, const QString &orderNumber)
{
    const QString reserveNote = reserveNoteFor(orderNumber);
    const QString cancelNote = cancelReleaseNoteFor(orderNumber);
    QHash<QString, double> covered;
    for (const LedgerEntry &entry : entries) {
        if (entry.materialId.isEmpty() || !entry.notes)
            continue;
        if (entry.type == u"RESERVE" && *entry.notes == reserveNote)
            covered[entry.materialId] += entry.qty;
        else if (entry.type == u"RELEASE" && *entry.notes == cancelNote)
            covered[entry.materialId] -= entry.qty;
    }
    return covered;
}

// For a move of 10 with 6 held, the result is a move of 4 that expects a reserve of 6. A move
// already covered in full is left out, so an empty result means nothing remains to book.
QList<PlannedMove> planReserveTopUp(
    const QHash<QString, double> &covered, const QList<PlannedMove> &moves)
{
    QList<PlannedMove> topUp;
    for (const PlannedMove &move : moves) {
        const double held = covered.value(move.materialId, 0.0);
        const double remaining = move.qty - held;
        // Written as a negation so that a NaN remainder is skipped too, since it fails every
        // comparison.
        if (!(remaining > launchEpsilon))
            continue;
        PlannedMove rest = move;
        rest.qty = remaining;
        // Carries the held amount this remainder was computed from, so the move states which
        // reserve it builds on.
        rest.reserveGuardExpected = held;
        topUp.append(rest);
    }
    return topUp;
}

// Rethrows the stored failure to sort it by type: a race or a shortage names its one material, as
// in "резерв m1 уже проведён с другого устройства". A null pointer or another failure gives the
// general text, with each material of the batch listed once.
QString describeMovesFailure(const std::exception_ptr &failure, const QList<PlannedMove> &moves,
    const QString &noun, const QString &verb)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ReserveRaceError &race) {
        return noun + u' ' + race.materialId() + QStringLiteral(" уже ") + verb
            + QStringLiteral(" с другого устройства");
    } catch (const InsufficientStockError &shortage) {
        return noun + u' ' + shortage.materialId() + QStringLiteral(" не ") + verb
            + QStringLiteral(": не хватает на складе");
    } catch (...) { }
    QStringList ids;
    for (const PlannedMove &move : moves) {
        if (!ids.contains(move.materialId))
            ids.append(move.materialId);
    }
    return noun + QStringLiteral(" не ") + verb + QStringLiteral(" (")
        + ids.join(QStringLiteral(", ")) + u')';
}

// The parameters are taken by value because a coroutine may resume after its caller's arguments
// are gone.
QCoro::Task<std::optional<QString>> applyMovesOrDescribe(PlannedMovesApplier applyMoves,
    QList<PlannedMove> moves, QString logName, QString noun, QString verb)
{
    std::exception_ptr failure;
    try {
        // The applier receives a copy, as the moves are needed again to name the materials if the
        // batch is refused.
        co_await applyMoves(moves);
        co_return std::nullopt;
    } catch (...) {
        failure = std::current_exception();
    }
    qCDebug(lcOrderWorkflow).noquote() << logName + " failed: " + describeError(failure);
    co_return describeMovesFailure(failure, moves, noun, verb);
}

QCoro::Task<QList<LedgerEntry>> readOrderLedger(LedgerReader reader, QString orderNumber)
{
    // In launchProduction this error is caught like a failed read, so an order without a number
    // gets its tasks but no reserve.
    if (orderNumber.trimmed().isEmpty())
        throw StateError(QStringLiteral("У заказа нет номера: журнал склада не прочитать"));
    co_return co_await reader(std::move(orderNumber));
}

QCoro::Task<ProductionLaunchResult> launchProduction(PlannedMovesApplier applyMoves,
    MaterialStockLookup availableOf, CatalogItemLookup itemOf, PlannedTaskCreator createTask,
    ExistingTaskTypesLookup existingTaskTypes, LedgerReader reserveLedger, Order order)
{
    const QString number = order.orderNumber;
    ProductionLaunchResult result;

    // Free lines have no catalogue item: they are planned by their name alone.
    QHash<QString, std::optional<CatalogItem>> items;
    QList<LaunchLine> lines;
    for (const OrderItem &line : order.items) {
        if (isFreeOrderLine(line.catalogItemId)) {
            lines.append(launchLineOf(line, std::nullopt));
            continue;
        }
        // Each item is asked for once, even when several lines share it. A failed lookup is
        // remembered as none and is not repeated for the next line.
        auto known = items.constFind(line.catalogItemId);
        if (known == items.cend()) {
            std::optional<CatalogItem> item;
            try {
                item = co_await itemOf(line.catalogItemId);
            } catch (...) { }
            // The line is still planned by its name, but its norms are unknown, so this flag holds
            // back the reserve of the whole order.
            if (!item)
                result.catalogUnavailable = true;
            known = items.insert(line.catalogItemId, std::move(item));
        }
        lines.append(launchLineOf(line, *known));
    }

    const QList<RequirementLine> pairs = launchPairs(lines);
    QHash<QString, double> available = (co_await loadStockLevels(availableOf, pairs)).available;

    QHash<QString, double> covered;
    bool ledgerFailed = false;
    // The ledger matters only for lines with material norms; without them it is not read and
    // cannot fail the launch.
    if (!normMaterialIds(pairs).isEmpty()) {
        try {
            covered
                = reserveCoveredByLedger(co_await readOrderLedger(reserveLedger, number), number);
        } catch (...) {
            qCDebug(lcOrderWorkflow).noquote() << "production launch: ledger of " + number + ": "
                    + describeError(std::current_exception());
            covered.clear();
            ledgerFailed = true;
        }
    }
    // The reserve already held for this order is available to it.
    for (auto it = covered.cbegin(); it != covered.cend(); ++it) {
        // With 3 in free stock and 6 held, a need of 8 is met by 9 and is no shortage. A material
        // without a stock figure is not given one here.
        if (it.value() > 0 && available.contains(it.key()))
            available[it.key()] += it.value();
    }

    QSet<QString> existing;
    try {
        existing = co_await existingTaskTypes(order.id);
    } catch (...) {
        qCDebug(lcOrderWorkflow).noquote() << "production launch: tasks of " + order.id
                + " unavailable: " + describeError(std::current_exception());
        // Without the existing types, creating tasks could duplicate them, so the launch stops
        // before any write. The plan is still filled in, with no tasks filtered out.
        result.plan = buildProductionPlan(available, {}, lines, number);
        result.ledgerUnavailable = ledgerFailed;
        result.problems.append(
            QStringLiteral("этапы и резерв не проведены: задачи заказа не прочитались"));
        co_return result;
    }
    result.plan = buildProductionPlan(available, existing, lines, number);

    // A failed task is noted and the rest are still tried; tasksCreated counts only the successes.
    for (const PlannedTask &task : result.plan.tasks) {
        try {
            co_await createTask(order.id, task);
            ++result.tasksCreated;
        } catch (...) {
            qCDebug(lcOrderWorkflow).noquote() << "production launch: task " + task.type
                    + " failed: " + describeError(std::current_exception());
            result.problems.append(
                QStringLiteral("этап ") + task.type + QStringLiteral(" не создан"));
        }
    }

    // With the ledger unread, the held amount is unknown and a full reserve could book the
    // materials twice, so nothing is sent.
    const QList<PlannedMove> topUp
        = ledgerFailed ? QList<PlannedMove>() : planReserveTopUp(covered, result.plan.moves);
    result.alreadyReserved = !ledgerFailed && !result.plan.moves.isEmpty() && topUp.isEmpty();
    // canReserve looks at the whole order, so a shortage of one material holds back the entire
    // batch.
    if (result.plan.canReserve() && !topUp.isEmpty() && !result.catalogUnavailable) {
        const std::optional<QString> problem = co_await applyMovesOrDescribe(applyMoves, topUp,
            QStringLiteral("production launch: reserve ") + number, QStringLiteral("резерв"),
            QStringLiteral("проведён"));
        result.reserved = !problem;
        if (problem)
            result.problems.append(*problem);
    }
    // An unread ledger is reported only when the plan had something to reserve.
    result.ledgerUnavailable = ledgerFailed && !result.plan.moves.isEmpty();
    co_return result;
}

} // namespace lapidor
