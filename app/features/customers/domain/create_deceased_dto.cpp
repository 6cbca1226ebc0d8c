/*
 * Reads, writes, prints, compares and hashes the payload by passing one field list to the
 * catalogue's generic record operations, so all five agree on which fields count and in what
 * order.
 */
#include "features/customers/domain/create_deceased_dto.h"

#include "features/customers/domain/customer_record_fields.h"

namespace lapidor {

namespace {

using namespace catalog::detail;
using namespace customers::detail;

// Mixed into the seed, so a payload and another kind of record with equal field values start from
// different seeds.
constexpr size_t createDeceasedKindHash = 0x43446544;

const auto deceasedPayloadFields
    = [](auto &&visit, auto &...payloads) { forEachSharedDeceasedField(visit, payloads...); };

} // namespace

CreateDeceasedDto CreateDeceasedDto::fromJson(const Json &json)
{
    return recordFromJson<CreateDeceasedDto>(json, deceasedPayloadFields);
}

Json CreateDeceasedDto::toJson() const
{
    return recordToJson(*this, deceasedPayloadFields);
}

QString CreateDeceasedDto::toString() const
{
    return recordText("CreateDeceasedDto", *this, deceasedPayloadFields);
}

bool operator==(const CreateDeceasedDto &a, const CreateDeceasedDto &b)
{
    return &a == &b || recordsEqual(a, b, deceasedPayloadFields);
}

size_t qHash(const CreateDeceasedDto &payload, size_t seed)
{
    return recordHash(payload, combineHash(seed, createDeceasedKindHash), deceasedPayloadFields);
}

} // namespace lapidor
