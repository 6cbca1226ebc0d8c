#pragma once

#include "core/state/async_value.h"
#include "features/orders/domain/order.h"

#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;

namespace lapidor {

class BottomSheet;
class ProviderContainer;
class ThemedLabel;

// The answer of the add-to-order sheet: a new order, or one of the open orders.
struct AddToOrderChoice
{
    bool isNewOrder = false;
    std::optional<Order> order;
};

// The body of the add-to-order sheet: how many lines are offered, the new-order button and the
// open orders. Orders in another currency are shown but cannot be chosen.
class AddToOrderSheet : public QWidget
{
    Q_OBJECT

public:
    AddToOrderSheet(ProviderContainer &container, int lineCount, QWidget *parent = nullptr);

    int lineCount() const { return m_lineCount; }

    // Opens the sheet over the anchor's window; a choice closes it.
    static BottomSheet *open(QWidget *anchor, ProviderContainer &container, int lineCount);
    // Opens the sheet over the anchor's window and waits for the choice; none when it was
    // dismissed (Escape, the scrim, a drag down) or the window went away.
    static QCoro::Task<std::optional<AddToOrderChoice>> choose(
        QWidget *anchor, ProviderContainer &container, int lineCount);

Q_SIGNALS:
    void chosen(const lapidor::AddToOrderChoice &choice);

private:
    void showOrders(const AsyncValue<QList<Order>> &orders);
    QWidget *orderCard(const Order &order);
    void clearList();

    int m_lineCount;
    QVBoxLayout *m_list;
};

} // namespace lapidor
