#pragma once

#include "core/utils/json.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/catalog/presentation/variant_blocks.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace lapidor {

class CatalogVariantSelection;
namespace detail {
class VariantSection;
}

// The label of a stela size chip: "stelaW", "stelaH" and "stelaD" as present, in that order,
// joined by "x" (100x50x8); "—" when none is.
QString formatSizeLabel(const std::optional<Json> &dimensions);

// The rules behind the three controls, on the family's variants in code order.
// One variant per stone name (the first), unnamed ones left out; empty unless two remain.
QList<CatalogItem> graniteSwatchVariants(const QList<CatalogItem> &variants);
// The variants of the route item's stone (two missing names are equal) with dimensions;
// empty unless two remain.
QList<CatalogItem> sizeChipVariants(const QList<CatalogItem> &variants, const CatalogItem &routeItem);
// The family by price (price from, else base price), ties in code order; empty for one item.
QList<CatalogItem> executionVariantsByPrice(const QList<CatalogItem> &variants);

// The granite swatches, the stela size chips and the execution-variants strip of an item's
// page. Hidden entirely while the route item has no product family; follows the selection's
// changed().
//
// Object names: "variant-granite" (the swatch block), "variant-swatch" (each swatch),
// "variant-sizes" and "variant-size-chip", "variant-strip" and "variant-tile".
class CatalogVariantControls : public QWidget
{
    Q_OBJECT

public:
    explicit CatalogVariantControls(CatalogVariantSelection &selection, QWidget *parent = nullptr);

private:
    void refresh();

    CatalogVariantSelection &m_selection;
    // The granite swatches, the size chips and the strip, in this order.
    QList<detail::VariantSection *> m_sections;
};

} // namespace lapidor
