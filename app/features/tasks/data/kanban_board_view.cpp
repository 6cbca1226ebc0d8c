/*
 * Splits a board into its real columns and the truncation marker, and finds a column's tasks by
 * name.
 */
#include "features/tasks/data/kanban_board_view.h"

namespace lapidor {

KanbanBoardView KanbanBoardView::fromBoard(KanbanBoard board)
{
    KanbanBoardView view;
    for (KanbanBucket &bucket : board) {
        if (bucket.name == kanbanTruncatedMarker) {
            view.truncated = true;
            continue;
        }
        // Counted before the move empties the bucket: columns of 3 and 2 tasks give 5.
        view.total += bucket.tasks.size();
        view.columns.append(std::move(bucket));
    }
    return view;
}

const QList<Task> *KanbanBoardView::column(const QString &name) const
{
    for (const KanbanBucket &bucket : columns) {
        if (bucket.name == name)
            return &bucket.tasks;
    }
    return nullptr;
}

} // namespace lapidor
