/*
 * Carries out the changes a user makes to an order's lines from its detail screen, as coroutines
 * that can outlive the screen. Each takes the window and the clock before its first wait and
 * checks the screen again before a notice. Lines picked in the sheet go on to addChosenOrderLines,
 * which sends them and then invalidates the providers that hold the order; a delete does the same
 * once it succeeds. The container is held by reference and must outlive the coroutine, while
 * order, item and lines are copied into its frame.
 */
#include "features/orders/presentation/order_detail_actions.h"

#include "core/app/feature_entries.h"
#include "core/state/async_value.h"
#include "core/state/container.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/user_error_text.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/domain/order_line_rules.h"
#include "features/orders/presentation/add_lines_refusal.h"
#include "features/orders/presentation/add_order_item_sheet.h"

#include <QLoggingCategory>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcOrderDetail, "lapidor.order_detail_screen", QtWarningMsg)

// Work that failed in part is read longer.
constexpr std::chrono::milliseconds partlyFailedNotice = 8s;

void showDetailNotice(const QPointer<QWidget> &messenger, Clock &clock, const QString &text,
    std::chrono::milliseconds duration = 4s, bool replace = false)
{
    // The window can go while a write is under way; the QPointer is null then and the notice is
    // dropped.
    if (!messenger)
        return;
    SnackBar::Options options;
    options.duration = duration;
    options.replace = replace;
    SnackBar::show(messenger, text, clock, options);
}

// The order is read through its own entry, the common list and its customer's list; one left out
// here would keep its old value.
void invalidateAfterLineChange(ProviderContainer &container, const Order &order)
{
    container.invalidate(orderProvider(order.id));
    container.invalidate(ordersListProvider);
    container.invalidate(ordersByCustomerProvider(order.customerId));
}

// reasons: why the lines failed, each once, in the user's words.
QString addedLinesNotice(int total, const QStringList &failed, const QStringList &reasons)
{
    // Failed names are counted, not distinct ones: 3 lines with 1 failure give "Добавлено 2 из 3".
    const int added = total - int(failed.size());
    if (failed.isEmpty())
        return total == 1 ? u"Позиция добавлена"_s : u"Добавлено позиций: %1"_s.arg(total);
    const QString why = reasons.isEmpty() ? QString() : u". Причина: "_s + reasons.join(u"; "_s);
    if (added == 0)
        return u"Не удалось добавить позиции: "_s + failed.join(u", "_s) + why;
    // The numbers are filled in before the names are appended, so a "%1" inside a line's name
    // stays as it is.
    return u"Добавлено %1 из %2. Не добавлены: "_s.arg(added).arg(total) + failed.join(u", "_s)
        + why;
}

} // namespace

QString chosenLineName(const AddOrderItemDto &line)
{
    // A name of blanks still is the name: the code is not tried then.
    const QString name = (line.name ? *line.name
            : line.code             ? *line.code
                                    : line.catalogItemId)
                             .trimmed();
    // Only the first choice is trimmed; the fallback id is returned as stored.
    return name.isEmpty() ? line.catalogItemId : name;
}

QCoro::Task<void> addOrderLinesFromSheet(
    QPointer<QWidget> screen, ProviderContainer &container, Order order)
{
    if (!screen)
        co_return;
    // Taken now because screen may be null after the sheet closes, and the window cannot be
    // reached through it then.
    const QPointer<QWidget> messenger = screen->window();
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    std::exception_ptr failure;
    try {
        const std::optional<QList<AddOrderItemDto>> chosen
            = co_await showAddOrderItemSheet(screen, container);
        // A sheet left without a choice and an empty choice both end here, with no write and no
        // notice.
        if (!chosen || chosen->isEmpty())
            co_return;
        co_await addChosenOrderLines(screen, container, order, *chosen);
        co_return;
    } catch (...) {
        // Failures of single lines are handled inside addChosenOrderLines; what arrives here comes
        // from the sheet or from the steps around the sending loop.
        failure = std::current_exception();
    }
    qCWarning(lcOrderDetail) << "add order item failed:" << describeError(failure);
    if (!screen)
        co_return;
    if (isOrderCurrencyMismatchError(failure))
        showDetailNotice(messenger, *clock,
            stoppedLinesNotice(orderForeignCurrencyReason(order), 0, 0), partlyFailedNotice);
    else
        showDetailNotice(messenger, *clock, u"Ошибка: "_s + userErrorText(failure));
}

