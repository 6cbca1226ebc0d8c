/*
 * Reads, writes, prints, compares and hashes a catalogue group from a single field list.
 * forEachGroupField names each key once, and the shared record helpers walk it through
 * groupFields, so a field added there reaches all five operations.
 */
#include "features/catalog/domain/catalog_group.h"

#include "features/catalog/domain/catalog_record_fields.h"

namespace lapidor {

namespace {

using namespace catalog::detail;

constexpr size_t groupKindHash = 0x43617447;

// The visitor gets the key, its presence rule and one member per group passed in, so two groups
// give it matching members side by side.
template <typename Visit, typename... Groups>
void forEachGroupField(Visit &&visit, Groups &...groups)
{
    using enum Presence;
    visit("id", Required, groups.id...);
    visit("name", Required, groups.name...);
    visit("icon", Defaulted, groups.icon...);
    visit("description", Defaulted, groups.description...);
    visit("parentGroupId", Defaulted, groups.parentGroupId...);
    visit("coverUri", Defaulted, groups.coverUri...);
    visit("sortOrder", Defaulted, groups.sortOrder...);
    visit("deleted", Defaulted, groups.deleted...);
    visit("count", Defaulted, groups.count...);
}

// A function template cannot be passed as an argument itself; this object can.
const auto groupFields = [](auto &&visit, auto &...groups) { forEachGroupField(visit, groups...); };

} // namespace

CatalogGroup CatalogGroup::fromJson(const Json &json)
{
    CatalogGroup group = recordFromJson<CatalogGroup>(json, groupFields);
    // Replaces the count the shared reader has set, so it must come after it.
    group.count = jsonOptInt(json, "count").value_or(0); // no truncation here: a count is whole
    return group;
}

Json CatalogGroup::toJson() const
{
    return recordToJson(*this, groupFields);
}

QString CatalogGroup::toString() const
{
    return recordText("CatalogGroup", *this, groupFields);
}

bool operator==(const CatalogGroup &a, const CatalogGroup &b)
{
    return &a == &b || recordsEqual(a, b, groupFields);
}

size_t qHash(const CatalogGroup &group, size_t seed)
{
    return recordHash(group, combineHash(seed, groupKindHash), groupFields);
}

} // namespace lapidor
