/*
 * Reads, writes, prints, compares and hashes orders, their counters and pages of orders through
 * one field list per record type. The public methods are thin: each passes its list to a generic
 * record operation, which visits the fields in turn. Order status takes part through the four
 * overloads at the top, which use wire names in JSON and the enum's own text in logs. A member
 * added to a struct has to be added to its list too, or it is lost in JSON, text and hash.
 */
#include "features/orders/domain/order.h"

#include "core/utils/errors.h"
#include "features/customers/domain/customer_record_fields.h"

#include <QHashFunctions>

namespace lapidor {

// The status as a record field, found by the generic record operations through its type.
size_t fieldHash(OrderStatus status);
QString fieldText(OrderStatus status);
void readField(const Json &object, std::string_view key, FieldPresence, OrderStatus &field);
Json writeField(OrderStatus status);

size_t fieldHash(OrderStatus status)
{
    return ::qHash(int(status));
}

// Text for logs, such as "OrderStatus.quote"; JSON gets the wire name from writeField instead.
QString fieldText(OrderStatus status)
{
    return toString(status);
}

// A status name of the server, or any other text, fails the read.
void readField(const Json &object, std::string_view key, FieldPresence, OrderStatus &field)
{
    // The name is looked up in full before `field` is assigned, so a failed read leaves the field
    // as it was.
    const QString name = jsonString(object, key);
    const std::optional<OrderStatus> status = orderStatusFromString(name);
    if (!status) {
        // The key is passed with its size because a string_view need not end in a zero byte. The
        // two-argument arg() fills both places in one pass, so a "%1" in the received name stays
        // as it is.
        throw FormatException(QStringLiteral("Key \"%1\": unknown order status \"%2\"")
                                  .arg(QString::fromUtf8(key.data(), qsizetype(key.size())), name));
    }
    field = *status;
}

Json writeField(OrderStatus status)
{
    return toJson(orderStatusWireName(status));
}

namespace {

using namespace catalog::detail;

// Mixed into the seed before the fields are hashed, so records of different types start from
// different seeds. The values must differ from one another to have that effect.
constexpr size_t countKindHash = 0x4f72644e;
constexpr size_t orderKindHash = 0x4f726472;
constexpr size_t listKindHash = 0x4f72644c;

// The parameter pack lets one list serve a single record or several in step: for a and b the first
// call becomes visit("items", Defaulted, a.items, b.items). Equality of OrderCount is defaulted in
// the struct and does not use this list.
const auto countFields = [](auto &&visit, auto &...counts) {
    using enum Presence;
    visit("items", Defaulted, counts.items...);
    visit("tasks", Defaulted, counts.tasks...);
    visit("payments", Defaulted, counts.payments...);
};

// Equality and hash both take their fields from here, which keeps equal orders at equal hashes.
// The visiting order is also the order of keys in JSON, so moving a line changes the output.
const auto orderFields = [](auto &&visit, auto &...orders) {
    using enum Presence;
    visit("id", Required, orders.id...);
    visit("orderNumber", Required, orders.orderNumber...);
    visit("customerId", Required, orders.customerId...);
    visit("deceasedId", Defaulted, orders.deceasedId...);
    visit("status", Required, orders.status...);
    visit("progress", Defaulted, orders.progress...);
    visit("totalAmount", Defaulted, orders.totalAmount...);
    visit("costAmount", Defaulted, orders.costAmount...);
    visit("currency", Defaulted, orders.currency...);
    visit("address", Defaulted, orders.address...);
    visit("cemetery", Defaulted, orders.cemetery...);
    visit("desiredDate", Defaulted, orders.desiredDate...);
    visit("completedDate", Defaulted, orders.completedDate...);
    visit("warrantyEnd", Defaulted, orders.warrantyEnd...);
    visit("notes", Defaulted, orders.notes...);
    visit("crmExternalId", Defaulted, orders.crmExternalId...);
    visit("version", Defaulted, orders.version...);
    visit("createdAt", Required, orders.createdAt...);
    visit("updatedAt", Required, orders.updatedAt...);
    visit("customer", Defaulted, orders.customer...);
    visit("deceased", Defaulted, orders.deceased...);
    visit("items", Defaulted, orders.items...);
    // The JSON key differs from the member name here, so a rename of the member must leave the key
    // alone.
    visit("_count", Defaulted, orders.count...);
};

const auto listFields = [](auto &&visit, auto &...responses) {
    using enum Presence;
    visit("orders", Required, responses.orders...);
    // The paging members come from a shared visitor that is given the same records, after the
    // orders themselves.
    forEachPagingField(visit, responses...);
};

} // namespace

OrderCount OrderCount::fromJson(const Json &json)
{
    return recordFromJson<OrderCount>(json, countFields);
}

Json OrderCount::toJson() const
{
    return recordToJson(*this, countFields);
}

QString OrderCount::toString() const
{
    return recordText("OrderCount", *this, countFields);
}

size_t qHash(const OrderCount &count, size_t seed)
{
    return recordHash(count, combineHash(seed, countKindHash), countFields);
}

Order Order::fromJson(const Json &json)
{
    return recordFromJson<Order>(json, orderFields);
}

Json Order::toJson() const
{
    return recordToJson(*this, orderFields);
}

QString Order::toString() const
{
    return recordText("Order", *this, orderFields);
}

bool operator==(const Order &a, const Order &b)
{
    // An order compared with itself is equal without a walk through its fields and nested records.
    return &a == &b || recordsEqual(a, b, orderFields);
}

size_t qHash(const Order &order, size_t seed)
{
    return recordHash(order, combineHash(seed, orderKindHash), orderFields);
}

OrderListResponse OrderListResponse::fromJson(const Json &json)
{
    return recordFromJson<OrderListResponse>(json, listFields);
}

Json OrderListResponse::toJson() const
{
    return recordToJson(*this, listFields);
}

QString OrderListResponse::toString() const
{
    return recordText("OrderListResponse", *this, listFields);
}

bool operator==(const OrderListResponse &a, const OrderListResponse &b)
{
    return &a == &b || recordsEqual(a, b, listFields);
}

size_t qHash(const OrderListResponse &response, size_t seed)
{
    return recordHash(response, combineHash(seed, listKindHash), listFields);
}

} // namespace lapidor
