#pragma once

#include "core/widgets/pressable_card.h"
#include "features/orders/domain/order_status.h"

#include <QColor>
#include <QString>

namespace lapidor {

class AppRouter;
struct Order;

// The short status names of the order list's chips and cards ("КП", "Производство" …).
QString orderStatusShortLabel(OrderStatus status);
// The card chip's colour of a status; white text reads on each of them.
QColor orderStatusColor(OrderStatus status);

// One order of the list: number and status, customer, cemetery, amount and creation date.
// A click, Enter or Space opens the order.
//
// Object names: "order-card-<id>" (the card), "order-card-number", "order-card-status",
// "order-card-customer", "order-card-cemetery", "order-card-amount", "order-card-date".
class OrderCard : public PressableCard
{
    Q_OBJECT

public:
    OrderCard(const Order &order, AppRouter &router, QWidget *parent = nullptr);

    QString orderId() const { return m_id; }

private:
    void open();

    AppRouter &m_router;
    QString m_id;
};

} // namespace lapidor
