/*
 * Converts, compares and hashes catalogue items through one field list, and answers questions
 * about stock and price. The record helpers walk forEachItemField by way of itemFields, so the
 * conversions, equality and hash stay in step. The stock and price answers combine plain fields
 * with entries of the loosely typed attributes, which they read through attribute().
 */
#include "features/catalog/domain/catalog_item.h"

#include "features/catalog/domain/catalog_record_fields.h"

namespace lapidor {

namespace {

using namespace catalog::detail;

// Sets an item's hash apart from that of a payload with the same field values.
constexpr size_t itemKindHash = 0x43617449;

// The shared fields sit between the id and the timestamps; this order is also the key order of the
// JSON and the text.
template <typename Visit, typename... Items> void forEachItemField(Visit &&visit, Items &...items)
{
    visit("id", Presence::Required, items.id...);
    forEachSharedItemField(visit, items...);
    visit("createdAt", Presence::Required, items.createdAt...);
    visit("updatedAt", Presence::Required, items.updatedAt...);
}

const auto itemFields = [](auto &&visit, auto &...items) { forEachItemField(visit, items...); };

// The pointer leads into the caller's attributes and lasts only as long as they stay unchanged.
// Null stands for no map, a value that is no object, or a missing key.
const Json *attribute(const std::optional<Json> &attributes, std::string_view key)
{
    if (!attributes || !attributes->is_object())
        return nullptr;
    const auto it = attributes->find(key);
    return it == attributes->end() ? nullptr : &*it;
}

bool attributeIsUnknown(const std::optional<Json> &attributes, std::string_view key)
{
    const Json *value = attribute(attributes, key);
    // The type is tested first because get_ref throws on anything but a string. The match is
    // exact, so "Unknown" does not count.
    return value && value->is_string() && value->get_ref<const Json::string_t &>() == "unknown";
}

} // namespace

CatalogItem CatalogItem::fromJson(const Json &json)
{
    return recordFromJson<CatalogItem>(json, itemFields);
}

Json CatalogItem::toJson() const
{
    return recordToJson(*this, itemFields);
}

QString CatalogItem::toString() const
{
    return recordText("CatalogItem", *this, itemFields);
}

bool operator==(const CatalogItem &a, const CatalogItem &b)
{
    return &a == &b || recordsEqual(a, b, itemFields);
}

size_t qHash(const CatalogItem &item, size_t seed)
{
    return recordHash(item, combineHash(seed, itemKindHash), itemFields);
}

bool CatalogItem::availabilityUnknown() const
{
    return attributeIsUnknown(attributes, "availability");
}

bool CatalogItem::priceUnknown() const
{
    return attributeIsUnknown(attributes, "priceStatus");
}

QString CatalogItem::availabilityLabel() const
{
    // An unknown availability outranks inStock, whatever that flag says.
    if (availabilityUnknown())
        return QStringLiteral("Наличие уточняется");
    return inStock ? QStringLiteral("В наличии") : QStringLiteral("Под заказ");
}

bool CatalogItem::confirmedInStock() const
{
    return !availabilityUnknown() && inStock;
}

std::optional<double> CatalogItem::costPrice() const
{
    const Json *value = attribute(attributes, "costPrice");
    // A cost written as text, such as "150", counts as none.
    if (!value || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

std::optional<double> CatalogItem::margin() const
{
    const auto cost = costPrice();
    if (!cost)
        return std::nullopt;
    // Negative when the cost exceeds the base price.
    return basePrice - *cost;
}

std::optional<double> CatalogItem::marginPercent() const
{
    const auto value = margin();
    // Written as a negation so that a NaN price is turned away along with zero and negative ones,
    // before the division.
    if (!value || !(basePrice > 0))
        return std::nullopt;
    // A share of the base price, not of the cost: price 200 and cost 150 give a margin of 50 and
    // 25 per cent.
    return *value / basePrice * 100;
}

Json visibleCatalogAttributes(const std::optional<Json> &attributes, bool showCostPrice)
{
    Json visible = Json::object();
    if (!attributes || !attributes->is_object())
        return visible;
    for (auto it = attributes->begin(); it != attributes->end(); ++it) {
        // Only top-level keys are filtered; nested objects are copied whole.
        if (it.key() == "manufacturer" || (!showCostPrice && it.key() == "costPrice"))
            continue;
        visible[it.key()] = it.value();
    }
    return visible;
}

} // namespace lapidor
