#pragma once

#include "features/orders/domain/add_order_item_dto.h"
#include "features/orders/domain/order.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

namespace lapidor {

class ProviderContainer;

// The order detail's writes. Each captures the screen's window for its notices and the
// container before it waits, carries started work to its end after the screen is gone, and
// shows its notice only while the screen is still there.

// How a chosen line is named in the notices: its name, else its code, else its catalogue id,
// trimmed; the catalogue id when that leaves nothing.
QString chosenLineName(const AddOrderItemDto &line);

// The add-item sheet over the screen, then its lines added to the order.
QCoro::Task<void> addOrderLinesFromSheet(
    QPointer<QWidget> screen, ProviderContainer &container, Order order);

// Adds the lines one at a time; after the currency gate refused one the rest are not sent.
// One notice says what went in.
QCoro::Task<void> addChosenOrderLines(QPointer<QWidget> screen, ProviderContainer &container,
    Order order, QList<AddOrderItemDto> lines);

// Asks "Удалить позицию?" and deletes the line.
QCoro::Task<void> confirmDeleteOrderLine(
    QPointer<QWidget> screen, ProviderContainer &container, Order order, OrderItem item);

// "Из выезда": the visit estimate for the order, then how many lines it added.
QCoro::Task<void> addOrderLinesFromVisit(
    QPointer<QWidget> screen, ProviderContainer &container, QString orderId);

} // namespace lapidor
