/*
 * Implements the catalogue filters as a value: changed copies, counts of active filters, a text
 * form, equality and a hash. The functions share no state, but toString, equality and qHash each
 * spell out the same ten fields, so a new field has to be added to every one of them, and to
 * copyWith if it is to be changeable.
 */
#include "features/catalog/domain/catalog_filters.h"

#include "features/catalog/domain/catalog_record_fields.h"

namespace lapidor {

namespace {

using namespace catalog::detail;

// Mixed in first, to set these hashes apart from those of other kinds of value.
constexpr size_t filtersKindHash = 0x43617446;

QString optionalBoolText(const std::optional<bool> &value)
{
    return value ? fieldText(*value) : QStringLiteral("null");
}

// None, false and true give 0, 1 and 2, because equality also tells an unset flag from false.
size_t optionalBoolHash(const std::optional<bool> &value)
{
    return value ? (*value ? 2 : 1) : 0;
}

// The enum's names are its wire forms.
QString sortModeText(CatalogSortMode mode)
{
    return QStringLiteral("CatalogSortMode.") + toWire(mode);
}

} // namespace

CatalogFilters CatalogFilters::copyWith(const CatalogFiltersChanges &changes) const
{
    CatalogFilters next = *this;
    if (changes.groupSlugs)
        next.groupSlugs = *changes.groupSlugs;
    if (changes.stoneNames)
        next.stoneNames = *changes.stoneNames;
    if (changes.purposes)
        next.purposes = *changes.purposes;
    if (changes.sortBy)
        next.sortBy = *changes.sortBy;
    // An empty function means "keep" and must be tested before the call, since calling it would
    // throw std::bad_function_call. A function that returns none clears the field.
    if (changes.searchOrNull)
        next.search = changes.searchOrNull();
    if (changes.materialOrNull)
        next.material = changes.materialOrNull();
    if (changes.priceMinOrNull)
        next.priceMin = changes.priceMinOrNull();
    if (changes.priceMaxOrNull)
        next.priceMax = changes.priceMaxOrNull();
    if (changes.inStockOrNull)
        next.inStock = changes.inStockOrNull();
    return next;
}

// With a material, priceMin 100, priceMax 500 and inStock false the count is 2: one for the
// material and one for the price range.
int CatalogFilters::activeExtendedFilterCount() const
{
    int count = 0;
    if (material)
        ++count;
    if (!stoneNames.isEmpty())
        ++count;
    if (priceMin || priceMax)
        ++count;
    if (!purposes.isEmpty())
        ++count;
    // Comparing the optional with true leaves out both none and false.
    if (inStock == true)
        ++count;
    return count;
}

int CatalogFilters::totalActiveFilterCount() const
{
    // The example above with another sort order than popular gives 3.
    return activeExtendedFilterCount() + (sortBy != CatalogSortMode::popular ? 1 : 0);
}

QString CatalogFilters::toString() const
{
    return QStringLiteral("CatalogFilters(groupSlugs: ") + fieldText(groupSlugs)
        + QStringLiteral(", tags: ") + fieldText(tags) + QStringLiteral(", search: ")
        + fieldText(search) + QStringLiteral(", material: ") + fieldText(material)
        + QStringLiteral(", priceMin: ") + fieldText(priceMin) + QStringLiteral(", priceMax: ")
        + fieldText(priceMax) + QStringLiteral(", inStock: ") + optionalBoolText(inStock)
        + QStringLiteral(", stoneNames: ") + fieldText(stoneNames) + QStringLiteral(", purposes: ")
        + fieldText(purposes) + QStringLiteral(", sortBy: ") + sortModeText(sortBy)
        + QLatin1Char(')');
}

bool operator==(const CatalogFilters &a, const CatalogFilters &b)
{
    // The price bounds go through sameReal because the optional's own == would make a NaN bound
    // differ from itself.
    return a.groupSlugs == b.groupSlugs && a.tags == b.tags && a.search == b.search
        && a.material == b.material && sameReal(a.priceMin, b.priceMin)
        && sameReal(a.priceMax, b.priceMax) && a.inStock == b.inStock
        && a.stoneNames == b.stoneNames && a.purposes == b.purposes && a.sortBy == b.sortBy;
}

size_t qHash(const CatalogFilters &filters, size_t seed)
{
    // Must cover no field that equality ignores, or equal filters could get different hashes.
    size_t h = combineHash(seed, filtersKindHash);
    h = combineHash(h, fieldHash(filters.groupSlugs));
    h = combineHash(h, fieldHash(filters.tags));
    h = combineHash(h, fieldHash(filters.search));
    h = combineHash(h, fieldHash(filters.material));
    h = combineHash(h, fieldHash(filters.priceMin));
    h = combineHash(h, fieldHash(filters.priceMax));
    h = combineHash(h, optionalBoolHash(filters.inStock));
    h = combineHash(h, fieldHash(filters.stoneNames));
    h = combineHash(h, fieldHash(filters.purposes));
    h = combineHash(h, size_t(filters.sortBy));
    return h;
}

} // namespace lapidor
