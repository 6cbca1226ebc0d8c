/*
 * Collects what a month's payroll is computed from and decides which lines a month shows.
 * loadPayrollSources awaits its steps one after another, since the managers depend on the payments
 * and the margin shares on the managers. loadPayrollMonth prefers an approved month, then the
 * server's sheet, and otherwise has the accruals computed from the sources. Margin shares that
 * aren't frozen yet are taken live and frozen on the way, either in the background during a load
 * or awaited in freezeMarginOnPayment.
 */
#include "features/payroll/data/payroll_loader.h"

#include "core/async/detached.h"
#include "core/network/backend_rejection.h"
#include "features/payroll/domain/accruals.h"
#include "features/tasks/domain/order_task_planner.h"

namespace lapidor {

namespace {

QStringList distinctIds(QStringList ids)
{
    ids.removeDuplicates();
    return ids;
}

// The period is half open: for 1 March to 1 April, a task completed on 1 April at 00:00 belongs to
// the next period. The completion time is tested for presence here, and loadPayrollSources relies
// on that when it dereferences it.
bool takenTask(const Task &task, const DateTime &start, const DateTime &end)
{
    return !task.deleted && task.status == u"COMPLETED"
        && (task.type == u"ENGRAVING" || task.type == u"INSTALLATION") && task.completedAt
        && *task.completedAt >= start && *task.completedAt < end;
}

// The id of the order's earliest paid payment, the first in list order on a tie.
std::optional<QString> earliestPaymentId(
    const QList<PayrollPayment> &payments, const QString &orderId)
{
    // Points into the caller's list, and the id is copied out before returning. The strict
    // comparison below keeps the earlier list entry on equal times.
    const PayrollPayment *earliest = nullptr;
    for (const PayrollPayment &payment : payments)
        if (payment.orderId == orderId && payment.paidAt && payment.amount > 0
            && (!earliest || *payment.paidAt < *earliest->paidAt))
            earliest = &payment;
    return earliest ? std::optional<QString>(earliest->id) : std::nullopt;
}

// A failed freeze is left for the next load to try again.
QCoro::Task<void> freezeQuietly(std::shared_ptr<PayrollStore> store, QString orderId,
    std::optional<QString> paymentId, double share)
{
    // Nothing may escape, since the task runs detached and nobody awaits its result. The
    // parameters are by value because it can outlive the load that launched it.
    try {
        co_await store->freezeMargin(std::move(orderId), std::move(paymentId), share);
    } catch (...) { }
}

} // namespace

std::optional<double> orderMarginShareOf(const Order &order)
{
    QList<MarginLine> lines;
    for (const OrderItem &item : order.items)
        lines.append({ item.qty, item.totalPrice, item.costPrice });
    return orderMarginShare(lines);
}

std::optional<EngravingSigns> engravingSignsOf(const Order &order)
{
    std::optional<EngravingSigns> sum;
    for (const OrderItem &item : order.items) {
        // Lines without signs are skipped and don't count as zero, so the sum stays empty until
        // the first line that has some. That keeps "no signs known" apart from a sum of zero.
        const std::optional<EngravingSigns> signs = EngravingSigns::fromJson(item.toJson());
        if (!signs)
            continue;
        sum = sum ? *sum + *signs : *signs;
    }
    return sum;
}

double engravingLinesTotal(const Order &order)
{
    double total = 0.0;
    for (const OrderItem &item : order.items) {
        // An item without a catalogue entry is still tested, with no group and no tags, so its
        // name alone decides.
        const std::optional<QString> group
            = item.catalogItem ? std::optional<QString>(item.catalogItem->group) : std::nullopt;
        const QStringList tags = item.catalogItem ? item.catalogItem->tags : QStringList();
        if (lineMatchesTaskType(group, item.name, tags, u"ENGRAVING"))
            total += item.totalPrice;
    }
    return total;
}

QCoro::Task<PayrollSources> loadPayrollSources(std::shared_ptr<PayrollStore> store, DateTime start,
    DateTime end, bool margin, PayrollTasksLoader loadTasks, PayrollOrderLoader loadOrder)
{
    PayrollSources sources;
    sources.payments = co_await store->payments(start, end);

    for (const Task &task : co_await loadTasks()) {
        if (!takenTask(task, start, end))
            continue;
        sources.tasks.append({ task.assigneeId, task.assigneeName, *task.completedAt, task.id,
            task.orderId, task.orderNumber, task.type });
    }

    // Only orders with an engraving task are loaded here, each once however many such tasks it
    // has, because each load is awaited in turn.
    QStringList engravingOrders;
    for (const PayrollTask &task : std::as_const(sources.tasks))
        if (task.type == u"ENGRAVING")
            engravingOrders.append(task.orderId);
    for (const QString &orderId : distinctIds(engravingOrders)) {
        const Order order = co_await loadOrder(orderId);
        // The total is stored even when it is 0, while signs are stored only when found: the
        // accruals take a missing entry to mean that the signs are unknown.
        sources.engravingTotals.insert(orderId, engravingLinesTotal(order));
        if (std::optional<EngravingSigns> signs = engravingSignsOf(order))
            sources.engravingSigns.insert(orderId, *signs);
    }

    QStringList paidOrders;
    for (const PayrollPayment &payment : std::as_const(sources.payments))
        paidOrders.append(payment.orderId);
    sources.managers = co_await store->managers(distinctIds(paidOrders));

    if (margin) {
        // Payments without a manager produce no lines, so shares are looked up only for managed
        // orders. Working on distinct ids also means that an order is loaded and frozen at most
        // once per load.
        QStringList managed;
        for (const QString &orderId : distinctIds(paidOrders))
            if (sources.managers.contains(orderId))
                managed.append(orderId);
        const QHash<QString, FrozenMargin> frozen = co_await store->frozenMargins(managed);
        for (const QString &orderId : std::as_const(managed)) {
            // A frozen share takes precedence over the live one, so later changes to the order's
            // costs don't move its payroll.
            if (const auto entry = frozen.constFind(orderId); entry != frozen.constEnd()) {
                sources.marginShares.insert(orderId, entry->share);
                continue;
            }
            const std::optional<double> share = orderMarginShareOf(co_await loadOrder(orderId));
            // No share can be worked out, so the order stays out of marginShares. Its payments
            // then get no lines and are counted by paymentsWithoutMargin instead.
            if (!share)
                continue;
            // The live share is recorded before the freeze starts, so these sources don't depend
            // on whether the freeze succeeds. The payment id is sought among this period's
            // payments and is none when none of them is paid with a positive amount.
            sources.marginShares.insert(orderId, *share);
            launchDetached(
                freezeQuietly(store, orderId, earliestPaymentId(sources.payments, orderId), *share),
                QStringLiteral("payroll margin freeze"));
        }
    }

    sources.visits = co_await store->visits(start, end);
    co_return sources;
}

// The checks run from cheap to costly: the rates, then the frozen share, and the order itself only
// when both leave something to do. Unlike the background freeze, this one is awaited, so a failure
// reaches the caller and the share is returned only after the freeze went through.
QCoro::Task<std::optional<double>> freezeMarginOnPayment(PayrollOrderLoader loadOrder,
    QString orderId, std::optional<QString> paymentId, std::shared_ptr<PayrollStore> store)
{
    const PayrollRates rates = co_await store->rates();
    if (rates.managerBase != ManagerBase::margin)
        co_return std::nullopt;
    const QHash<QString, FrozenMargin> frozen = co_await store->frozenMargins({ orderId });
    if (frozen.contains(orderId))
        co_return std::nullopt;
    const std::optional<double> share = orderMarginShareOf(co_await loadOrder(orderId));
    if (!share)
        co_return std::nullopt;
    co_await store->freezeMargin(orderId, std::move(paymentId), *share);
    co_return share;
}

QCoro::Task<PayrollMonthLoad> loadPayrollMonth(
    std::shared_ptr<PayrollStore> store, PayrollLoader load, PayrollRates rates, QString ym)
{
    PayrollMonthLoad month;
    month.approved = co_await store->approved(ym);
    // An approved month is shown as it was stored; no sources are loaded and nothing is
    // recomputed.
    if (month.approved) {
        month.lines = month.approved->accruals;
        co_return month;
    }
    // With the previous month approved, the period starts a month earlier so that month can be
    // computed again and compared with what was approved. For "2024-03" that is 1 February to 1
    // April, otherwise 1 March to 1 April.
    const QString prev = previousMonth(ym);
    const std::optional<PayrollMonth> approvedPrev = co_await store->approved(prev);
    const auto firstDay = [](const QString &key) {
        return DateTime::local(key.left(4).toInt(), key.mid(5, 2).toInt(), 1);
    };
    month.sources = co_await load(firstDay(approvedPrev ? prev : ym), firstDay(nextMonth(ym)),
        rates.managerBase == ManagerBase::margin);
    // The sources are already loaded by now, so month.sources is filled even when the sheet
    // supplies the lines. An empty sheet still counts as a sheet; only none leads on to the
    // computation.
    if (std::optional<QList<Accrual>> sheet = co_await store->lumAccruals(ym)) {
        month.lines = *sheet;
        co_return month;
    }
    // Both months are computed from the same sources, since computeAccruals picks out the records
    // of the month it is given.
    const QList<Accrual> current = computeAccruals(*month.sources, rates, ym);
    const QList<Accrual> previous
        = approvedPrev ? computeAccruals(*month.sources, rates, prev) : QList<Accrual>();
    month.lines = openMonthAccruals(current, previous, approvedPrev);
    co_return month;
}

QCoro::Task<QList<Accrual>> loadMonthAccruals(
    std::shared_ptr<PayrollStore> store, PayrollLoader load, PayrollRates rates, QString ym)
{
    co_return (co_await loadPayrollMonth(
                   std::move(store), std::move(load), std::move(rates), std::move(ym)))
        .lines;
}

} // namespace lapidor
