#pragma once

#include <QString>

namespace lapidor {

class S;

// The texts of an order's payments card and its add-payment dialog in the language of S.
struct OrderPaymentsTexts
{
    explicit OrderPaymentsTexts(const S &s);

    QString title;
    QString refresh;
    QString add;
    QString offlineBlocked;
    QString errorPrefix;
    QString empty;
    QString totalPaid;
    QString truncated;
    QString remaining;
    QString prepayment;
    QString paidInFull;
    QString paidOn;
    QString voidPayment;
    QString voidTitle;
    QString cancel;
    QString voided;
    QString voidFailed;

    QString noTotal;
    QString dialogTitle;
    QString amountLabel;
    QString enterNumber;
    QString amountPositive;
    QString methodLabel;
    QString save;
    QString invalidAmount;
    QString exceedsTitle;

    // The void confirmation about the payment "<amount> <currency>".
    QString voidText(const QString &payment) const;
    // The confirmation when a payment takes the paid sum above the order's total.
    QString exceedsText(const QString &summary, const QString &orderTotal) const;

private:
    const S &m_s;
};

} // namespace lapidor
