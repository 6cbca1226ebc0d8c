#pragma once

#include "features/catalog/domain/catalog_sort_mode.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace lapidor {

struct CatalogFiltersChanges;

// The filters of the catalogue list. An immutable value: writers derive a changed copy with
// copyWith and set it as the new state of catalogFiltersProvider.
struct CatalogFilters
{
    QStringList groupSlugs; // empty: all groups
    QStringList tags;
    std::optional<QString> search; // prefix search; screens never set an empty text
    std::optional<QString> material;
    std::optional<double> priceMin;
    std::optional<double> priceMax;
    std::optional<bool> inStock; // only true restricts the list
    QStringList stoneNames;
    QStringList purposes;
    CatalogSortMode sortBy = CatalogSortMode::popular;

    // A copy with the given changes; fields not given keep their value, tags always do.
    CatalogFilters copyWith(const CatalogFiltersChanges &changes) const;

    // One each for a material, stone names, a price bound (both bounds count once), purposes
    // and inStock true; search, groups, tags and sort order are not extended filters.
    int activeExtendedFilterCount() const;
    // The extended filters plus one when the sort order is not popular.
    int totalActiveFilterCount() const;

    // "CatalogFilters(groupSlugs: [], ..., inStock: null, ..., sortBy: CatalogSortMode.popular)"
    QString toString() const;

    friend bool operator==(const CatalogFilters &a, const CatalogFilters &b);
};

// The arguments of CatalogFilters::copyWith, given with designated initialisers. The nullable
// fields take a function whose result, none included, becomes the field, so that a filter
// can be cleared:
//   filters.copyWith({.materialOrNull = []() -> std::optional<QString> { return {}; }});
struct CatalogFiltersChanges
{
    std::optional<QStringList> groupSlugs;
    std::optional<QStringList> stoneNames;
    std::optional<QStringList> purposes;
    std::optional<CatalogSortMode> sortBy;
    std::function<std::optional<QString>()> searchOrNull;
    std::function<std::optional<QString>()> materialOrNull;
    std::function<std::optional<double>()> priceMinOrNull;
    std::function<std::optional<double>()> priceMaxOrNull;
    std::function<std::optional<bool>()> inStockOrNull;
};

size_t qHash(const CatalogFilters &filters, size_t seed = 0);

} // namespace lapidor

// Carried in QVariant.
Q_DECLARE_METATYPE(lapidor::CatalogFilters)
