#include "features/tasks/presentation/tasks_screen.h"

#include "core/router/app_router.h"
#include "core/widgets/page_header.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

TasksScreen::TasksScreen(AppRouter &router, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tasks-screen"));
    auto *header = new PageHeader(QStringLiteral("Задачи"), false, this);

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    auto *intro = new ThemedLabel(
        QStringLiteral("Список задач и чек-листы"), &ColorScheme::onSurface, 16, content);
    intro->setAlignment(Qt::AlignCenter);
    column->addWidget(intro, 0, Qt::AlignHCenter);
    AppRouter *routerRef = &router;
    const auto addButton = [&](const QString &text, const QString &icon, const QString &name,
                               const QString &location) {
        QPushButton *button = iconTextButton(text, icon, name, QStringLiteral("filled"), content);
        button->setMinimumWidth(240);
        QObject::connect(button, &QPushButton::clicked, this,
            [routerRef, location] { routerRef->push(location); });
        column->addWidget(button, 0, Qt::AlignHCenter);
    };
    addButton(QStringLiteral("Kanban"), QStringLiteral("view_kanban"),
        QStringLiteral("tasks-kanban"), QStringLiteral("/tasks/kanban"));
    addButton(QStringLiteral("Маршруты установки"), QStringLiteral("route"),
        QStringLiteral("tasks-routes"), QStringLiteral("/tasks/routes"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(centred(content, this), 1);
}

} // namespace lapidor
