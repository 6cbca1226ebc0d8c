#pragma once

#include "core/async/release_on_worker.h"
#include "features/tasks/domain/tasks_repository.h"

#include <QList>
#include <QString>

namespace lapidor {

// The production board as the kanban screen receives it.
struct KanbanBoardView
{
    KanbanBoard columns; // in board order, without the marker
    bool truncated = false; // the board may be incomplete
    qsizetype total = 0; // tasks over all columns

    // Takes the marker out of the board and counts the tasks.
    static KanbanBoardView fromBoard(KanbanBoard board);

    // The tasks of the column, or nullptr when the board has no such column.
    const QList<Task> *column(const QString &name) const;

    friend bool operator==(const KanbanBoardView &, const KanbanBoardView &) = default;
};

// The columns' task lists, each freed on a worker when the provider lets go of the board.
inline void releaseLists(KanbanBoardView &&view)
{
    for (KanbanBucket &bucket : view.columns)
        releaseLists(std::move(bucket.tasks));
    view.columns.clear();
}

} // namespace lapidor
