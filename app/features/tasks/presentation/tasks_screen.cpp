/*
 * Builds the hub page: a header over a centred column of buttons. Two buttons push a location to
 * the router, while the third opens TaskViolationsScreen on top of this page. The role from
 * currentRoleProvider decides whether that third button is visible. Everything is set up in the
 * constructor, and the click handlers keep plain pointers to the router and the container, so both
 * must outlive the page.
 */
#include "features/tasks/presentation/tasks_screen.h"

#include "core/auth/auth_providers.h"
#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/tasks/presentation/task_violations_screen.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

TasksScreen::TasksScreen(ProviderContainer &container, AppRouter &router, QWidget *parent)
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
    // The click handlers run after the constructor has returned, so they copy a pointer, here and
    // for the container below, instead of capturing the constructor's locals by reference.
    AppRouter *routerRef = &router;
    // Capturing by reference is enough in these two helpers, because they are called only while
    // the constructor runs.
    const auto addButton = [&](const QString &text, const QString &icon, const QString &name) {
        QPushButton *button = iconTextButton(text, icon, name, QStringLiteral("filled"), content);
        button->setMinimumWidth(240);
        column->addWidget(button, 0, Qt::AlignHCenter);
        return button;
    };
    const auto addRouteButton = [&](const QString &text, const QString &icon, const QString &name,
                                    const QString &location) {
        // location is copied into the handler, as it is read only at the click.
        QObject::connect(addButton(text, icon, name), &QPushButton::clicked, this,
            [routerRef, location] { routerRef->push(location); });
    };
    addRouteButton(QStringLiteral("Kanban"), QStringLiteral("view_kanban"),
        QStringLiteral("tasks-kanban"), QStringLiteral("/tasks/kanban"));
    addRouteButton(QStringLiteral("Маршруты установки"), QStringLiteral("route"),
        QStringLiteral("tasks-routes"), QStringLiteral("/tasks/routes"));
    // The report has no route: it opens over the hub.
    QPushButton *violations = addButton(QStringLiteral("Нарушения сроков"),
        QStringLiteral("running_with_errors"), QStringLiteral("tasks-violations"));
    ProviderContainer *containerRef = &container;
    QObject::connect(violations, &QPushButton::clicked, this, [this, containerRef] {
        // Each click makes a new report, so its period and open tiles start from their defaults.
        auto *report = new TaskViolationsScreen(*containerRef);
        // The report closes itself; being both sender and receiver, it needs nothing from the hub.
        QObject::connect(report, &TaskViolationsScreen::backRequested, report, &QWidget::close);
        openPageOver(this, report);
    });
    // Runs again when the role changes. The comparison is exact and case-sensitive, so an empty or
    // differently written role hides the button.
    observe(this, container, currentRoleProvider, [violations](const QString &role) {
        violations->setVisible(role == QLatin1String("ADMIN") || role == QLatin1String("MANAGER"));
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(centred(content, this), 1);
}

} // namespace lapidor
