#pragma once

#include "features/catalog/domain/catalog_item.h"

#include <QList>
#include <QString>

namespace lapidor {

// Execution variants of one product share an article code and differ by a numeric suffix:
// the family code is the code without a trailing "-digits" when the code matches
// ^(.+-\d+)-\d+$ (PM-12-3 → PM-12; PM-12 and PM stay). productFamily is not consulted.
QString catalogFamilyCode(const CatalogItem &item);
// The family code in lower case; every family comparison uses it.
QString catalogFamilyKey(const CatalogItem &item);

// Keeps, in order, the items not tagged "variant" whose family key no earlier kept item has:
// the first representative of each family stands for it.
QList<CatalogItem> collapseCatalogVariants(const QList<CatalogItem> &items);

} // namespace lapidor
