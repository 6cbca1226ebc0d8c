#include "features/templates/presentation/template_delete_dialog.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/router/app_router.h"
#include "core/state/container.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/snack_bar.h"
#include "features/templates/data/template_providers.h"
#include "features/templates/presentation/template_screen_texts.h"

#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <chrono>

namespace lapidor {

namespace {

const QString libraryLocation = QStringLiteral("/templates");

void showNotice(const QPointer<QWidget> &host, const QString &text, Clock &clock)
{
    if (host)
        SnackBar::show(
            host, text, clock, SnackBar::Options { .duration = std::chrono::seconds(4) });
}

// The repository is held by the task, so a deletion under way ends even when the providers
// are rebuilt meanwhile. The dialog cannot close while busy: while it lives, so do the window,
// the router and the container.
QCoro::Task<void> runDelete(QPointer<InWindowDialog> dialog, QPointer<QWidget> screen,
    QPointer<QWidget> host, ProviderContainer *container, QPointer<AppRouter> router,
    QString templateId)
{
    const std::shared_ptr<Clock> clock = container->read(clockProvider);
    std::exception_ptr failure;
    try {
        const std::shared_ptr<TemplateRepository> repository
            = container->read(templateRepositoryProvider);
        co_await repository->deleteTemplate(templateId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!dialog)
        co_return;
    dialog->setBusy(false);
    dialog->done(!failure);
    if (failure) {
        showNotice(host, templateActionFailureText(failure), *clock);
        co_return;
    }
    container->invalidate(templatesProvider);
    container->invalidate(popularTemplatesProvider);
    if (screen && router) {
        if (router->canPop())
            router->pop();
        else
            router->go(libraryLocation);
    }
    showNotice(host, templatetexts::deleted, *clock);
}

void openDeleteDialog(
    QWidget *screen, ProviderContainer &container, AppRouter &router, const QString &templateId)
{
    auto *dialog = new InWindowDialog(screen);
    dialog->setObjectName(QStringLiteral("template-delete-dialog"));
    dialog->setTitle(templatetexts::deleteTitle);
    dialog->setText(templatetexts::deleteText);
    dialog->setClosesOnScrimClick(false);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel)
        ->setObjectName(QStringLiteral("template-delete-cancel"));
    dialog->addAction(QStringLiteral("Удалить"), InWindowDialog::ActionRole::Destructive)
        ->setObjectName(QStringLiteral("template-delete-confirm"));
    dialog->setCloseOnConfirm(false);
    const QPointer<InWindowDialog> guard(dialog);
    // The snack bar's host and the router as they are when the dialog opens.
    const QPointer<QWidget> host = screen->window();
    const QPointer<QWidget> shown(screen);
    const QPointer<AppRouter> routerGuard(&router);
    ProviderContainer *containerRef = &container;
    QObject::connect(dialog, &InWindowDialog::confirmRequested, dialog,
        [guard, shown, host, containerRef, routerGuard, templateId] {
            // Busy disables both buttons and is cleared only as the dialog closes: one dialog,
            // one deletion.
            if (!guard || guard->isBusy())
                return;
            guard->setBusy(true);
            launchDetached(runDelete(guard, shown, host, containerRef, routerGuard, templateId),
                QStringLiteral("delete template"));
        });
    dialog->open();
}

} // namespace

void showTemplateDeleteDialog(
    QWidget *screen, ProviderContainer &container, AppRouter &router, const QString &templateId)
{
    // After the menu has closed; the screen as context, so nothing runs once it has gone.
    QTimer::singleShot(0, screen, [screen, &container, &router, templateId] {
        if (screen->isVisible())
            openDeleteDialog(screen, container, router, templateId);
    });
}

} // namespace lapidor
