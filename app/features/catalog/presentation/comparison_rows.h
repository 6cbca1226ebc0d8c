#pragma once

// The property rows of the comparison table, as plain texts, so the rules hold without widgets.

#include "features/catalog/domain/catalog_item.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace lapidor::comparison {

// One row of the table: its label and one value text per item, in the order of the items.
struct ComparisonRow
{
    QString label;
    QStringList values;

    // Some value is not the same text as the first; a row without values does not differ.
    bool differ() const;
};

// The eleven property rows below name and price, "—" standing for a missing value.
QList<ComparisonRow> buildRows(const QList<CatalogItem> &items);

// "W x H x D мм" of one part ("stela", "tumba", "tsvetnik"): each value as it came in the
// JSON (whole numbers without decimals, reals with theirs, texts as they are), "—" for a
// missing one, and "—" alone when the item has no dimensions or none of the three.
QString formatDimensions(const CatalogItem &item, const QString &prefix);

} // namespace lapidor::comparison
