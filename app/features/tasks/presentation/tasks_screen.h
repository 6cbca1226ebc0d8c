#pragma once

#include <QWidget>

namespace lapidor {

class AppRouter;

// The production area's entry page ("/tasks"): the way to the kanban board and to the day's
// installation routes.
//
// Object names: "tasks-screen", "tasks-kanban", "tasks-routes".
class TasksScreen : public QWidget
{
    Q_OBJECT

public:
    explicit TasksScreen(AppRouter &router, QWidget *parent = nullptr);
};

} // namespace lapidor
