#pragma once

#include "core/network/backend_api_exception.h"
#include "core/widgets/expansion_card.h"
#include "features/tasks/data/tasks_providers.h"
#include "features/tasks/presentation/task_violations_providers.h"
#include "features/tasks/presentation/task_violations_screen.h"
#include "gallery/gallery_screens.h"
#include "support/fake_clock.h"
#include "support/widget_helpers.h"

namespace lapidor::test {

// ---- The deadline violations report ----

inline Task galleryViolationTask(const QString &id, const QString &assignee, const QString &status,
    int plannedDay, int completedDay, const QString &number)
{
    Task task;
    task.id = id;
    task.orderId = u"o-"_qs + number;
    if (!number.isEmpty())
        task.orderNumber = number;
    task.type = u"INSTALLATION"_qs;
    task.stage = u"PENDING"_qs;
    task.status = status;
    if (!assignee.isEmpty())
        task.assigneeName = assignee;
    if (plannedDay > 0)
        task.plannedDate = DateTime::local(2026, 1, plannedDay, 9);
    if (completedDay > 0)
        task.completedAt = DateTime::local(2026, 1, completedDay, 17);
    return task;
}

inline QCoro::Task<QList<Task>> galleryViolationTasks(bool failed)
{
    if (failed)
        throw BackendApiException(503, u"{\"message\":\"down\"}"_qs);
    Task polishing
        = galleryViolationTask(u"t1"_qs, u"Сидоров Пётр"_qs, u"COMPLETED"_qs, 5, 9, u"ORD-1039"_qs);
    polishing.processName = u"Полировка и фаска"_qs;
    Task moved
        = galleryViolationTask(u"t2"_qs, u"Сидоров Пётр"_qs, u"PENDING"_qs, 20, 0, u"ORD-1040"_qs);
    TaskReschedule move;
    move.from = DateTime::local(2026, 1, 8, 9);
    move.to = DateTime::local(2026, 1, 20, 9);
    move.at = DateTime::local(2026, 1, 12, 11);
    move.reason = u"Заказчик попросил перенести установку на после праздников"_qs;
    moved.reschedules = { move };
    co_return QList<Task> {
        polishing,
        moved,
        galleryViolationTask(
            u"t3"_qs, u"Сидоров Пётр"_qs, u"IN_PROGRESS"_qs, 12, 0, u"ORD-1036"_qs),
        galleryViolationTask(
            u"t4"_qs, u"Лукашевич Игорь"_qs, u"COMPLETED"_qs, 6, 6, u"ORD-1031"_qs),
        galleryViolationTask(u"t5"_qs, u"Лукашевич Игорь"_qs, u"PAUSED"_qs, 14, 0, QString()),
        galleryViolationTask(u"t6"_qs, QString(), u"PENDING"_qs, 0, 0, u"ORD-1042"_qs),
    };
}

inline QCoro::Task<CancelledOrders> galleryCancelledOrders()
{
    co_return CancelledOrders { {}, 2 };
}

inline QCoro::Task<InstallationsListResult> galleryViolationInstallations(bool failed)
{
    if (failed)
        throw BackendApiException(502, QString());
    Installation overdue;
    overdue.id = u"i1"_qs;
    overdue.orderNumber = u"ORD-1033"_qs;
    overdue.type = u"measurement"_qs;
    overdue.scheduledDate = DateTime::local(2026, 1, 10, 10);
    co_return InstallationsListResult { { overdue }, false };
}

// The report over tasks and calendar events of January 2026, on the 15th: with the groups and
// the calendar's tile (one group opened), or with the task list or the calendar failed.
inline std::unique_ptr<QWidget> galleryTaskViolations(bool tasksFailed, bool calendarFailed)
{
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        violationsTasksProvider.overrideWith(
            [tasksFailed](Ref &) { return galleryViolationTasks(tasksFailed); }),
        violationsCancelledOrdersProvider.overrideWith(
            [](Ref &) { return galleryCancelledOrders(); }),
        installationsProvider.overrideWith(
            [calendarFailed](Ref &) { return galleryViolationInstallations(calendarFailed); }),
    });
    host->hold(new TaskViolationsScreen(*host->container));
    // One group opened once the report is there (it comes a few events later).
    QWidget *shown = host.get();
    const auto tile
        = [shown] { return shown->findChild<ExpansionCard *>(u"violations-Сидоров Пётр"_qs); };
    if (!tasksFailed && waitUntil([tile] { return tile() != nullptr; }, 2000))
        tile()->setExpanded(true);
    return host;
}

inline QList<GalleryScreen> taskViolationsGalleryScreens()
{
    return {
        { QStringLiteral("task-violations"), [] { return galleryTaskViolations(false, false); } },
        { QStringLiteral("task-violations-calendar-failed"),
            [] { return galleryTaskViolations(false, true); } },
        { QStringLiteral("task-violations-failed"),
            [] { return galleryTaskViolations(true, false); } },
    };
}

} // namespace lapidor::test
