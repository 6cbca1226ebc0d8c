/*
 * Gives customers and their order counters a JSON form, a text form and a hash through the
 * catalogue's generic record operations. A list names each field once with its key and whether it
 * must be present, and the operations walk that list instead of naming members themselves.
 * Customers have two such lists, built from one template, because a single key differs between
 * JSON and text.
 */
#include "features/customers/domain/customer.h"

#include "features/customers/domain/customer_record_fields.h"

namespace lapidor {

namespace {

using namespace catalog::detail;
using namespace customers::detail;

// Set a record's hash apart from that of another kind with the same field values.
constexpr size_t customerKindHash = 0x43757374;
constexpr size_t countKindHash = 0x436e7443;

const auto countFields
    = [](auto &&visit, auto &...counts) { visit("orders", Presence::Defaulted, counts.orders...); };

// The counter is "_count" in JSON and "count" in the text form.
template <typename Visit, typename... Customers>
void forEachCustomerField(Visit &&visit, const char *countName, Customers &...customers)
{
    // The pack hands over the same member of each record passed in, so one list can serve a single
    // customer or a pair being compared.
    visit("id", Presence::Required, customers.id...);
    // Adds 15 fields, which with the five named here make the 20 keys of the JSON form.
    forEachSharedCustomerField(visit, customers...);
    visit("deceased", Presence::Defaulted, customers.deceased...);
    visit("createdAt", Presence::Required, customers.createdAt...);
    visit("updatedAt", Presence::Required, customers.updatedAt...);
    visit(countName, Presence::Defaulted, customers.count...);
}

const auto customerFields
    = [](auto &&visit, auto &...customers) { forEachCustomerField(visit, "_count", customers...); };
// For toString only; reading or writing JSON with this list would use the wrong key for the
// counter.
const auto customerTextFields
    = [](auto &&visit, auto &...customers) { forEachCustomerField(visit, "count", customers...); };

} // namespace

CustomerCount CustomerCount::fromJson(const Json &json)
{
    return recordFromJson<CustomerCount>(json, countFields);
}

Json CustomerCount::toJson() const
{
    return recordToJson(*this, countFields);
}

QString CustomerCount::toString() const
{
    return recordText("CustomerCount", *this, countFields);
}

size_t qHash(const CustomerCount &count, size_t seed)
{
    return recordHash(count, combineHash(seed, countKindHash), countFields);
}

Customer Customer::fromJson(const Json &json)
{
    return recordFromJson<Customer>(json, customerFields);
}

Json Customer::toJson() const
{
    return recordToJson(*this, customerFields);
}

QString Customer::toString() const
{
    return recordText("Customer", *this, customerTextFields);
}

bool operator==(const Customer &a, const Customer &b)
{
    return &a == &b || recordsEqual(a, b, customerFields);
}

size_t qHash(const Customer &customer, size_t seed)
{
    return recordHash(customer, combineHash(seed, customerKindHash), customerFields);
}

} // namespace lapidor
