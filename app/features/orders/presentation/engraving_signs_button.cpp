/*
 * Opens the signs dialog for one order line and stores the answer through the orders repository. A
 * click starts a detached coroutine with its own copies of the order and the line: it waits for
 * the dialog, sends the update, invalidates the order on success and ends with a notice in the
 * window. The line and the button's state are set once in the constructor, so changed data calls
 * for a new button.
 */
#include "features/orders/presentation/engraving_signs_button.h"

#include "core/async/detached.h"
#include "core/state/providers.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/user_error_text.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/domain/engraving_lines.h"
#include "features/orders/domain/order.h"
#include "features/orders/domain/order_line_rules.h"
#include "features/orders/domain/orders_repository.h"
#include "features/orders/presentation/engraving_signs_dialog.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

// The line as it was when the button was made. Defined here, so the header gets by with forward
// declarations of Order and OrderItem.
struct EngravingSignsButton::Line
{
    Order order;
    OrderItem item;
};

namespace {

// Runs on after the button is gone (the order's refresh rebuilds the lines); the notice goes
// to the window if it is still there.
QCoro::Task<void> editEngravingSigns(
    QPointer<QWidget> anchor, ProviderContainer &container, Order order, OrderItem item)
{
    // No value means the dialog was not accepted. Accepted but empty signs are a value: they are
    // stored and clear the line's signs.
    const std::optional<EngravingSigns> chosen
        = co_await EngravingSignsDialog::ask(anchor, signsOfItem(item));
    if (!chosen || !anchor)
        co_return;
    // Tracked separately, because the window may close during the update that follows.
    QPointer<QWidget> window = anchor->window();
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    const std::shared_ptr<OrdersRepository> repository = container.read(ordersRepositoryProvider);
    std::exception_ptr failure;
    try {
        co_await repository->updateOrderItem(order.id, item.id, engravingSignsUpdate(*chosen));
    } catch (...) {
        failure = std::current_exception();
    }
    QString notice;
    if (!failure) {
        // Makes the order reload with the new signs; after a failure the order already loaded is
        // left as it is.
        container.invalidate(orderProvider(order.id));
        notice = chosen->isEmpty() ? u"Признаки гравировки сняты"_s
                                   : u"Признаки сохранены: "_s + engravingSignsLabel(*chosen);
    } else if (isOrderLinesLockedError(failure)) {
        notice = orderLinesLockedReason(order);
    } else {
        notice = u"Не удалось сохранить признаки: "_s + userErrorText(failure);
    }
    if (window)
        SnackBar::show(window, notice, *clock);
}

} // namespace

EngravingSignsButton::EngravingSignsButton(
    ProviderContainer &container, const Order &order, const OrderItem &item, QWidget *parent)
    : QToolButton(parent)
    , m_container(container)
    , m_line(std::make_shared<const Line>(Line { order, item }))
{
    setObjectName(u"engraving-signs-button"_s);
    const bool editable = orderIsLineEditable(order.status);
    // A locked line is not marked even when its signs are missing, as the user can't enter them
    // there.
    m_marksMissing = editable && !signsOfItem(item);
    setIcon(materialIcon(u"edit_note"_s));
    setIconSize(QSize(24, 24));
    setAutoRaise(true);
    setFixedSize(48, 48);
    // On a locked line the tooltip and the accessible description give the reason, while the
    // accessible name stays the same.
    const QString tip = editable ? u"Признаки гравировки"_s : orderLinesLockedReason(order);
    setToolTip(tip);
    setAccessibleName(u"Признаки гравировки"_s);
    setAccessibleDescription(tip);
    setEnabled(editable);
    connect(this, &QToolButton::clicked, this, &EngravingSignsButton::edit);
}

EngravingSignsButton::~EngravingSignsButton() = default;

// The property has to be set before the base class paints. An invalid QVariant removes it when the
// line is not marked.
void EngravingSignsButton::paintEvent(QPaintEvent *event)
{
    // Read from the theme on every paint, so a theme switch recolours it.
    setProperty("kitContentColor", m_marksMissing ? QVariant(kit::colors().error) : QVariant());
    QToolButton::paintEvent(event);
}

void EngravingSignsButton::edit()
{
    // The anchor is the window and not the button: if the lines were rebuilt while the dialog is
    // open, a pointer to the button would become null and the user's answer would be dropped.
    launchDetached(editEngravingSigns(window(), m_container, m_line->order, m_line->item), u"edit engraving signs"_s);
}

} // namespace lapidor
