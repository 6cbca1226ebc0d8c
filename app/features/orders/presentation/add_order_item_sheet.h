#pragma once

#include <QList>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace lapidor {

class ProviderContainer;
struct AddOrderItemDto;

// The sheet of catalogue items and supplier products to add to an order, over host; the
// chosen lines, or none when it was dismissed.
QCoro::Task<std::optional<QList<AddOrderItemDto>>> showAddOrderItemSheet(
    QWidget *host, ProviderContainer &container);

} // namespace lapidor