QCoro::Task<void> addChosenOrderLines(QPointer<QWidget> screen, ProviderContainer &container,
    Order order, QList<AddOrderItemDto> lines)
{
    // Without this an empty list would reach the notice as "Добавлено позиций: 0".
    if (lines.isEmpty())
        co_return;
    // A screen already gone does not stop the writes; it only leaves no window for the notice.
    const QPointer<QWidget> messenger = screen ? screen->window() : nullptr;
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    const std::shared_ptr<OrdersRepository> repository = container.read(ordersRepositoryProvider);

    QStringList failed;
    QStringList reasons;
    bool currencyRefused = false;
    // The reference into lines stays valid across the waits because lines is a by-value parameter
    // kept in the coroutine frame.
    for (const AddOrderItemDto &line : std::as_const(lines)) {
        const QString name = chosenLineName(line);
        // Lines after the refusal count as failed without being sent. With 5 lines and a refusal
        // at the third, failed holds 3 names, so the notice gets 2 added of 5.
        if (currencyRefused) {
            failed.append(name);
            continue;
        }
        std::exception_ptr error;
        try {
            co_await repository->addOrderItem(order.id, line);
            // Success leaves the iteration here, so everything below the handler deals with a
            // failure.
            continue;
        } catch (...) {
            error = std::current_exception();
        }
        qCWarning(lcOrderDetail) << "add order item failed:" << describeError(error);
        // Plain assignment is enough: once this is true, the check at the top of the loop keeps
        // later lines from reaching it.
        currencyRefused = isOrderCurrencyMismatchError(error);
        failed.append(name);
        // Two lines that fail for the same reason give two names but one reason.
        if (const QString reason = userErrorText(error); !reasons.contains(reason))
            reasons.append(reason);
    }
    // Comes before the screen check, so other views of the order are refreshed even after this
    // screen has closed.
    invalidateAfterLineChange(container, order);
    if (!screen)
        co_return;

    const int total = int(lines.size());
    QString text = addedLinesNotice(total, failed, reasons);
    if (currencyRefused) {
        // The reason names the currency the gate judged by, which may be newer than the shown one.
        const Order current = co_await orderAfterLineRefusal(repository, order);
        // Checked again because the read above is one more wait during which the screen can close.
        if (!screen)
            co_return;
        text = stoppedLinesNotice(
            orderForeignCurrencyReason(current), total - int(failed.size()), total);
    }
    showDetailNotice(messenger, *clock, text, failed.isEmpty() ? 4s : partlyFailedNotice);
}

QCoro::Task<void> confirmDeleteOrderLine(
    QPointer<QWidget> screen, ProviderContainer &container, Order order, OrderItem item)
{
    if (!screen)
        co_return;
    const QPointer<QWidget> messenger = screen->window();
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    ConfirmSpec question;
    question.title = u"Удалить позицию?"_s;
    question.text = u"Удалить \""_s + item.name + u"\" из заказа?"_s;
    question.confirmText = u"Удалить"_s;
    question.destructive = true;
    if (!co_await confirmInWindow(screen, question))
        co_return;

    std::exception_ptr error;
    try {
        // Once confirmed, the delete is sent whether or not the screen is still there. The
        // repository pointer returned by read lives to the end of this full expression, so across
        // the wait too.
        co_await container.read(ordersRepositoryProvider)->deleteOrderItem(order.id, item.id);
    } catch (...) {
        error = std::current_exception();
    }
    // Only a successful delete invalidates the providers; a failed one goes on to the log and the
    // error notice.
    if (!error) {
        invalidateAfterLineChange(container, order);
        if (screen)
            showDetailNotice(messenger, *clock, u"Позиция удалена"_s);
        co_return;
    }
    qCWarning(lcOrderDetail) << "deleteOrderItem failed:" << describeError(error);
    if (!screen)
        co_return;
    if (isOrderLinesLockedError(error))
        showDetailNotice(messenger, *clock,
            u"Нельзя удалить позицию: состав заказа зафиксирован после перехода в «Предоплата»."_s,
            partlyFailedNotice);
    else
        showDetailNotice(messenger, *clock, u"Ошибка: "_s + userErrorText(error));
}

QCoro::Task<void> addOrderLinesFromVisit(
    QPointer<QWidget> screen, ProviderContainer &container, QString orderId)
{
    // Kept in the frame for the whole wait, since a coroutine started from a stored callable may
    // still use what that callable captured.
    const std::shared_ptr<const FeatureEntries> entries = container.read(featureEntriesProvider);
    if (!screen || !entries || !entries->visitEstimate)
        co_return;
    const QPointer<QWidget> messenger = screen->window();
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    const std::optional<int> added = co_await entries->visitEstimate(screen, container, orderId);
    // No result and 0 added lines are both silent.
    if (!added || *added == 0 || !screen || !messenger)
        co_return;
    showDetailNotice(messenger, *clock, u"В смету добавлено строк: %1"_s.arg(*added), 4s, true);
}

} // namespace lapidor
