#pragma once

#include "features/catalog/domain/catalog_sort_mode.h"

#include <QList>
#include <QString>

namespace lapidor {

// The sort modes as the sheets list them, in order, with their texts and Material icons.
struct SortModeRow
{
    CatalogSortMode mode;
    QString text;
    QString icon;
};

inline QList<SortModeRow> sortModeRows()
{
    return {
        { CatalogSortMode::popular, QStringLiteral("По популярности"), QStringLiteral("trending_up") },
        { CatalogSortMode::priceAsc, QStringLiteral("По цене ↑"), QStringLiteral("arrow_upward") },
        { CatalogSortMode::priceDesc, QStringLiteral("По цене ↓"), QStringLiteral("arrow_downward") },
        { CatalogSortMode::newest, QStringLiteral("По новизне"), QStringLiteral("schedule") },
    };
}

} // namespace lapidor
