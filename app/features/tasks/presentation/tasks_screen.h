#pragma once

#include <QWidget>

namespace lapidor {

class AppRouter;
class ProviderContainer;

// The production area's entry page ("/tasks"): the way to the kanban board, to the day's
// installation routes and, for administrators and managers, to the deadline violations.
//
// Object names: "tasks-screen", "tasks-kanban", "tasks-routes", "tasks-violations".
class TasksScreen : public QWidget
{
    Q_OBJECT

public:
    TasksScreen(ProviderContainer &container, AppRouter &router, QWidget *parent = nullptr);
};

} // namespace lapidor
