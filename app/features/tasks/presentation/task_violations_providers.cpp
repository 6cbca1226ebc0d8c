/*
 * Supplies the data for a view of task violations: the bounds of a period, the task list and the
 * orders found cancelled. The cancelled orders are derived from the task list through its
 * provider, then read one by one by a few coroutines that share one OrderLookups. An order that
 * cannot be read is logged and counted instead of failing the whole result.
 */
#include "features/tasks/presentation/task_violations_providers.h"

#include "core/network/backend_api_exception.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/domain/order.h"
#include "features/tasks/data/tasks_providers.h"
#include "features/tasks/domain/task_reschedule_rules.h"

#include <QLoggingCategory>

#include <vector>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcViolations, "lapidor.violations", QtWarningMsg)

// The order ids still to read and what the reads found, shared by the readers.
struct OrderLookups
{
    // Holds no duplicates; next is the index of the first id that no reader has taken.
    QStringList ids;
    qsizetype next = 0;
    CancelledOrders result;
};

// What went wrong, for the log: a server answer by its status only, its body may hold anything.
QString lookupFailureText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BackendApiException &failure) {
        return QStringLiteral("HTTP %1").arg(failure.statusCode());
    } catch (...) { }
    return describeError(error);
}

// One reader: takes the next id until none is left.
QCoro::Task<void> readOrders(
    std::shared_ptr<OrdersRepository> repository, std::shared_ptr<OrderLookups> lookups)
{
    while (lookups->next < lookups->ids.size()) {
        // No co_await lies between the test and this increment, so another reader cannot take the
        // same id in between.
        const QString id = lookups->ids[lookups->next++];
        std::exception_ptr failure;
        try {
            const Order order = co_await repository->getOrder(id);
            if (order.status == OrderStatus::cancelled)
                lookups->result.cancelled.insert(id);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            qCWarning(lcViolations).noquote() << QStringLiteral("violations: order ") + id
                    + QStringLiteral(" unavailable: ") + lookupFailureText(failure);
            // The loop goes on after a failure, and the count tells the result's user how many
            // orders are unknown.
            ++lookups->result.unread;
        }
    }
}

QCoro::Task<CancelledOrders> findCancelledOrders(
    QCoro::Task<QList<Task>> tasks, std::shared_ptr<OrdersRepository> repository)
{
    // A failure to read the tasks is not caught here and passes to the caller.
    const QList<Task> list = co_await std::move(tasks);
    auto lookups = std::make_shared<OrderLookups>();
    QSet<QString> seen;
    for (const Task &task : list) {
        if (task.deleted || task.status == TaskStatus::completed || task.orderId.isEmpty())
            continue;
        // Several tasks may share an order: orders A, B, A give the ids A, B.
        if (!seen.contains(task.orderId)) {
            seen.insert(task.orderId);
            lookups->ids += task.orderId;
        }
    }
    // The readers start at once and share the ids: at most this many requests are open.
    std::vector<QCoro::Task<void>> readers;
    // Without ids no reader starts and the result is empty.
    const qsizetype count = std::min<qsizetype>(violationsOrderReadsAtOnce, lookups->ids.size());
    for (qsizetype i = 0; i < count; ++i)
        readers.push_back(readOrders(repository, lookups));
    // Waiting in turn does not serialise the reads, which are already running; the result is
    // complete only after the last reader ends.
    for (QCoro::Task<void> &reader : readers)
        co_await std::move(reader);
    co_return CancelledOrders(lookups->result);
}

QCoro::Task<QList<Task>> fetchAllTasks(std::shared_ptr<TasksRepository> repository)
{
    co_return co_await repository->getTasks(std::nullopt);
}

} // namespace

QString displayLabel(ViolationsPeriod period)
{
    switch (period) {
    case ViolationsPeriod::thisMonth:
        return QStringLiteral("Этот месяц");
    case ViolationsPeriod::lastMonth:
        return QStringLiteral("Прошлый месяц");
    case ViolationsPeriod::last30:
        break;
    }
    return QStringLiteral("30 дней");
}

std::pair<DateTime, DateTime> violationsPeriodRange(ViolationsPeriod period, const DateTime &now)
{
    const DateTime local = now.toLocal();
    switch (period) {
    case ViolationsPeriod::thisMonth:
        return { DateTime::local(local.year(), local.month(), 1), local };
    // For 15 March 2024 this gives 1 February to 29 February.
    case ViolationsPeriod::lastMonth:
        // Month 0 is December of the year before, day 0 the last day of the month before.
        return { DateTime::local(local.year(), local.month() - 1, 1),
            DateTime::local(local.year(), local.month(), 0) };
    case ViolationsPeriod::last30:
        break;
    }
    // Today counts as one of the 30 days, hence 29: 30 June gives 1 June. Calendar days avoid an
    // hour's shift when clocks change.
    const QDate first = localCalendarDay(local).addDays(-29);
    return { DateTime::local(first.year(), first.month(), first.day()), local };
}

// Hands out a function rather than a time, so each call reads the clock anew.
const Provider<std::function<DateTime()>> violationsClockProvider {
    [](Ref &ref) -> std::function<DateTime()> {
        std::shared_ptr<Clock> clock = ref.watch(clockProvider);
        return [clock] { return clock->now(); };
    },
    "violationsClockProvider"
};

const FutureProvider<QList<Task>> violationsTasksProvider {
    [](Ref &ref) { return fetchAllTasks(ref.watch(tasksRepositoryProvider)); }, autoDisposeTag,
    "violationsTasksProvider"
};

// Watching the tasks provider reuses its list and recomputes the orders when it changes.
const FutureProvider<CancelledOrders> violationsCancelledOrdersProvider {
    [](Ref &ref) {
        return findCancelledOrders(
            ref.watch(violationsTasksProvider.future()), ref.watch(ordersRepositoryProvider));
    },
    autoDisposeTag, "violationsCancelledOrdersProvider"
};

} // namespace lapidor
