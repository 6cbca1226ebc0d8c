#pragma once

#include "core/widgets/pressable_card.h"
#include "features/tasks/domain/task.h"

class QProgressBar;

namespace lapidor {

// One task on the board: order number, customer, process, assignee, planned day and progress.
// A click, Enter or Space asks for its action sheet, unless the task is busy: then a thin
// running strip tops the card and it does not react.
//
// Object names: "kanban-card-<task id>" (the card), "kanban-card-busy", "kanban-card-number",
// "kanban-card-customer", "kanban-card-process", "kanban-card-assignee",
// "kanban-card-planned", "kanban-card-progress".
class KanbanTaskCard : public PressableCard
{
    Q_OBJECT

public:
    explicit KanbanTaskCard(const Task &task, bool busy, QWidget *parent = nullptr);

    const Task &task() const { return m_task; }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

Q_SIGNALS:
    void actionsRequested(const Task &task);

private:
    Task m_task;
    bool m_busy = false;
    QProgressBar *m_busyStrip;
};

} // namespace lapidor
