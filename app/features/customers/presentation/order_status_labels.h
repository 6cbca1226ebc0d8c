#pragma once

#include <QString>

namespace lapidor {

// The Russian label of an order status by its wire code ("NEW" → "Новый"); a code this
// program does not know is shown as it came.
QString orderStatusLabel(const QString &wireCode);

} // namespace lapidor
