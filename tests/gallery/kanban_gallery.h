/*
 * Builds kanban board screens for the gallery out of fixed tasks, with no backend behind them. A
 * scene fills an in-memory repository, puts it and a fake clock into a GalleryHost as provider
 * overrides, and only then creates the KanbanScreen from that host's container and router. The
 * board is served by getKanbanBoard(), which can refuse instead. kanbanGalleryScreens() pairs each
 * scene with a name and a function that builds a fresh host on every call.
 */
#pragma once

#include "core/network/backend_api_exception.h"
#include "features/tasks/data/tasks_providers.h"
#include "features/tasks/presentation/kanban_screen.h"
#include "features/tasks/presentation/kanban_task_card.h"
#include "gallery/gallery_screens.h"

#include <QTimer>

#include <stdexcept>

namespace lapidor::test {

// A board read from memory, or refused with 403; writes are not asked for here.
class GalleryKanbanRepository : public TasksRepository
{
public:
    KanbanBoard board;
    bool forbidden = false;

    QCoro::Task<KanbanBoard> getKanbanBoard() override
    {
        // The co_return below makes this a coroutine, so the exception is kept in the returned
        // task and reaches the caller when it awaits the task.
        if (forbidden)
            throw BackendApiException(403, QStringLiteral("{\"message\":\"Forbidden\"}"));
        co_return KanbanBoard(board); // a copy: co_return of a member moves it away
    }
    QCoro::Task<QList<Task>> getTasks(std::optional<QString>) override { co_return QList<Task> {}; }
    // With no co_return the body is a plain function, so this and the other refusals throw at the
    // call itself, before any task exists.
    QCoro::Task<Task> getTask(QString) override { throw unsupported(); }
    QCoro::Task<Task> createTask(CreateTaskDto) override { throw unsupported(); }
    QCoro::Task<Task> updateTask(QString, Json) override { throw unsupported(); }
    QCoro::Task<void> updateTaskStatus(QString, QString, std::optional<double>) override
    {
        throw unsupported();
    }
    QCoro::Task<void> deleteTask(QString) override { throw unsupported(); }
    QCoro::Task<InstallationRoutesResult> getInstallationRoutes(QString) override
    {
        throw unsupported();
    }
    QCoro::Task<void> geoCheckin(QString, double, double) override { throw unsupported(); }
    QCoro::Task<void> geoCheckout(QString, double, double) override { throw unsupported(); }

private:
    static std::runtime_error unsupported() { return std::runtime_error("gallery board"); }
};

// A day of 0 leaves the planned date unset; a positive one is a day of March 2026. The order id
// follows from the task id, so t2 belongs to order o-t2. The type and stage are starting values
// that a caller may overwrite, as the engraving task does with its type.
inline Task galleryKanbanTask(const QString &id, const QString &status, const QString &number,
    const std::optional<QString> &customer, double progress, int day)
{
    Task task;
    task.id = id;
    task.orderId = u"o-"_qs + id;
    task.orderNumber = number;
    task.customerName = customer;
    task.type = u"PRODUCTION"_qs;
    task.stage = u"PENDING"_qs;
    task.status = status;
    task.progress = progress;
    if (day > 0)
        task.plannedDate = DateTime::utc(2026, 3, day, 21);
    task.createdAt = DateTime::utc(2026, 2, 1, 9);
    task.updatedAt = task.createdAt;
    return task;
}

inline KanbanBoard galleryKanbanBoard()
{
    // galleryKanbanActions() finds this task's card by an object name ending in t2, so a new id
    // here has to be carried over there.
    Task polishing = galleryKanbanTask(u"t2"_qs, u"IN_PROGRESS"_qs, u"ORD-1039"_qs,
        u"Константинопольский Александр Вячеславович, представитель семьи Лукашевичей"_qs, 45, 12);
    polishing.processName = u"Полировка и фаска"_qs;
    polishing.assigneeName = u"Сидоров Пётр"_qs;
    Task engraving
        = galleryKanbanTask(u"t3"_qs, u"PAUSED"_qs, u"ORD-1036"_qs, u"Бондаренко Ольга"_qs, 70, 9);
    engraving.type = u"ENGRAVING"_qs;
    engraving.assigneeName = u"Лукашевич Игорь"_qs;
    // t5 is the bare case: a null order number, no customer and no date. The last entry is keyed
    // by kanbanTruncatedMarker and holds no tasks, so code that walks the board meets a key that
    // is not a task status.
    return {
        { u"PENDING"_qs,
            { galleryKanbanTask(
                  u"t1"_qs, u"PENDING"_qs, u"ORD-1040"_qs, u"Ковалёва Наталья Сергеевна"_qs, 0, 20),
                galleryKanbanTask(u"t5"_qs, u"PENDING"_qs, QString(), std::nullopt, 0, 0) } },
        { u"IN_PROGRESS"_qs, { polishing } },
        { u"PAUSED"_qs, { engraving } },
        { u"COMPLETED"_qs,
            { galleryKanbanTask(
                u"t4"_qs, u"COMPLETED"_qs, u"ORD-1035"_qs, u"Шмидт Андреас"_qs, 100, 2) } },
        { u"REVIEW"_qs,
            { galleryKanbanTask(u"t6"_qs, u"REVIEW"_qs, u"ORD-1031"_qs, std::nullopt, 0, 0) } },
        { QString(kanbanTruncatedMarker), {} },
    };
}

inline std::unique_ptr<QWidget> galleryKanban(bool forbidden)
{
    auto repository = std::make_shared<GalleryKanbanRepository>();
    // The override below shares this same object, so the board and the refusal are set before a
    // screen exists that could read them.
    repository->board = galleryKanbanBoard();
    repository->forbidden = forbidden;
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        tasksRepositoryProvider.overrideWithValue(std::shared_ptr<TasksRepository>(repository)),
    });
    host->hold(new KanbanScreen(*host->container, *host->router));
    return host;
}

