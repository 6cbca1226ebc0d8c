/*
 * Converts payments and payment pages to JSON, text, equality and hashes by walking one field
 * table per type, so these operations share the same keys in the same order. A raw server payment
 * goes through normalizeServerPayment first, which gives it the numeric amount and the order
 * number that Payment::fromJson can then read.
 */
#include "features/orders/domain/payment.h"

#include "features/customers/domain/customer_record_fields.h"

namespace lapidor {

namespace {

using namespace catalog::detail;

constexpr size_t paymentKindHash = 0x5061796d;

// The pack expands to one argument per record passed in, so the same table serves a single record
// and a pair being compared. A field left out here would drop out of JSON, text, equality and hash
// together.
const auto paymentFields = [](auto &&visit, auto &...payments) {
    using enum Presence;
    visit("id", Required, payments.id...);
    visit("orderId", Required, payments.orderId...);
    visit("orderNumber", Defaulted, payments.orderNumber...);
    visit("amount", Required, payments.amount...);
    visit("method", Required, payments.method...);
    visit("status", Required, payments.status...);
    visit("currency", Defaulted, payments.currency...);
    visit("reference", Defaulted, payments.reference...);
    visit("paidAt", Defaulted, payments.paidAt...);
    visit("deleted", Defaulted, payments.deleted...);
    visit("createdAt", Required, payments.createdAt...);
    visit("updatedAt", Required, payments.updatedAt...);
};

const auto paymentListFields = [](auto &&visit, auto &...responses) {
    using enum Presence;
    visit("items", Required, responses.items...);
    forEachPagingField(visit, responses...);
};

} // namespace

Payment Payment::fromJson(const Json &json)
{
    return recordFromJson<Payment>(json, paymentFields);
}

Json Payment::toJson() const
{
    return recordToJson(*this, paymentFields);
}

QString Payment::toString() const
{
    return recordText("Payment", *this, paymentFields);
}

bool operator==(const Payment &a, const Payment &b)
{
    return &a == &b || recordsEqual(a, b, paymentFields);
}

size_t qHash(const Payment &payment, size_t seed)
{
    // The kind constant is mixed into the seed before the fields, so the hash depends on the
    // record's kind as well as its values.
    return recordHash(payment, combineHash(seed, paymentKindHash), paymentFields);
}

Json PaymentListResponse::toJson() const
{
    return recordToJson(*this, paymentListFields);
}

QString PaymentListResponse::toString() const
{
    return recordText("PaymentListResponse", *this, paymentListFields);
}

bool operator==(const PaymentListResponse &a, const PaymentListResponse &b)
{
    return &a == &b || recordsEqual(a, b, paymentListFields);
}

QString normalizePaymentCurrency(QStringView currency)
{
    // " usd " becomes "USD"; a text of blanks trims to nothing and falls to the default.
    const QString code = currency.trimmed().toString().toUpper();
    return code.isEmpty() ? QStringLiteral("BYN") : code;
}

double paymentAmountFromJson(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return parseFiniteDecimal(asString(value).trimmed()).value_or(0.0);
    return 0.0;
}

Json normalizeServerPayment(const Json &serverPayment)
{
    // Called only for its check, so that a value of another type throws before the lookups below.
    asObject(serverPayment);
    Json orderNumber = serverPayment.value("orderNumber", Json());
    // A missing key and an explicit null are treated alike: {"order": {"orderNumber": "A-7"}}
    // gives "A-7", while a number on the payment itself wins.
    if (orderNumber.is_null()) {
        const auto order = serverPayment.find("order");
        if (order != serverPayment.end() && order->is_object())
            orderNumber = order->value("orderNumber", Json());
    }
    Json payment = serverPayment;
    const auto amount = serverPayment.find("amount");
    // A missing amount is written as 0, so the key that fromJson requires is present.
    payment["amount"] = paymentAmountFromJson(amount == serverPayment.end() ? Json() : *amount);
    if (!orderNumber.is_null())
        payment["orderNumber"] = std::move(orderNumber);
    return payment;
}

} // namespace lapidor
