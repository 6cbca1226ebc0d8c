/*
 * Saves the order form: after validation it either creates an order and adds the parked lines one
 * by one, or sends the edited header as one update. save() picks the branch by m_orderId and holds
 * m_saving for the whole run. Both branches are coroutines that can outlive the page, so they copy
 * what they need before the first wait and check a QPointer before touching members again. When
 * all lines fail, m_createdOrderId and m_pendingLines keep what the next save needs to add them
 * without creating a second order.
 */
#include "features/orders/presentation/order_form_save.h"

#include "core/async/clock.h"
#include "core/network/path_encoding.h"
#include "core/router/app_router.h"
#include "core/state/container.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/form_leave_guard.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/form_validation.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/user_error_text.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/domain/add_order_item_dto.h"
#include "features/orders/domain/create_order_dto.h"
#include "features/orders/presentation/order_form_customer_field.h"
#include "features/orders/presentation/order_form_deceased_field.h"
#include "features/orders/presentation/order_form_screen.h"

#include <QPointer>
#include <QStringList>

namespace lapidor {

namespace {

// Blank text counts as no value: "  abc " gives "abc", "   " gives nullopt.
std::optional<QString> orderFormOptionalText(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// An absent value becomes an explicit JSON null, so its key still stands in the body.
Json orderFormNullable(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

constexpr std::chrono::milliseconds orderFormShortNotice = std::chrono::seconds(4);
constexpr std::chrono::milliseconds orderFormLongNotice = std::chrono::seconds(8);

void orderFormNotice(QWidget *host, const QString &text, Clock &clock,
    std::chrono::milliseconds duration = orderFormShortNotice, bool replace = false)
{
    SnackBar::Options options;
    options.duration = duration;
    options.replace = replace;
    // On the window: the notice stays when the page goes.
    SnackBar::show(host->window(), text, clock, options);
}

} // namespace

// The fallback looks at presence, not content: a name that is present but blank skips the code and
// ends at the catalogue id.
QString pendingLineDisplayName(const AddOrderItemDto &line)
{
    QString name = line.catalogItemId;
    if (line.name)
        name = *line.name;
    else if (line.code)
        name = *line.code;
    name = name.trimmed();
    return name.isEmpty() ? line.catalogItemId : name;
}

// Cleared fields are sent as null instead of being left out, so an address of "  " goes out as
// "address": null.
Json orderFormUpdateBody(const OrderFormHeader &header, bool hasPayments)
{
    Json body = Json::object();
    body["customerId"] = header.customerId.toStdString();
    body["deceasedId"] = orderFormNullable(header.deceasedId);
    body["address"] = orderFormNullable(orderFormOptionalText(header.address));
    body["cemetery"] = orderFormNullable(orderFormOptionalText(header.cemetery));
    body["notes"] = orderFormNullable(orderFormOptionalText(header.notes));
    body["desiredDate"] = header.desiredDate ? Json(header.desiredDate->toIso8601().toStdString()) : Json(nullptr);
    // With payments the currency key is absent altogether, so the update does not mention it.
    if (!hasPayments)
        body["currency"] = header.currency.toStdString();
    return body;
}

// Without a customer this yields an empty customerId; save() gets here only after the customer
// rule has passed.
Json OrderFormScreen::updateBody() const
{
    return orderFormUpdateBody(OrderFormHeader { customerId().value_or(QString()), deceasedId(),
                                   m_address->text(), m_cemetery->text(), m_notes->text(), m_desiredDate, m_currency },
        m_hasPayments);
}

// Runs from both the submit button and Enter in the cemetery field, so a second start during a
// save has to be turned away here.
QCoro::Task<void> OrderFormScreen::save()
{
    if (m_saving)
        co_return;
    if (!m_validation->validateAll())
        co_return;
    // Set before the first wait, so the early return above already holds when the event loop runs
    // again.
    m_saving = true;
    updateSubmit();
    QPointer<OrderFormScreen> self(this);
    // Notices outlive this page when it closes or moves on: they go to its window.
    const QPointer<QWidget> host = window();
    if (m_orderId)
        co_await saveEdit(host);
    else
        co_await saveNew(host);
    // The page may have been destroyed during the wait; its members are touched only if it is
    // still there.
    if (self) {
        m_saving = false;
        updateSubmit();
    }
}

// Two stages: create the order (skipped on a retry), then add each line. The raw window pointer
// goes into a QPointer before the first suspension, as the window can go too.
QCoro::Task<void> OrderFormScreen::saveNew(QWidget *hostWidget)
{
    QPointer<OrderFormScreen> self(this);
    QPointer<QWidget> host(hostWidget);
    ProviderContainer &container = m_container;
    AppRouter &router = m_router;
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    const std::shared_ptr<OrdersRepository> repository = container.read(ordersRepositoryProvider);
    const QString customer = *customerId();
    // An id left by an earlier run means the order exists and only its lines are missing; the
    // header fields are not sent again.
    const bool retry = m_createdOrderId.has_value();
    std::optional<QString> createdId = m_createdOrderId;
    // A copy, because the loop below suspends between lines and the member goes with the page.
    const QList<AddOrderItemDto> lines = m_pendingLines;
    try {
        if (!retry) {
            CreateOrderDto payload;
            payload.customerId = customer;
            payload.deceasedId = deceasedId();
            payload.address = orderFormOptionalText(m_address->text());
            payload.cemetery = orderFormOptionalText(m_cemetery->text());
            payload.notes = orderFormOptionalText(m_notes->text());
            payload.desiredDate = m_desiredDate;
            payload.currency = m_currency;
            // A page that goes meanwhile still gets its order and lines; nobody is told.
            createdId = (co_await repository->createOrder(std::move(payload))).id;
            // Stored as soon as the order exists, so a later failure of the lines leads to a
            // retry, not to another order.
            if (self)
                m_createdOrderId = createdId;
        }
    } catch (...) {
        // Creation failed, so m_createdOrderId is still unset and the next save starts with
        // creation again. The parked lines are untouched.
        if (self)
            orderFormNotice(this, QStringLiteral("Ошибка: ") + userErrorText(std::current_exception()), *clock);
        co_return;
    }
    const QString orderId = *createdId;

    QList<AddOrderItemDto> failed;
    QStringList failedNames;
    // Each line has its own try block: one failure is recorded and the remaining lines are still
    // sent.
    for (const AddOrderItemDto &line : lines) {
        try {
            co_await repository->addOrderItem(orderId, line);
        } catch (...) {
            failed.append(line);
            failedNames.append(pendingLineDisplayName(line));
        }
    }
    const qsizetype total = lines.size();
    const qsizetype added = total - failed.size();
    // An order without lines is no failure, hence total > 0. With 3 lines and 1 failure, added is
    // 2 and the form moves on; with 3 failures, added is 0 and the form stays for a retry.
    const bool allFailed = total > 0 && added == 0;
    if (self) {
        // Lines are kept only when none got in. After a partial success the failed ones are just
        // named in the notice.
        m_pendingLines = allFailed ? failed : QList<AddOrderItemDto>();
        updatePendingNotice();
        updateCurrency();
    }
    // Done even if the lines failed or the page has gone: the order exists by now, and cached
    // results would not show it.
    container.invalidate(ordersListProvider);
    container.invalidate(orderProvider(orderId));
    container.invalidate(ordersByCustomerProvider(customer));

    if (allFailed) {
        if (self) {
            updateSubmit();
            orderFormNotice(this,
                QStringLiteral("Заказ создан, но не удалось добавить позиции: ") + failedNames.join(QStringLiteral(", "))
                    + QStringLiteral(". Позиции сохранены в форме — нажмите «Повторить добавление позиций»."),
                *clock, orderFormLongNotice);
        }
        co_return;
    }
    if (!self)
        co_return;
    QString message;
    if (retry)
        message = failed.isEmpty() ? QStringLiteral("Позиции добавлены в заказ: ") + QString::number(total)
                                   : QStringLiteral("Добавлено позиций: ") + QString::number(added) + QStringLiteral(" из ")
                + QString::number(total) + QStringLiteral(". Не добавлены: ") + failedNames.join(QStringLiteral(", "));
    else if (total == 0)
        message = QStringLiteral("Заказ создан");
    else if (failed.isEmpty())
        message = QStringLiteral("Заказ создан, добавлено позиций: ") + QString::number(total);
    else
        message = QStringLiteral("Заказ создан, добавлено позиций: ") + QString::number(added) + QStringLiteral(" из ")
            + QString::number(total) + QStringLiteral(". Не добавлены: ") + failedNames.join(QStringLiteral(", "));
    // Navigation can destroy this page, so what follows uses only locals: host, clock and message.
    router.go(QStringLiteral("/orders/") + encodePathSegment(orderId));
    // A retry's outcome takes the place of the earlier failure at once.
    if (host)
        orderFormNotice(host, message, *clock, failed.isEmpty() ? orderFormShortNotice : orderFormLongNotice,
            retry);
}

// Sends the header as one update, refreshes the cached orders, then leaves the page. On failure
// the page stays open with its input.
QCoro::Task<void> OrderFormScreen::saveEdit(QWidget *hostWidget)
{
    QPointer<OrderFormScreen> self(this);
    QPointer<QWidget> host(hostWidget);
    ProviderContainer &container = m_container;
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    const std::shared_ptr<OrdersRepository> repository = container.read(ordersRepositoryProvider);
    const QString orderId = *m_orderId;
    const QString customer = *customerId();
    const std::optional<QString> loadedCustomer = m_loadedCustomerId;
    try {
        // updateBody() reads the widgets before the coroutine suspends, while the page is still
        // there.
        co_await repository->updateOrder(orderId, updateBody());
        container.invalidate(ordersListProvider);
        container.invalidate(orderProvider(orderId));
        container.invalidate(ordersByCustomerProvider(customer));
        // The order moved: the former customer's list loses it.
        if (loadedCustomer && *loadedCustomer != customer)
            container.invalidate(ordersByCustomerProvider(*loadedCustomer));
        if (!self)
            co_return;
        // The saved customer becomes the baseline for detecting the next move to another customer.
        m_loadedCustomerId = customer;
        // Must precede leave(): with a fresh signature isDirty() is false, so the guard's unsaved
        // check finds nothing to ask about.
        takeSavedSignature();
        m_leaveGuard->leave();
        if (host)
            orderFormNotice(host, QStringLiteral("Заказ обновлён"), *clock);
    } catch (...) {
        // The saved signature was not renewed on this path, so changed fields still count as
        // unsaved.
        if (self)
            orderFormNotice(this, QStringLiteral("Ошибка: ") + userErrorText(std::current_exception()), *clock);
    }
}

} // namespace lapidor
