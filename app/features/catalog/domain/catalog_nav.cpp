/*
 * Gives a catalogue position a printable text and a hash, both built from the same three fields
 * through the shared field helpers. The hash covers the fields that equality compares, so a new
 * field belongs in both functions.
 */
#include "features/catalog/domain/catalog_nav.h"

#include "features/catalog/domain/catalog_record_fields.h"

namespace lapidor {

namespace {

using namespace catalog::detail;

constexpr size_t navKindHash = 0x4361744e;

} // namespace

QString CatalogNav::toString() const
{
    return QStringLiteral("CatalogNav(categorySlug: ") + fieldText(categorySlug)
        + QStringLiteral(", subcategoryTitle: ") + fieldText(subcategoryTitle)
        + QStringLiteral(", showAll: ") + fieldText(showAll) + QLatin1Char(')');
}

size_t qHash(const CatalogNav &nav, size_t seed)
{
    size_t h = combineHash(seed, navKindHash);
    h = combineHash(h, fieldHash(nav.categorySlug));
    h = combineHash(h, fieldHash(nav.subcategoryTitle));
    h = combineHash(h, fieldHash(nav.showAll));
    return h;
}

} // namespace lapidor
