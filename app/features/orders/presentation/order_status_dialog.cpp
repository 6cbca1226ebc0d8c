/*
 * Lets the user pick an order's next status, writes it and starts the work that status calls for.
 * showOrderStatusDialog builds the dialog and waits in a loop for a choice, which
 * applyStatusTarget carries out: payment checks for production, the write, then the follow-up. A
 * failed write keeps the dialog open for another try, while a failed follow-up becomes notice text
 * because the status is already stored. The scope holds weak pointers to the widgets, since they
 * can disappear during an await. The stages card uses consumeOnReady and rollBackOrderViews too.
 */
#include "features/orders/presentation/order_status_dialog.h"

#include "core/async/detached.h"
#include "core/state/async_value.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/user_error_text.h"
#include "features/orders/data/order_payments.h"
#include "features/orders/data/order_workflow_providers.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/domain/document_type.h"
#include "features/orders/domain/order.h"
#include "features/orders/presentation/order_document_flow.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcOrderStatusDialog, "lapidor.orders.status", QtWarningMsg)
Q_LOGGING_CATEGORY(lcOrderStatusDocAction, "lapidor.orders.doc", QtInfoMsg)

const QString noPrepaymentText
    = u"Нельзя в производство без предоплаты — сначала добавьте платёж."_s;
const char *const statusTargetProperty = "orderStatusTarget";

// Which entry was chosen, or -1 when the dialog went away; QCoro drops a signal whose sender
// is gone, so the answer travels through this relay owned by the wait.
class StatusChoiceRelay : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    // Carries an int rather than an OrderStatus so that -1 can mean that nothing was chosen.
    void decided(int target);
};

// What a change works with: captured when the dialog opens.
struct StatusChangeScope
{
    // The widgets are weak pointers and have to be tested again after each await. The container is
    // a plain pointer and must outlive the change.
    QPointer<InWindowDialog> dialog;
    QPointer<QWidget> host;
    QPointer<QWidget> messenger;
    ProviderContainer *container = nullptr;
    std::shared_ptr<Clock> clock;
    Order order;
};

void showStatusNotice(
    const StatusChangeScope &scope, const QString &text, SnackBar::Options options = {})
{
    if (scope.messenger)
        SnackBar::show(scope.messenger, text, *scope.clock, std::move(options));
}

// The entries' spinners follow the dialog's busy state.
void setStatusDialogBusy(InWindowDialog *dialog, bool busy)
{
    // The dialog can be gone by the time a change ends. The rings are found by type and object
    // name, so the name here must match the one set in statusTargetEntry.
    if (!dialog)
        return;
    dialog->setBusy(busy);
    for (ProgressRing *ring : dialog->findChildren<ProgressRing *>(u"order-status-target-busy"_s))
        ring->setVisible(busy);
}

void closeStatusDialog(const StatusChangeScope &scope)
{
    if (scope.dialog) {
        setStatusDialogBusy(scope.dialog, false);
        scope.dialog->accept();
    }
}

ListTile *statusTargetEntry(OrderStatus target, QWidget *parent)
{
    auto *tile = new ListTile(orderStatusLabel(target), parent);
    tile->setObjectName(u"order-status-target-"_s + orderStatusWireName(target));
    tile->setProperty(statusTargetProperty, int(target));
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(0, 0, 16, 0);
    // The stretch pushes the ring to the end of the tile; it stays hidden until
    // setStatusDialogBusy shows it.
    row->addStretch();
    auto *ring = new ProgressRing(tile);
    ring->setObjectName(u"order-status-target-busy"_s);
    ring->hide();
    row->addWidget(ring);
    return tile;
}

// The paid amount of the order in its own currency, in currency units.
QCoro::Task<double> paidInOrderCurrency(ProviderContainer *container, Order order)
{
    const OrderPaymentList payments
        = co_await container->read(orderPaymentsProvider(order.id).future());
    // Kopecks to currency units: 150050 becomes 1500.5.
    co_return double(completedTotalKopecks(payments.rows, order.currency)) / 100.0;
}

