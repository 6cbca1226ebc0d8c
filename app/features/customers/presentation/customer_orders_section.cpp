/*
 * Shows one customer's orders as a list of cards under a header with a create button. The
 * constructor observes customerOrdersProvider for its customer id; the provider gets the page
 * through fetchOrders() from the registered feature entry. Each value then goes to show(), which
 * empties m_body and fills it again with cards, an empty message, an error or a progress widget.
 * The header sits outside m_body and so stays through these changes. Cards and the create button
 * do nothing but push a path on the router.
 */
#include "features/customers/presentation/customer_orders_section.h"
#include "core/utils/money_text.h"

#include "core/network/path_encoding.h"
#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "core/theme/app_theme.h"
#include "core/theme/kit_colors.h"
#include "core/utils/errors.h"
#include "core/widgets/pressable_card.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "features/customers/presentation/customer_detail_parts.h"
#include "features/customers/presentation/order_status_labels.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// All parameters are taken by value, so they live in the coroutine frame until the answer comes;
// the shared pointer keeps the entries, and with them the callback, alive over the suspension. The
// container is a plain pointer and must outlive the fetch.
QCoro::Task<CustomerOrdersPage> fetchOrders(
    std::shared_ptr<const FeatureEntries> entries, ProviderContainer *container, QString customerId)
{
    // Thrown inside a coroutine, so the error is kept in the task and comes out where the task is
    // awaited, not at the call.
    if (!entries || !entries->customerOrders)
        throw StateError(QStringLiteral("Заказы недоступны"));
    co_return co_await entries->customerOrders(*container, std::move(customerId));
}

// The order's status: a compact outlined label that does not take focus.
class StatusChip : public QWidget
{
public:
    StatusChip(const QString &text, QWidget *parent)
        : QWidget(parent)
        , m_text(text)
    {
        setObjectName(QStringLiteral("order-status"));
        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(QFont::Medium);
        setFont(f);
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QString text() const { return m_text; }

    // The text's width plus 10 px on either side, in the font set by the constructor: a text 60 px
    // wide gives 84 by 24. The fixed size policy makes layouts keep to this, and m_text never
    // changes, so the hint need not be announced again.
    QSize sizeHint() const override { return { fontMetrics().horizontalAdvance(m_text) + 20, 24 }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const ColorScheme &c = kit::colors();
        painter.setPen(QPen(c.outline, 1));
        painter.setBrush(c.secondaryContainer);
        // A 1 px pen is centred on its path, so the half-pixel inset puts the outline on whole
        // pixels and inside the widget. A chip of 84 by 24 is drawn from 0.5, 0.5 to 83.5, 23.5.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.setPen(c.onSecondaryContainer);
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

} // namespace

// One provider per customer id. The entries are taken with watch, not read, so the fetch depends
// on what is registered there.
const ProviderFamily<FutureProvider<CustomerOrdersPage>, QString> customerOrdersProvider
    = FutureProvider<CustomerOrdersPage>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &customerId) {
            return fetchOrders(ref.watch(featureEntriesProvider), &ref.container(), customerId);
        },
        "customerOrdersProvider");

// With 100 received of 250 the note is made; with 5 of 5 it is empty. A total below the received
// count also gives an empty text, so a note never claims fewer orders than are listed.
QString ordersShownNote(int received, int total)
{
    if (total <= received)
        return {};
    return QStringLiteral("Показаны первые %1 из %2 заказов").arg(received).arg(total);
}

// A missing amount and an amount of zero differ: only the missing one gives an empty text, which
// makes orderCard() leave the label out.
QString orderAmountText(const CustomerOrderSummary &order)
{
    if (!order.totalAmount)
        return {};
    return formatMoneyExact(*order.totalAmount, order.currency);
}

CustomerOrdersSection::CustomerOrdersSection(
    ProviderContainer &container, AppRouter &router, QString customerId, QWidget *parent)
    : QWidget(parent)
    , m_router(router)
    , m_customerId(std::move(customerId))
    , m_body(new QVBoxLayout)
{
    setObjectName(QStringLiteral("customer-orders"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *create = customerparts::addButton(
        QStringLiteral("Создать заказ"), QStringLiteral("orders-create"), this);
    // The id becomes a query value here, so it is percent-encoded: "a&b" goes in as "a%26b" and
    // cannot start a second parameter.
    connect(create, &QPushButton::clicked, this, [this] {
        m_router.push(QStringLiteral("/orders/create?customerId=")
            + QString::fromUtf8(QUrl::toPercentEncoding(m_customerId)));
    });
    column->addWidget(customerparts::headerRow(
        customerparts::sectionTitle(QStringLiteral("Заказы"), this), create, this));
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(8);
    column->addLayout(m_body);

    // Comes last, so that m_body already belongs to the layout whenever show() runs.
    observe(this, container, customerOrdersProvider(m_customerId),
        [this](const AsyncValue<CustomerOrdersPage> &orders) { show(orders); });
}

void CustomerOrdersSection::show(const AsyncValue<CustomerOrdersPage> &orders)
{
    // Each state is built from nothing, so cards, notes or errors of the state before cannot
    // remain beside the new content.
    customerparts::clear(m_body);
    orders.when(
        [this](const CustomerOrdersPage &page) {
            if (page.orders.isEmpty()) {
                m_body->addWidget(customerparts::messageCard(
                    QStringLiteral("Нет заказов"), QStringLiteral("orders-empty"), true, this));
                // Leaves before the note: an empty page shows the message alone, whatever its
                // total says.
                return;
            }
            for (const CustomerOrderSummary &order : page.orders)
                m_body->addWidget(orderCard(order));
            const QString note = ordersShownNote(int(page.orders.size()), page.total);
            if (!note.isEmpty())
                m_body->addWidget(customerparts::note(note, QStringLiteral("orders-note"), this));
        },
        [this](const std::exception_ptr &error) {
            m_body->addWidget(customerparts::messageCard(
                QStringLiteral("Ошибка загрузки заказов: ") + userErrorText(error),
                QStringLiteral("orders-error"), false, this));
        },
        [this] { m_body->addWidget(customerparts::progress(this)); });
}

// The labels, chip and icon have the card as parent and so go when it goes. The text column takes
// all spare width, which keeps the chip and the chevron at the right edge.
QWidget *CustomerOrdersSection::orderCard(const CustomerOrderSummary &order)
{
    auto *card = new PressableCard(this);
    card->setObjectName(QStringLiteral("order-card-") + order.id);
    card->setAccessibleName(order.orderNumber);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto *number
        = new ThemedLabel(order.orderNumber, &ColorScheme::onSurface, 15, card, QFont::Bold);
    number->setObjectName(QStringLiteral("order-number"));
    texts->addWidget(number);
    const QString amount = orderAmountText(order);
    if (!amount.isEmpty()) {
        auto *amountLabel = new ThemedLabel(amount, &ColorScheme::onSurfaceVariant, 13, card);
        amountLabel->setObjectName(QStringLiteral("order-amount"));
        texts->addWidget(amountLabel);
    }
    row->addLayout(texts, 1);
    row->addWidget(new StatusChip(orderStatusLabel(order.status), card), 0, Qt::AlignVCenter);
    row->addWidget(new MutedIcon(QStringLiteral("chevron_right"), 24, card), 0, Qt::AlignVCenter);
    // The order is a reference into the page being shown, which may be gone by the time the card
    // is pressed, so the handler keeps its own copy of the id.
    const QString id = order.id;
    connect(card, &PressableCard::activated, this,
        [this, id] { m_router.push(QStringLiteral("/orders/") + encodePathSegment(id)); });
    return card;
}

} // namespace lapidor
