/*
 * Gives the creation payload its JSON, text, equality and hash by passing one field visitor to the
 * shared record templates, so a field added to that visitor reaches all of them.
 */
#include "features/catalog/domain/create_catalog_item_dto.h"

#include "features/catalog/domain/catalog_record_fields.h"

namespace lapidor {

namespace {

using namespace catalog::detail;

// Mixed into the seed ahead of the fields.
constexpr size_t payloadKindHash = 0x43436944;

// The pack holds one payload for reading, writing, text and hashing, and two for equality.
const auto payloadFields
    = [](auto &&visit, auto &...payloads) { forEachSharedItemField(visit, payloads...); };

} // namespace

CreateCatalogItemDto CreateCatalogItemDto::fromJson(const Json &json)
{
    return recordFromJson<CreateCatalogItemDto>(json, payloadFields);
}

Json CreateCatalogItemDto::toJson() const
{
    return recordToJson(*this, payloadFields);
}

QString CreateCatalogItemDto::toString() const
{
    return recordText("CreateCatalogItemDto", *this, payloadFields);
}

bool operator==(const CreateCatalogItemDto &a, const CreateCatalogItemDto &b)
{
    return &a == &b || recordsEqual(a, b, payloadFields);
}

size_t qHash(const CreateCatalogItemDto &payload, size_t seed)
{
    return recordHash(payload, combineHash(seed, payloadKindHash), payloadFields);
}

} // namespace lapidor
