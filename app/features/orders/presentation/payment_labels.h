#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace lapidor {

class Pill;
class S;

// The Material icon of a payment method; a generic payment icon for an unknown one.
QString paymentMethodIconName(const QString &method);
// The colour of a payment status for the theme in effect now: paid green, pending orange,
// failed red, refunded purple, anything else grey.
QColor paymentStatusColor(const QString &status);

// The status chip of a payment: its label in the status colour over a faint fill of it.
Pill *paymentStatusPill(const QString &status, const S &s, QWidget *parent);

// What a payment names its order by: the trimmed number, else the id cut to 8 characters.
QString paymentOrderLabel(const QString &orderNumber, const QString &orderId);

} // namespace lapidor