// The action sheet of a task in progress, opened once the board is on screen.
inline std::unique_ptr<QWidget> galleryKanbanActions()
{
    std::unique_ptr<QWidget> host = galleryKanban(false);
    QWidget *shown = host.get();
    // The zero timer fires once control is back in the event loop. With the host as context the
    // call is dropped if the host is destroyed first, and if the card is not there yet the board
    // stays as it is.
    QTimer::singleShot(0, shown, [shown] {
        if (auto *card = shown->findChild<KanbanTaskCard *>(u"kanban-card-t2"_qs))
            Q_EMIT card->activated();
    });
    return host;
}

// The board where the shell leaves it least room for shared columns: 901 px (five columns of
// 180), and 979 px (the default 1280-px window beside the drawer), one above the other.
inline std::unique_ptr<QWidget> galleryKanbanSharedNarrow()
{
    auto repository = std::make_shared<GalleryKanbanRepository>();
    repository->board = galleryKanbanBoard();
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        tasksRepositoryProvider.overrideWithValue(std::shared_ptr<TasksRepository>(repository)),
    });
    for (const int width : { 901, 979 }) {
        // Both screens are built from one container, so they share the repository and the clock
        // and differ only in width.
        auto *screen = new KanbanScreen(*host->container, *host->router);
        screen->setFixedWidth(width);
        host->hold(screen);
    }
    return host;
}

inline QList<GalleryScreen> kanbanGalleryScreens()
{
    return {
        { QStringLiteral("kanban"), [] { return galleryKanban(false); } },
        { QStringLiteral("kanban-shared-narrow"), galleryKanbanSharedNarrow },
        { QStringLiteral("kanban-forbidden"), [] { return galleryKanban(true); } },
        { QStringLiteral("kanban-actions"), galleryKanbanActions },
    };
}

} // namespace lapidor::test
