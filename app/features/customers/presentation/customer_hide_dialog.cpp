/*
 * Asks for confirmation and then hides the customer in a detached coroutine. Control goes from
 * showCustomerHideDialog through the event queue to openDialog, whose confirm handler starts
 * hideCustomer. That coroutine may outlive the dialog and the screen, so it holds both widgets
 * through QPointer and checks them after the wait. The container and the router are held by plain
 * reference and must outlive it.
 */
#include "features/customers/presentation/customer_hide_dialog.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/router/app_router.h"
#include "core/router/router_view.h"
#include "core/state/container.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/user_error_text.h"
#include "features/customers/data/customers_providers.h"

#include <QMetaObject>
#include <QPointer>
#include <QPushButton>

namespace lapidor {

namespace {

// The id is taken by value because the coroutine keeps its own copy, while the dialog's handler,
// where it comes from, may be destroyed during the wait.
QCoro::Task<void> hideCustomer(QPointer<InWindowDialog> dialog, QPointer<QWidget> host,
    ProviderContainer &container, AppRouter &router, QString customerId)
{
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    // The error is kept rather than handled in the catch block, so that success and failure share
    // the steps that close the dialog and show the notice.
    std::exception_ptr failure;
    try {
        co_await container.read(customersRepositoryProvider)->deleteCustomer(customerId);
    } catch (...) {
        failure = std::current_exception();
    }
    // Needs no widget, so the refresh happens even when the dialog and the screen are gone.
    if (!failure) {
        container.invalidate(customersListProvider);
        container.invalidate(customerProvider(customerId));
    }
    if (dialog) {
        dialog->setBusy(false);
        dialog->reject();
    }
    if (!failure && router.canPop())
        router.pop();
    // Checked last: without a host only the notice is lost.
    if (!host)
        co_return;
    SnackBar::show(host,
        failure ? QStringLiteral("Ошибка: ") + userErrorText(failure)
                : QStringLiteral("Клиент скрыт"),
        *clock);
}

void openDialog(
    QWidget *screen, ProviderContainer &container, AppRouter &router, const QString &customerId)
{
    // Looked up while the screen still exists, because the notice is shown after the router may
    // have left it.
    QPointer<QWidget> host = noticeHost(screen);
    auto *dialog = new InWindowDialog(screen);
    dialog->setObjectName(QStringLiteral("customer-hide-dialog"));
    dialog->setTitle(QStringLiteral("Скрыть клиента?"));
    dialog->setText(QStringLiteral("Клиент будет скрыт из списков. Связанные заказы и записи об "
                                   "усопших сохранятся и останутся доступны в истории."));
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel)
        ->setObjectName(QStringLiteral("customer-hide-cancel"));
    dialog->addAction(QStringLiteral("Скрыть"), InWindowDialog::ActionRole::Destructive)
        ->setObjectName(QStringLiteral("customer-hide-confirm"));
    // The dialog has to stay open while the deletion runs; hideCustomer closes it on either
    // outcome.
    dialog->setCloseOnConfirm(false);
    QPointer<InWindowDialog> guard(dialog);
    ProviderContainer *containerRef = &container;
    AppRouter *routerRef = &router;
    QObject::connect(dialog, &InWindowDialog::confirmRequested, dialog,
        [guard, host, containerRef, routerRef, customerId] {
            // Busy disables both buttons: one dialog hides at most once.
            if (!guard || guard->isBusy())
                return;
            // Set before the call below: a QCoro task starts running at once, and if it never has
            // to wait it clears busy and closes the dialog before returning.
            guard->setBusy(true);
            launchDetached(hideCustomer(guard, host, *containerRef, *routerRef, customerId),
                QStringLiteral("hide customer"));
        });
    dialog->open();
}

} // namespace

void showCustomerHideDialog(
    QWidget *screen, ProviderContainer &container, AppRouter &router, const QString &customerId)
{
    ProviderContainer *containerRef = &container;
    AppRouter *routerRef = &router;
    // With the screen as context, Qt drops the queued call if the screen is destroyed first, so
    // the raw pointer in the lambda is not used after that. The id is copied because the caller's
    // string may be gone by then.
    QMetaObject::invokeMethod(
        screen,
        [screen, containerRef, routerRef, customerId] {
            openDialog(screen, *containerRef, *routerRef, customerId);
        },
        Qt::QueuedConnection);
}

} // namespace lapidor