// The notice text of the work the new status calls for. A failed follow-up keeps the status.
QCoro::Task<QString> runStatusFollowUp(
    ProviderContainer *container, Order order, OrderStatus target)
{
    if (target == OrderStatus::ready)
        co_return co_await consumeOnReady(*container, order.id);
    // Statuses other than ready, producing and cancelled have no follow-up work, so a plain
    // confirmation is enough.
    if (target != OrderStatus::producing && target != OrderStatus::cancelled)
        co_return u"Статус обновлён"_s;
    const bool launching = target == OrderStatus::producing;
    std::exception_ptr error;
    try {
        if (launching) {
            const ProductionLauncher launch = container->read(productionLauncherProvider);
            co_return (co_await launch(order)).summary();
        }
        const ReserveReleaser release = container->read(reserveReleaserProvider);
        co_return (co_await release(order)).summary();
    } catch (...) {
        // Turned into text instead of being passed on: the status is already written, and the
        // catch in applyStatusTarget would report the whole change as failed.
        error = std::current_exception();
    }
    qCWarning(lcOrderStatusDialog).noquote()
        << (launching ? u"production launch failed: "_s : u"reserve release failed: "_s)
            + describeError(error);
    co_return (launching ? u"Заказ запущен, но этапы и резерв не проведены: "_s
                         : u"Заказ отменён, но резерв не снят: "_s)
        + userErrorText(error);
}

// The notice after a change; with the document the new status suggests as its action.
void showStatusChangedNotice(
    const StatusChangeScope &scope, const QString &text, OrderStatus target)
{
    // Empty when the new status suggests no document; the notice then has no action.
    const std::optional<DocumentType> document
        = documentTypeFromApiValue(suggestedDocument(target));
    SnackBar::Options options;
    // It answers an earlier failure of the change still on screen.
    options.replace = true;
    if (document) {
        // The order in the scope still has its old status, so the document action gets a copy with
        // the new one.
        Order changed = scope.order;
        changed.status = target;
        options.untilClosed = true;
        options.actionText = u"Сформировать "_s + documentTypeLabel(*document);
        options.onAction
            = [host = scope.host, container = scope.container, changed, type = *document] {
                  // The notice stays until closed and may outlive the order screen, so the host is
                  // tested when the action is used.
                  if (!host) {
                      qCInfo(lcOrderStatusDocAction, "order doc: screen gone, action skipped");
                      return;
                  }
                  launchDetached(openOrderDocument(host, *container, changed, type),
                      u"order document after a status change"_s);
              };
    }
    showStatusNotice(scope, text, std::move(options));
}

// Runs the change to target; true when the dialog's work is over (it closed or went away),
// false when it stays open for another choice.
QCoro::Task<bool> applyStatusTarget(StatusChangeScope scope, OrderStatus target)
{
    // The scope is taken by value, so it stays valid across the awaits. For production the
    // payments are checked twice: first on the list already held, then on a fresh read just before
    // the write.
    ProviderContainer *container = scope.container;
    const QString orderId = scope.order.id;
    setStatusDialogBusy(scope.dialog, true);

    if (target == OrderStatus::producing) {
        std::exception_ptr readFailure;
        double paid = 0;
        try {
            paid = co_await paidInOrderCurrency(container, scope.order);
        } catch (...) {
            readFailure = std::current_exception();
        }
        // Without the payments the check cannot be decided, so nothing is written and the dialog
        // is freed for another choice.
        if (readFailure) {
            qCWarning(lcOrderStatusDialog).noquote()
                << u"payments read failed: "_s + describeError(readFailure);
            setStatusDialogBusy(scope.dialog, false);
            showStatusNotice(
                scope, u"Не удалось проверить платежи: "_s + userErrorText(readFailure));
            co_return !scope.dialog;
        }
        // No prepayment ends the dialog instead of keeping it open, as the payment has to be added
        // elsewhere first. A total of zero or below counts as unpaid.
        if (!(paid > 0)) {
            closeStatusDialog(scope);
            showStatusNotice(scope, noPrepaymentText);
            co_return true;
        }
    }
    // If the dialog went away during the payment check, the change is dropped before anything is
    // written.
    if (!scope.dialog)
        co_return true;

    QString notice;
    try {
        if (target == OrderStatus::producing) {
            // The list held for the order may be older than its payments: read it afresh.
            container->invalidate(orderPaymentsProvider(orderId));
            const double paid = co_await paidInOrderCurrency(container, scope.order);
            if (!(paid > 0)) {
                closeStatusDialog(scope);
                showStatusNotice(scope, noPrepaymentText);
                co_return true;
            }
        }
        // From here on the change is stored. Closing the dialog no longer stops it, and the
        // follow-up still runs.
        co_await container->read(ordersRepositoryProvider)->updateStatus(orderId, target);
        container->invalidate(orderProvider(orderId));
        container->invalidate(ordersListProvider);
        notice = co_await runStatusFollowUp(container, scope.order, target);
    } catch (...) {
        // A failure of the second payment read lands here as well; nothing has been written in
        // that case, and the rollback merely reads the order again.
        const std::exception_ptr error = std::current_exception();
        qCWarning(lcOrderStatusDialog).noquote()
            << u"order status update failed: "_s + describeError(error);
        rollBackOrderViews(*container, orderId);
        setStatusDialogBusy(scope.dialog, false);
        showStatusNotice(scope, u"Ошибка: "_s + userErrorText(error));
        // False while the dialog still exists, which sends showOrderStatusDialog back to waiting
        // for a choice.
        co_return !scope.dialog;
    }

    // The work is done, but with the dialog gone its result is not announced.
    if (!scope.dialog)
        co_return true;
    closeStatusDialog(scope);
    showStatusChangedNotice(scope, notice, target);
    co_return true;
}

} // namespace

