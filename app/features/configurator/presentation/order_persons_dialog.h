#pragma once

#include "features/configurator/domain/order_persons.h"

#include <QList>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace lapidor {

class ProviderContainer;

// "Усопшие из заказа": an open order is chosen, then up to four of its customer's deceased are
// ticked. The ticked persons in their order on the stela (left to right), or none when the
// dialog was cancelled or dismissed.
QCoro::Task<std::optional<QList<PersonPrefill>>> pickOrderPersons(
    QWidget *anchor, ProviderContainer &container);

} // namespace lapidor
