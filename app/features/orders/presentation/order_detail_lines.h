#pragma once

#include "core/widgets/card.h"
#include "features/orders/domain/order.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QPushButton;
class QVBoxLayout;

namespace lapidor {

class ProviderContainer;
class CardHeader;

// Whether lines can be added to the order now, and the tooltip that says why (not).
struct AddItemButtonState
{
    bool enabled = false;
    QString tooltip;
};
AddItemButtonState addItemButtonState(const Order &order);

// The text under a line's name: code, quantity and unit, then what the engraver works from.
QString orderLineSubtitle(const OrderItem &item);

// One line of the order: name, subtitle, total, the engraving signs button on engraving lines
// and the delete button, enabled only while the order's lines may change.
//
// Object names: "order-line-<id>", "order-line-title", "order-line-subtitle", "order-line-total",
// "order-line-delete".
class OrderLineCard : public Card
{
    Q_OBJECT

public:
    OrderLineCard(ProviderContainer &container, const Order &order, const OrderItem &item,
        QWidget *parent = nullptr);

    QPushButton *deleteButton() const { return m_delete; }

Q_SIGNALS:
    void deleteRequested(const OrderItem &item);

private:
    QPushButton *m_delete;
};

// "Позиции заказа (n)" with the add button, then one card per line or "Нет позиций".
//
// Object names: "order-lines", "order-lines-title", "order-add-item", "order-lines-empty".
class OrderLinesSection : public QWidget
{
    Q_OBJECT

public:
    explicit OrderLinesSection(ProviderContainer &container, QWidget *parent = nullptr);

    // Redraws the lines when anything of the order changed.
    void setOrder(const Order &order);
    QPushButton *addButton() const { return m_add; }
    QList<OrderLineCard *> lineCards() const;

Q_SIGNALS:
    void addRequested();
    void deleteRequested(const OrderItem &item);

private:
    ProviderContainer &m_container;
    std::optional<Order> m_shown;
    CardHeader *m_title;
    QPushButton *m_add;
    QVBoxLayout *m_cards;
    QWidget *m_empty;
};

} // namespace lapidor
