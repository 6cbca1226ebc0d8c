/*
 * Carries order lines from a calling screen to the place the user picks: parked in a provider for
 * the new-order form, or sent one request at a time to an open order. For an open order local
 * checks come first, then each outcome is sorted into added, failed for that line, or refused for
 * the whole order. The results become notices shown in turn once the sending is over. Widgets are
 * held by QPointer across the waits, as the screen can be destroyed before a coroutine resumes.
 */
#include "features/orders/presentation/add_to_order_flow.h"

#include "core/network/path_encoding.h"
#include "core/router/app_router_provider.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/user_error_text.h"
#include "features/orders/data/add_to_order_providers.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/domain/order_line_rules.h"
#include "features/orders/presentation/add_lines_refusal.h"
#include "features/orders/presentation/add_to_order_sheet.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcAddToOrderFlow, "lapidor.add_to_order_flow", QtWarningMsg)

constexpr std::chrono::milliseconds refusalDuration = 8s;
constexpr int namedFailures = 3;

// Which gate of the repository stopped the lines.
enum class Refusal { none, currency, locked };

// A name or code that is present but empty counts as missing, so the failure notice never lists an
// empty entry.
QString lineName(const AddOrderItemDto &line)
{
    if (line.name && !line.name->isEmpty())
        return *line.name;
    if (line.code && !line.code->isEmpty())
        return *line.code;
    return u"—"_s;
}

SnackBar::Notice notice(const QString &text, std::chrono::milliseconds duration = 4s)
{
    SnackBar::Notice n { text, {} };
    n.options.duration = duration;
    return n;
}

void showNotices(const QPointer<QWidget> &messenger, QList<SnackBar::Notice> notices,
    std::shared_ptr<Clock> clock)
{
    if (messenger)
        SnackBar::showInTurn(messenger, std::move(notices), std::move(clock));
}

// Returns true as soon as one line went in, even if a later one failed or was refused. order and
// lines are taken by value so that the coroutine frame owns them across the waits; container stays
// a reference and must outlive the task.
QCoro::Task<bool> addLinesToOrder(QPointer<QWidget> screen, ProviderContainer &container,
    Order order, QList<AddOrderItemDto> lines)
{
    // Notices go to the window, not the screen, so they can still appear when the screen is closed
    // while lines are being sent.
    const QPointer<QWidget> messenger = screen ? screen->window() : nullptr;
    // Held weakly because the notice's action keeps it: an open notice must not prolong the
    // router's life.
    const std::weak_ptr<AppRouter> router = container.read(appRouterProvider);
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    const std::shared_ptr<OrdersRepository> repository = container.read(ordersRepositoryProvider);

    // Both checks run before any request, hence the counts 0 and 0. An order that fails both is
    // reported for its currency.
    if (!orderAcceptsCatalogLines(order)) {
        showNotices(messenger,
            { notice(stoppedLinesNotice(orderForeignCurrencyReason(order), 0, 0)) }, clock);
        co_return false;
    }
    if (!orderIsLineEditable(order.status)) {
        showNotices(messenger,
            { notice(stoppedLinesNotice(orderLinesLockedReason(order), 0, 0), refusalDuration) },
            clock);
        co_return false;
    }

    int added = 0;
    QStringList failed;
    QStringList reasons;
    Refusal refusal = Refusal::none;
    for (const AddOrderItemDto &line : std::as_const(lines)) {
        std::exception_ptr error;
        try {
            co_await repository->addOrderItem(order.id, line);
            ++added;
            continue;
        } catch (...) {
            error = std::current_exception();
        }
        qCWarning(lcAddToOrderFlow) << "addOrderItem failed" << describeError(error);
        // These two errors concern the order rather than the line, so the loop ends and the
        // remaining lines are not sent. The refused line is not put in failed. If the third of
        // five lines meets a lock, added is 2 and the notice is built from 2 and 5.
        if (isOrderCurrencyMismatchError(error)) {
            refusal = Refusal::currency;
            break;
        }
        if (isOrderLinesLockedError(error)) {
            refusal = Refusal::locked;
            break;
        }
        failed.append(lineName(line));
        if (const QString reason = userErrorText(error); !reasons.contains(reason))
            reasons.append(reason);
    }

    QList<SnackBar::Notice> notices;
    if (added > 0) {
        container.invalidate(orderProvider(order.id));
        container.invalidate(ordersListProvider);
        container.invalidate(openOrdersForAddProvider);
        container.invalidate(ordersByCustomerProvider(order.customerId));
        SnackBar::Notice done = notice(
            added == 1 ? u"Позиция добавлена в заказ"_s : u"Добавлено позиций: %1"_s.arg(added));
        done.options.untilClosed = true;
        done.options.actionText = u"Открыть"_s;
        const QString location = u"/orders/"_s + encodePathSegment(order.id);
        done.options.onAction = [router, location] {
            if (const auto r = router.lock())
                r->push(location);
        };
        notices.append(done);
    }
    if (refusal != Refusal::none) {
        // The order picked in the sheet passed the checks above, so its own fields would not
        // explain the refusal; the reason is worded from the order returned here.
        const Order current = co_await orderAfterLineRefusal(repository, order);
        const QString reason = refusal == Refusal::currency ? orderForeignCurrencyReason(current)
                                                            : orderLinesLockedReason(current);
        notices.append(
            notice(stoppedLinesNotice(reason, added, int(lines.size())), refusalDuration));
    }
    // The number covers every failed line but the names stop at three: five failures give 5 and
    // the first three names.
    if (!failed.isEmpty()) {
        // Work that failed in part stays as long as the refusals.
        notices.append(notice(u"Не удалось добавить %1: "_s.arg(failed.size())
                + failed.mid(0, namedFailures).join(u", "_s) + u". Причина: "_s
                + reasons.join(u"; "_s),
            refusalDuration));
    }
    showNotices(messenger, std::move(notices), clock);
    co_return added > 0;
}

} // namespace

QCoro::Task<AddToOrderResult> showAddToOrderFlow(
    QWidget *context, ProviderContainer &container, QList<AddOrderItemDto> lines)
{
    if (lines.isEmpty() || !context)
        co_return AddToOrderResult {};
    const QPointer<QWidget> screen(context);
    const std::optional<AddToOrderChoice> choice
        = co_await AddToOrderSheet::choose(context, container, int(lines.size()));
    if (!choice || !screen)
        co_return AddToOrderResult {};
    if (choice->isNewOrder) {
        // Set before the route is pushed, so that the lines are already in place when the form
        // opens.
        container.read(pendingOrderLinesProvider.notifier())->set(lines);
        container.read(appRouterProvider)->push(u"/orders/create"_s);
        co_return AddToOrderResult { AddToOrderOutcome::stagedForNewOrder, std::nullopt };
    }
    if (!choice->order)
        co_return AddToOrderResult {};
    const bool added = co_await addLinesToOrder(screen, container, *choice->order, lines);
    // The caller gets the cancelled outcome here, although notices about the refusal or failures
    // may have been shown.
    if (!added)
        co_return AddToOrderResult {};
    co_return AddToOrderResult { AddToOrderOutcome::addedToExisting, choice->order };
}

} // namespace lapidor
