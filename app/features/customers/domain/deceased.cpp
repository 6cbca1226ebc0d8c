/*
 * Reads, writes, prints, compares and hashes a deceased person through the catalogue's generic
 * record operations, all driven by one field list. That list wraps the fields shared with the
 * creation payload in the id and the two timestamps that only a stored record has.
 */
#include "features/customers/domain/deceased.h"

#include "features/customers/domain/customer_record_fields.h"

namespace lapidor {

namespace {

using namespace catalog::detail;
using namespace customers::detail;

// Sets a person's hash apart from that of a payload with the same field values.
constexpr size_t deceasedKindHash = 0x44656365;

const auto deceasedFields = [](auto &&visit, auto &...records) {
    visit("id", Presence::Required, records.id...);
    // These 12 sit between the id and the timestamps, making 15 keys in declared order.
    forEachSharedDeceasedField(visit, records...);
    visit("createdAt", Presence::Required, records.createdAt...);
    visit("updatedAt", Presence::Required, records.updatedAt...);
};

} // namespace

Deceased Deceased::fromJson(const Json &json)
{
    return recordFromJson<Deceased>(json, deceasedFields);
}

Json Deceased::toJson() const
{
    return recordToJson(*this, deceasedFields);
}

QString Deceased::toString() const
{
    return recordText("Deceased", *this, deceasedFields);
}

bool operator==(const Deceased &a, const Deceased &b)
{
    // The same object is equal to itself without a walk over the fields.
    return &a == &b || recordsEqual(a, b, deceasedFields);
}

size_t qHash(const Deceased &deceased, size_t seed)
{
    return recordHash(deceased, combineHash(seed, deceasedKindHash), deceasedFields);
}

} // namespace lapidor
