/*
 * Turns the codes and ids of a payment into what a screen shows: an icon name, a colour, a status
 * chip and a name for its order. Codes are matched exactly, letter case included, and an unknown
 * one falls to a neutral default. The chip takes its colour from the status function, so the two
 * agree.
 */
#include "features/orders/presentation/payment_labels.h"

#include "core/theme/kit_colors.h"
#include "core/widgets/pill.h"
#include "l10n/s.h"

#include <cmath>

namespace lapidor {

QString paymentMethodIconName(const QString &method)
{
    if (method == u"CASH")
        return QStringLiteral("money");
    if (method == u"BANK_TRANSFER")
        return QStringLiteral("account_balance");
    if (method == u"CARD")
        return QStringLiteral("credit_card");
    if (method == u"ONLINE")
        return QStringLiteral("public");
    if (method == u"INSTALLMENT")
        return QStringLiteral("event");
    return QStringLiteral("payment");
}

QColor paymentStatusColor(const QString &status)
{
    if (status == u"COMPLETED")
        return kit::positiveColor();
    if (status == u"PENDING")
        return kit::pendingColor();
    if (status == u"FAILED")
        return kit::negativeColor();
    if (status == u"REFUNDED")
        return kit::refundColor();
    return kit::colors().onSurfaceVariant;
}

Pill *paymentStatusPill(const QString &status, const S &s, QWidget *parent)
{
    // The closure keeps the status, not a colour, so each call looks the colour up for the theme
    // of that moment.
    auto *badge = new Pill([status] {
        const QColor color = paymentStatusColor(status);
        return Pill::Colors { kit::withAlpha(color, 0.15), color };
    }, parent);
    badge->setText(s.paymentStatusLabel(status));
    badge->setFontPixelSize(12);
    badge->setRadius(8);
    badge->setPadding(8, 2);
    return badge;
}

QString paymentOrderLabel(const QString &orderNumber, const QString &orderId)
{
    const QString number = orderNumber.trimmed();
    if (!number.isEmpty())
        return number;
    // A number of spaces only and the id "a1b2c3d4e5" give "a1b2c3d4"; an id of 8 characters or
    // fewer stays whole.
    return orderId.size() > 8 ? orderId.left(8) : orderId;
}

} // namespace lapidor