// Puts no old value back: it drops the held order and list so they are loaded again. It runs while
// another failure is being handled, so its own exception is logged and goes no further.
void rollBackOrderViews(ProviderContainer &container, const QString &orderId)
{
    try {
        container.invalidate(orderProvider(orderId));
        container.invalidate(ordersListProvider);
    } catch (...) {
        qCWarning(lcOrderStatusDialog).noquote()
            << u"order cache rollback failed: "_s + describeError(std::current_exception());
    }
}

QList<OrderStatus> orderStatusTargets(OrderStatus from)
{
    QList<OrderStatus> targets;
    for (const OrderStatus status : allOrderStatuses()) {
        // The current status is left out even if a transition to itself were allowed. The result
        // may be empty, and the dialog then offers just its cancel button.
        if (status != from && canTransitionTo(from, status))
            targets.append(status);
    }
    return targets;
}

QCoro::Task<void> showOrderStatusDialog(QWidget *host, ProviderContainer &container, Order order)
{
    // The host pointer is used before the first await; afterwards the scope's weak copy stands in
    // for it.
    if (!host)
        co_return;
    StatusChangeScope scope;
    scope.host = host;
    scope.messenger = host->window();
    scope.container = &container;
    scope.clock = container.read(clockProvider);
    scope.order = std::move(order);

    auto *dialog = new InWindowDialog(host);
    dialog->setObjectName(u"order-status-dialog"_s);
    dialog->setTitle(u"Изменить статус"_s);
    dialog->setClosesOnScrimClick(false);
    auto *list = new QWidget;
    list->setObjectName(u"order-status-targets"_s);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The relay lives in this coroutine and is the context object of the connections below, so
    // they end with it and cannot call a deleted relay.
    auto relay = std::make_unique<StatusChoiceRelay>();
    for (const OrderStatus target : orderStatusTargets(scope.order.status)) {
        ListTile *tile = statusTargetEntry(target, list);
        column->addWidget(tile);
        QObject::connect(tile, &ListTile::activated, relay.get(),
            [relay = relay.get(), target] { Q_EMIT relay->decided(int(target)); });
    }
    dialog->setContent(list);
    dialog->addAction(u"Отмена"_s, InWindowDialog::ActionRole::Cancel)
        ->setObjectName(u"order-status-cancel"_s);
    // Both ways of losing the dialog send -1: finished when it is closed, destroyed when it is
    // deleted without that, for example along with its parent. Without the second the wait below
    // might not end.
    QObject::connect(dialog, &InWindowDialog::finished, relay.get(),
        [relay = relay.get()] { Q_EMIT relay->decided(-1); });
    QObject::connect(dialog, &QObject::destroyed, relay.get(),
        [relay = relay.get()] { Q_EMIT relay->decided(-1); });
    scope.dialog = dialog;

    dialog->open();
    // One turn per choice, with another after a change that failed. While applyStatusTarget runs
    // nobody waits for the relay, so a -1 sent then is missed; that is why the function tests the
    // dialog itself and reports whether it is over.
    while (true) {
        const int chosen = co_await qCoro(relay.get(), &StatusChoiceRelay::decided);
        if (chosen < 0 || !scope.dialog)
            co_return;
        // A choice while one runs cannot come: the entries are disabled then.
        if (co_await applyStatusTarget(scope, OrderStatus(chosen)))
            co_return;
    }
}

QCoro::Task<QString> consumeOnReady(ProviderContainer &container, QString orderId)
{
    // Both callers have already written the ready status, so a failure here is worded as a missing
    // booking, not as a failed status change.
    try {
        const ProductionConsumer consume = container.read(productionConsumerProvider);
        const MaterialConsumptionResult result = co_await consume(orderId, std::nullopt);
        co_return result.summary();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        qCWarning(lcOrderStatusDialog).noquote()
            << u"consumption on ready failed: "_s + describeError(error);
        co_return u"Заказ готов, но списание не проведено: "_s + userErrorText(error);
    }
}

} // namespace lapidor

#include "order_status_dialog.moc"
