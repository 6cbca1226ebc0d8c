#pragma once

#include "features/catalog/domain/catalog_sort_mode.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

// The optional arguments of an item list request (the page size is passed on its own); unset
// filters are not sent. Built with designated initialisers:
// getItems(20, {.groups = {"monuments"}, .page = 2}).
struct CatalogItemsQuery
{
    QStringList groups; // group slugs
    QStringList tags;
    std::optional<QString> searchPrefix;
    std::optional<bool> active;
    std::optional<QString> material;
    std::optional<double> priceMin;
    std::optional<double> priceMax;
    std::optional<bool> inStock;
    QStringList stoneNames;
    QStringList purposes;
    std::optional<QString> productFamily;
    CatalogSortMode sortBy = CatalogSortMode::popular;
    int page = 1;
};

} // namespace lapidor

// Carried in QVariant.
Q_DECLARE_METATYPE(lapidor::CatalogItemsQuery)
