/*
 * Shows the lines of an order as a column of cards under a title with an add button. setOrder
 * compares the order with the last one shown and, on a difference, replaces all the cards and
 * refreshes the count, the add button and the empty notice. The cards and the section change
 * nothing in the order themselves: a delete click travels as a signal from card to section to its
 * owner, and the add button likewise asks through a signal.
 */
#include "features/orders/presentation/order_detail_lines.h"

#include "core/theme/material_icons.h"
#include "core/utils/unit_labels.h"
#include "core/widgets/card_header.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/orders/domain/engraving_lines.h"
#include "features/orders/domain/order_line_rules.h"
#include "features/orders/presentation/engraving_signs_button.h"
#include "features/orders/presentation/order_detail_header.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

AddItemButtonState addItemButtonState(const Order &order)
{
    // The status is checked before the currency, so an order that fails both gives the locked
    // reason in its tooltip.
    if (!orderIsLineEditable(order.status))
        return { false, orderLinesLockedReason(order) };
    if (!orderAcceptsCatalogLines(order))
        return { false, orderForeignCurrencyReason(order) };
    return { true, u"Добавить позицию из каталога"_s };
}

QString orderLineSubtitle(const OrderItem &item)
{
    QString text = item.code + u" • "_s + displayQuantity(item.qty) + u' ' + unitLabel(item.uom);
    // Engraving lines get a second row even without signs, so the engraver's part is stated as
    // absent and not just left out.
    if (isEngravingItem(item)) {
        const std::optional<EngravingSigns> signs = signsOfItem(item);
        text += signs ? u"\nГравёру: "_s + engravingSignsLabel(*signs)
                      : u"\nГравёру: признаков нет"_s;
    }
    return text;
}

OrderLineCard::OrderLineCard(
    ProviderContainer &container, const Order &order, const OrderItem &item, QWidget *parent)
    : Card(parent)
    , m_delete(new QPushButton(this))
{
    setObjectName(u"order-line-"_s + item.id);
    auto *title = new ThemedLabel(item.name, &ColorScheme::onSurface, 16, this, QFont::Medium);
    title->setObjectName(u"order-line-title"_s);
    title->setWordWrap(true);
    auto *subtitle
        = new ThemedLabel(orderLineSubtitle(item), &ColorScheme::onSurfaceVariant, 14, this);
    subtitle->setObjectName(u"order-line-subtitle"_s);
    subtitle->setWordWrap(true);
    // The line's total is shown in the order's currency.
    auto *total = new ThemedLabel(orderDetailTotalText(item.totalPrice, order.currency),
        &ColorScheme::onSurface, 14, this, QFont::DemiBold);
    total->setObjectName(u"order-line-total"_s);

    // Deleting depends on the status alone. An order in a foreign currency refuses new catalogue
    // lines but still lets its lines be deleted while the status allows it.
    const bool editable = orderIsLineEditable(order.status);
    const QString deleteTip = editable ? u"Удалить позицию"_s : orderLinesLockedReason(order);
    m_delete->setObjectName(u"order-line-delete"_s);
    m_delete->setIcon(materialIcon(u"delete"_s, 24));
    m_delete->setIconSize(QSize(24, 24));
    m_delete->setProperty("variant", u"icon"_s);
    // Set once and never updated: a changed order gets new cards, so no restyling is needed here.
    m_delete->setProperty("destructive", editable);
    m_delete->setFixedSize(40, 40);
    m_delete->setEnabled(editable);
    m_delete->setToolTip(deleteTip);
    m_delete->setAccessibleName(u"Удалить позицию"_s);
    // A disabled button gives the lock reason here and in the tooltip, while its accessible name
    // stays the same.
    m_delete->setAccessibleDescription(deleteTip);
    // item is captured by value because the reference points into the caller's order, which need
    // not live as long as the card.
    connect(m_delete, &QPushButton::clicked, this, [this, item] { Q_EMIT deleteRequested(item); });

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    auto *trailing = new QHBoxLayout;
    trailing->setSpacing(4);
    trailing->addWidget(total);
    if (isEngravingItem(item))
        trailing->addWidget(new EngravingSignsButton(container, order, item, this));
    trailing->addWidget(m_delete);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(12);
    row->addLayout(texts, 1);
    row->addLayout(trailing);
}

OrderLinesSection::OrderLinesSection(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_title(new CardHeader(QString(), this))
    , m_add(iconTextButton(u"Добавить позицию"_s, u"add"_s, u"order-add-item"_s, u"filled"_s, this))
    , m_cards(new QVBoxLayout)
{
    setObjectName(u"order-lines"_s);
    m_title->titleLabel()->setObjectName(u"order-lines-title"_s);
    m_title->addTrailing(m_add);
    connect(m_add, &QPushButton::clicked, this, &OrderLinesSection::addRequested);

    auto *empty = new Card(this);
    empty->setObjectName(u"order-lines-empty"_s);
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setContentsMargins(16, 24, 16, 24);
    auto *emptyText = new ThemedLabel(u"Нет позиций"_s, &ColorScheme::onSurfaceVariant, 14, empty);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyText);
    // Its visibility is decided in setOrder, which has to be called once before the section shows
    // a true state.
    m_empty = empty;

    m_cards->setSpacing(8);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_title);
    column->addWidget(m_empty);
    column->addLayout(m_cards);
}

void OrderLinesSection::setOrder(const Order &order)
{
    // m_shown is empty at first, so the first call draws even an order equal to a default one.
    // Later an equal order keeps the present cards, and with them their focus and hover.
    if (m_shown && *m_shown == order)
        return;
    m_shown = order;
    m_title->setTitle(u"Позиции заказа (%1)"_s.arg(order.items.size()));
    const AddItemButtonState state = addItemButtonState(order);
    m_add->setEnabled(state.enabled);
    m_add->setToolTip(state.tooltip);
    m_add->setAccessibleDescription(state.tooltip);

    // The cards hold the order they were made for (the signs button works on it): made anew.
    for (OrderLineCard *card : lineCards()) {
        // Leaving the layout at once keeps old cards out of lineCards(), which finds cards through
        // the layout. The loop runs over a separate list, so removing here does not disturb it.
        m_cards->removeWidget(card);
        // The card stays a child of the section until the event loop deletes it, so it is hidden
        // to keep it from being painted over the new ones.
        card->hide();
        // Deleted later because this call may come from a handler of the card's own delete click,
        // with its button still emitting.
        card->deleteLater();
    }
    for (const OrderItem &item : order.items) {
        auto *card = new OrderLineCard(m_container, order, item, this);
        connect(card, &OrderLineCard::deleteRequested, this, &OrderLinesSection::deleteRequested);
        // Appended in the order of order.items, which is therefore also the order lineCards()
        // returns.
        m_cards->addWidget(card);
    }
    m_empty->setVisible(order.items.isEmpty());
}

QList<OrderLineCard *> OrderLinesSection::lineCards() const
{
    QList<OrderLineCard *> cards;
    for (int i = 0; i < m_cards->count(); ++i) {
        // Layout items without a widget give null here, which qobject_cast passes on as null, so
        // they are skipped.
        if (auto *card = qobject_cast<OrderLineCard *>(m_cards->itemAt(i)->widget()))
            cards.append(card);
    }
    return cards;
}

} // namespace lapidor
