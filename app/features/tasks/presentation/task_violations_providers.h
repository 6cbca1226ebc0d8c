#pragma once

#include "core/state/providers.h"
#include "core/utils/date_time.h"
#include "features/tasks/domain/task.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <utility>

namespace lapidor {

// The periods of the violations report, in the order of their chips.
enum class ViolationsPeriod { thisMonth, lastMonth, last30 };

QString displayLabel(ViolationsPeriod period); // "Этот месяц", "Прошлый месяц", "30 дней"

// The period's first and last day for now, in local time: this month from its first day to
// now; last month from its first to its last day (midnights); the 30 calendar days up to
// today, from midnight 29 days before today (counted in days, not in 24-hour spans) to now.
std::pair<DateTime, DateTime> violationsPeriodRange(ViolationsPeriod period, const DateTime &now);

// The report's current local date and time, read at every build. Kept alive.
extern const Provider<std::function<DateTime()>> violationsClockProvider;

// Every task, from the server or, when it cannot answer, the cache. Disposed when unwatched.
extern const FutureProvider<QList<Task>> violationsTasksProvider;

// Which orders of the open tasks are cancelled, and how many could not be read.
struct CancelledOrders
{
    QSet<QString> cancelled;
    int unread = 0;
    friend bool operator==(const CancelledOrders &, const CancelledOrders &) = default;
};

// The orders of the tasks that are neither deleted nor completed, each read once, at most
// violationsOrderReadsAtOnce at a time. Recomputed when the tasks change; disposed when
// unwatched.
inline constexpr int violationsOrderReadsAtOnce = 6;
extern const FutureProvider<CancelledOrders> violationsCancelledOrdersProvider;

} // namespace lapidor
