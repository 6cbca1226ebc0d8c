/*
 * Turns the morning summary's outside needs into two providers: a clock function that can be
 * called for the current time, and the task list, where a missing repository or a failed read
 * becomes no value instead of an error.
 */
#include "features/leads/presentation/morning_summary_providers.h"

#include "core/state/async_value.h"
#include "features/tasks/data/tasks_providers.h"

#include <QLoggingCategory>

#include <memory>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcMorning, "lapidor.morning", QtWarningMsg)

QCoro::Task<std::optional<QList<Task>>> tasksOrNone(std::shared_ptr<TasksRepository> repository)
{
    // No repository is a quiet none, while a read that throws is logged as a warning before it
    // ends as none too.
    if (!repository)
        co_return std::nullopt;
    std::exception_ptr failure;
    try {
        co_return co_await repository->getTasks(std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    qCWarning(lcMorning).noquote()
        << QStringLiteral("morning tasks unavailable: ") + describeError(failure);
    co_return std::nullopt;
}

} // namespace

const Provider<std::function<DateTime()>> morningClockProvider {
    [](Ref &ref) -> std::function<DateTime()> {
        std::shared_ptr<Clock> clock = ref.watch(clockProvider);
        return [clock] { return clock->now(); };
    },
    "morningClockProvider"
};

const FutureProvider<std::optional<QList<Task>>> morningTasksProvider {
    [](Ref &ref) { return tasksOrNone(ref.watch(tasksRepositoryProvider)); }, autoDisposeTag,
    "morningTasksProvider"
};

} // namespace lapidor
