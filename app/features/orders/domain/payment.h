#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace lapidor {

// A payment attached to one order, made and voided on the server only. The cache ("payment"
// entities) holds its JSON form, compact.
struct Payment
{
    QString id;
    QString orderId;
    std::optional<QString> orderNumber; // for display
    double amount = 0.0; // in the payment's currency
    // "CASH", "BANK_TRANSFER", "CARD", "ONLINE", "INSTALLMENT"; others kept as sent.
    QString method;
    // "COMPLETED", "PENDING", "FAILED", "REFUNDED"; others kept as sent.
    QString status;
    QString currency = QStringLiteral("BYN");
    std::optional<QString> reference;
    std::optional<DateTime> paidAt;
    bool deleted = false; // deleted on the server
    DateTime createdAt;
    DateTime updatedAt;

    // amount is any JSON number; a missing or null currency is "BYN", deleted false. TypeError
    // on a missing required key or a mistyped one, FormatException on a date-time that is not
    // ISO-8601.
    static Payment fromJson(const Json &json);
    // All twelve keys in field order, none as null.
    Json toJson() const;
    // "Payment(id: p1, orderId: o1, ...)"
    QString toString() const;

    friend bool operator==(const Payment &a, const Payment &b);
};

size_t qHash(const Payment &payment, size_t seed = 0);

// One page of payments, built by the payments list (never read from JSON).
struct PaymentListResponse
{
    QList<Payment> items;
    qint64 page = 1;
    qint64 pageSize = 0;
    qint64 total = 0;
    qint64 pages = 0;

    Json toJson() const;
    // "PaymentListResponse(items: [...], page: 1, ...)"
    QString toString() const;

    friend bool operator==(const PaymentListResponse &a, const PaymentListResponse &b);
};

// A currency code trimmed and upper-cased; empty or blank gives "BYN". Every payment total and
// every check that an order is in BYN goes through it.
QString normalizePaymentCurrency(QStringView currency);

// An amount as the server sends it: a JSON number as it is; a text holding a decimal number
// (blanks around it allowed; no "nan", "inf" or hex) as that number; anything else 0.
double paymentAmountFromJson(const Json &value);

// A server payment object made readable as a Payment: a copy with "amount" made a number by the
// rule above and, when the payment lacks its own "orderNumber", the one of its nested "order"
// object. TypeError when the value is not an object.
Json normalizeServerPayment(const Json &serverPayment);

} // namespace lapidor
