/*
 * Reads, writes, prints, compares and hashes the creation payload through one shared field
 * visitor, so these operations agree on the fields. A member added to the struct is ignored by all
 * of them until forEachSharedCustomerField visits it, though copyWith still copies it.
 */
#include "features/customers/domain/create_customer_dto.h"

#include "features/customers/domain/customer_record_fields.h"

namespace lapidor {

namespace {

using namespace catalog::detail;
using namespace customers::detail;

constexpr size_t createCustomerKindHash = 0x43437544;

const auto customerPayloadFields
    = [](auto &&visit, auto &...payloads) { forEachSharedCustomerField(visit, payloads...); };

} // namespace

CreateCustomerDto CreateCustomerDto::fromJson(const Json &json)
{
    return recordFromJson<CreateCustomerDto>(json, customerPayloadFields);
}

Json CreateCustomerDto::toJson() const
{
    return recordToJson(*this, customerPayloadFields);
}

QString CreateCustomerDto::toString() const
{
    return recordText("CreateCustomerDto", *this, customerPayloadFields);
}

CreateCustomerDto CreateCustomerDto::copyWith(const QString &newFullName) const
{
    CreateCustomerDto copy = *this;
    copy.fullName = newFullName;
    return copy;
}

bool operator==(const CreateCustomerDto &a, const CreateCustomerDto &b)
{
    return &a == &b || recordsEqual(a, b, customerPayloadFields);
}

size_t qHash(const CreateCustomerDto &payload, size_t seed)
{
    // The kind constant is mixed into the seed first, so the hash depends on the record type as
    // well as on the field values.
    return recordHash(payload, combineHash(seed, createCustomerKindHash), customerPayloadFields);
}

} // namespace lapidor
