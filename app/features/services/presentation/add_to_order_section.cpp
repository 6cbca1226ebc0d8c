/*
 * Turns a service into a one-line order item and drives the button that sends it to an order. A
 * press runs start(), which launches the add() coroutine: it awaits the quantity dialog, then the
 * order flow. The busy flag goes up before the first await, and its signal makes the section work
 * out again whether the button is enabled. The widgets can be destroyed while a dialog is open, so
 * code after an await reaches them through guarded pointers and otherwise uses locals.
 * setService() has to come before the first start(), because add() reads the stored service.
 */
#include "features/services/presentation/add_to_order_section.h"

#include "core/async/detached.h"
#include "core/state/container.h"
#include "core/state/providers.h"
#include "core/theme/color_scheme.h"
#include "core/utils/money_text.h"
#include "core/utils/unit_labels.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/orders/domain/add_order_item_dto.h"
#include "features/orders/presentation/add_to_order_flow.h"
#include "features/services/presentation/service_quantity_dialog.h"
#include "features/services/presentation/service_screen_texts.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

AddOrderItemDto serviceOrderLine(const CatalogService &service, double quantity)
{
    AddOrderItemDto line;
    line.catalogItemId = service.id;
    line.quantity = quantity;
    line.code = service.code;
    line.name = service.name;
    line.uom = service.unit;
    line.unitPrice = service.price;
    return line;
}

// The anchor is also the QObject parent, so destroying it destroys the adder; an add() still
// waiting then finds both guards empty.
ServiceOrderAdder::ServiceOrderAdder(ProviderContainer &container, QWidget *anchor, Origin origin)
    : QObject(anchor)
    , m_container(container)
    , m_anchor(anchor)
    , m_origin(origin)
{ }

void ServiceOrderAdder::start()
{
    // add() checks again because it can be awaited directly; the check here saves launching a
    // coroutine that would return at once.
    if (m_busy)
        return;
    launchDetached(add(), QStringLiteral("add service to order"));
}

QCoro::Task<void> ServiceOrderAdder::add()
{
    if (m_busy)
        co_return;
    m_busy = true;
    Q_EMIT busyChanged(true);
    // What the code needs after the awaits moves into the coroutine frame now. Past the first
    // await, members may be touched only through self, and only while it is still set.
    const QPointer<ServiceOrderAdder> self(this);
    const QPointer<QWidget> anchor = m_anchor;
    // Resolved before the first await, so that a notice can still appear when the anchor is gone
    // but its window is not.
    const QPointer<QWidget> host = anchor ? anchor->window() : nullptr;
    ProviderContainer &container = m_container;
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    // A copy, so that setService() during the dialog cannot change the line: the unit and name
    // shown there are the ones ordered.
    const CatalogService service = m_service;
    const Origin origin = m_origin;
    std::exception_ptr failure;
    try {
        const std::optional<double> quantity
            = co_await showServiceQuantityDialog(anchor, service.unit, 1, service.name);
        // Tests that a quantity is present, not that it is non-zero. An empty result, or the loss
        // of the adder or its anchor, ends the add without a line and without a notice.
        if (quantity && self && anchor) {
            co_await showAddToOrderFlow(
                anchor, container, QList<AddOrderItemDto> { serviceOrderLine(service, *quantity) });
        }
    } catch (...) {
        // Kept for later instead of shown here, so that success and failure pass through the same
        // busy reset.
        failure = std::current_exception();
    }
    // Cleared first, so that a failing notice leaves the button free.
    if (self) {
        self->m_busy = false;
        Q_EMIT self->busyChanged(false);
    }
    if (failure && host)
        SnackBar::show(host, failureText(failure, origin), *clock);
}

QString ServiceOrderAdder::failureText(const std::exception_ptr &error, Origin origin)
{
    return serviceFailureText(error,
        { origin == Origin::ListCard ? QStringLiteral("Нет доступа к каталогу услуг")
                                     : QStringLiteral("Нет доступа к этой услуге"),
            QStringLiteral("Не удалось добавить в заказ") });
}

AddToOrderSection::AddToOrderSection(
    ProviderContainer &container, const CatalogService &service, QWidget *parent)
    : QWidget(parent)
    , m_service(service)
    , m_adder(new ServiceOrderAdder(container, this, ServiceOrderAdder::Origin::CardScreen))
    , m_note(new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 12, this))
    , m_button(
          iconTextButton(QStringLiteral("Добавить в заказ"), QStringLiteral("add_shopping_cart"),
              QStringLiteral("service-add-to-order"), QStringLiteral("filled"), this))
{
    setObjectName(QStringLiteral("service-add-section"));
    m_adder->setService(service);
    m_note->setObjectName(QStringLiteral("service-add-note"));
    m_note->setWordWrap(true);
    m_note->setText(noteFor(service));
    // The same two conditions as in noteFor(), so colour and text must change together. An active
    // service with price 0 gets the error colour yet keeps an enabled button. Written as !(price >
    // 0), the test also catches NaN, which price <= 0 would miss.
    const bool warning = !service.active || !(service.price > 0);
    m_note->setRole(warning ? &ColorScheme::error : &ColorScheme::onSurfaceVariant);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_note);
    column->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, m_adder, &ServiceOrderAdder::start);
    connect(m_adder, &ServiceOrderAdder::busyChanged, this, [this] { refresh(); });
    refresh();
}

QString AddToOrderSection::noteText() const
{
    return m_note->text();
}

QString AddToOrderSection::noteFor(const CatalogService &service)
{
    // Checked before the price: an inactive service without a price gets the inactive text, since
    // that is what blocks the add.
    if (!service.active) {
        return QStringLiteral(
            "Услуга неактивна — добавить её в заказ нельзя. Включите услугу в редактировании.");
    }
    if (!(service.price > 0)) {
        return QStringLiteral("Цена не указана — позиция уйдёт в заказ с нулевой суммой. Уточните "
                              "стоимость до выставления счёта.");
    }
    QString tariff = QStringLiteral("Тариф: ") + formatMoneyExact(service.price);
    if (!service.unit.isEmpty())
        tariff += QStringLiteral(" за ") + unitLabel(service.unit);
    return tariff;
}

void AddToOrderSection::refresh()
{
    m_button->setEnabled(m_service.active && !m_adder->isBusy());
}

} // namespace lapidor
