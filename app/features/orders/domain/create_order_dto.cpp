/*
 * Derives the JSON form, text, equality and hash of a new order from one table of its fields,
 * which each function passes to a shared record helper.
 */
#include "features/orders/domain/create_order_dto.h"

#include "features/customers/domain/customer_record_fields.h"

namespace lapidor {

namespace {

using namespace catalog::detail;

// Mixed into the seed so that the hash also depends on the kind of record.
constexpr size_t payloadKindHash = 0x4f726443;

// Takes one or more payloads and hands the visitor the same field of each, which lets one table
// serve both conversion and comparison. A field without a row here would be left out everywhere.
const auto payloadFields = [](auto &&visit, auto &...payloads) {
    using enum Presence;
    visit("id", Defaulted, payloads.id...);
    visit("customerId", Required, payloads.customerId...);
    visit("deceasedId", Defaulted, payloads.deceasedId...);
    visit("address", Defaulted, payloads.address...);
    visit("cemetery", Defaulted, payloads.cemetery...);
    visit("desiredDate", Defaulted, payloads.desiredDate...);
    visit("currency", Defaulted, payloads.currency...);
    visit("notes", Defaulted, payloads.notes...);
};

} // namespace

CreateOrderDto CreateOrderDto::fromJson(const Json &json)
{
    return recordFromJson<CreateOrderDto>(json, payloadFields);
}

Json CreateOrderDto::toJson() const
{
    return recordToJson(*this, payloadFields);
}

QString CreateOrderDto::toString() const
{
    return recordText("CreateOrderDto", *this, payloadFields);
}

bool operator==(const CreateOrderDto &a, const CreateOrderDto &b)
{
    return &a == &b || recordsEqual(a, b, payloadFields);
}

size_t qHash(const CreateOrderDto &payload, size_t seed)
{
    return recordHash(payload, combineHash(seed, payloadKindHash), payloadFields);
}

} // namespace lapidor
