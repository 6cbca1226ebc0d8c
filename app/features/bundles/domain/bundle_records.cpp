/*
 * Gives the bundle records their JSON form, text, equality and hash, all driven by one field list
 * per record. Such a list is a generic lambda that calls a visitor with a field's key, its
 * Presence and the member of each record passed in. The members below only pair a record with its
 * list and hand both to a shared helper, so a field added to a list joins reading, writing,
 * comparing and hashing together, and a field left out is missing from all four. The last
 * functions hold the discount rule and the test for service lines.
 */
#include "features/bundles/domain/bundle_records.h"

#include "features/bundles/domain/record_values.h"
#include "features/catalog/domain/catalog_record_fields.h"
#include "features/services/domain/service_records.h"

namespace lapidor {

namespace {

using namespace catalog::detail;
using namespace record_values;

// Set the three kinds apart in their hashes.
constexpr size_t lineKindHash = 0x424c6e49;
constexpr size_t bundleKindHash = 0x42756e64;
constexpr size_t bundleDtoKindHash = 0x42447430;

// The pack takes however many records a helper passes: valuesHash passes one, so its visitor gets
// one value per field, while valuesEqual passes two and gets the same field of both.
const auto lineFields = [](auto &&visit, auto &...lines) {
    using enum Presence;
    visit("itemId", Required, lines.itemId...);
    visit("itemType", Required, lines.itemType...);
    visit("itemName", Required, lines.itemName...);
    visit("quantity", Defaulted, lines.quantity...);
    visit("unitPrice", Required, lines.unitPrice...);
    visit("discount", Defaulted, lines.discount...);
};

// The fields a bundle and its creation input share, from code to active.
template <typename Visit, typename... Records>
void forEachSharedBundleField(Visit &&visit, Records &...records)
{
    using enum Presence;
    visit("code", Required, records.code...);
    visit("name", Required, records.name...);
    visit("description", Defaulted, records.description...);
    visit("items", Defaulted, records.items...);
    visit("totalPrice", Required, records.totalPrice...);
    visit("discountPercent", Defaulted, records.discountPercent...);
    visit("discountedPrice", Defaulted, records.discountedPrice...);
    visit("images", Defaulted, records.images...);
    visit("tags", Defaulted, records.tags...);
    visit("active", Defaulted, records.active...);
}

// The order of the visits is the order in which valuesHash folds the fields into the seed.
const auto bundleFields = [](auto &&visit, auto &...bundles) {
    using enum Presence;
    visit("id", Required, bundles.id...);
    forEachSharedBundleField(visit, bundles...);
    visit("deleted", Defaulted, bundles.deleted...);
    visit("createdAt", Required, bundles.createdAt...);
    visit("updatedAt", Required, bundles.updatedAt...);
};

// A creation input has no id, deleted flag or dates, so only the shared fields are visited.
const auto bundleDtoFields
    = [](auto &&visit, auto &...dtos) { forEachSharedBundleField(visit, dtos...); };

} // namespace

BundleLineItem BundleLineItem::fromJson(const Json &json)
{
    return recordFromJson<BundleLineItem>(json, lineFields);
}

Json BundleLineItem::toJson() const
{
    return recordToJson(*this, lineFields);
}

QString BundleLineItem::toString() const
{
    return recordText("BundleLineItem", *this, lineFields);
}

bool operator==(const BundleLineItem &a, const BundleLineItem &b)
{
    return valuesEqual(a, b, lineFields);
}

size_t qHash(const BundleLineItem &line, size_t seed)
{
    return valuesHash(line, combineHash(seed, lineKindHash), lineFields);
}

CatalogBundle CatalogBundle::fromJson(const Json &json)
{
    return recordFromJson<CatalogBundle>(json, bundleFields);
}

Json CatalogBundle::toJson() const
{
    return recordToJson(*this, bundleFields);
}

QString CatalogBundle::toString() const
{
    return recordText("CatalogBundle", *this, bundleFields);
}

bool operator==(const CatalogBundle &a, const CatalogBundle &b)
{
    // The items are compared by the list's own ==, which calls the line's operator== above, so the
    // rule for NaN holds inside lines too.
    return valuesEqual(a, b, bundleFields);
}

size_t qHash(const CatalogBundle &bundle, size_t seed)
{
    return valuesHash(bundle, combineHash(seed, bundleKindHash), bundleFields);
}

CreateCatalogBundleDto CreateCatalogBundleDto::fromJson(const Json &json)
{
    return recordFromJson<CreateCatalogBundleDto>(json, bundleDtoFields);
}

Json CreateCatalogBundleDto::toJson() const
{
    return recordToJson(*this, bundleDtoFields);
}

QString CreateCatalogBundleDto::toString() const
{
    return recordText("CreateCatalogBundleDto", *this, bundleDtoFields);
}

bool operator==(const CreateCatalogBundleDto &a, const CreateCatalogBundleDto &b)
{
    return valuesEqual(a, b, bundleDtoFields);
}

size_t qHash(const CreateCatalogBundleDto &dto, size_t seed)
{
    return valuesHash(dto, combineHash(seed, bundleDtoKindHash), bundleDtoFields);
}

BundleFilters BundleFilters::copyWith(std::function<std::optional<QString>()> searchOrNull) const
{
    // An empty function keeps the present search, while one that returns none clears it; a plain
    // optional could not tell the two apart. `active` is not copied but comes from its default.
    BundleFilters next;
    next.search = searchOrNull ? searchOrNull() : search;
    return next;
}

const char *BundlesTenantMissingException::what() const noexcept
{
    return "Комплекты недоступны: организация не выбрана. Выйдите и войдите заново.";
}

QString BundlesTenantMissingException::toString() const
{
    return QString::fromUtf8(what());
}

std::optional<double> bundleDiscountedPrice(double total, std::optional<double> discount)
{
    // Written as a negated range so that NaN, which fails both comparisons, gives none as well. 0
    // and 100 are outside the range too.
    if (!discount || !(*discount > 0.0 && *discount < 100.0))
        return std::nullopt;
    // Not rounded: a total of 1000 with a discount of 15 gives 1000 × 0.85 = 850.
    return total * (1.0 - *discount / 100.0);
}

bool bundleLineIsService(const BundleLineItem &line)
{
    // Both comparisons are exact and case-sensitive.
    return line.itemType == QLatin1String("service") || line.itemType == QLatin1String(serviceGroupSlug);
}

} // namespace lapidor
