#pragma once

#include "core/state/async_value.h"
#include "features/catalog/domain/catalog_sort_mode.h"
#include "features/catalog/presentation/price_range_rule.h"

#include <QStringList>
#include <QWidget>

#include <optional>

class QPushButton;
class QVBoxLayout;

namespace lapidor {

class Chip;
class PriceRangeControl;
class BottomSheet;
class ProviderContainer;
class SheetOptionRow;
class Switch;
class ThemedLabel;

// Every extended filter and the sort order on one page: material, stone names, price, purpose,
// in stock only, sort. It edits a copy taken from the filters when it opens; "Сбросить все" and
// "Сбросить" clear the copy, "Применить" writes it (the categories, the search and the tags
// stay as they are) and asks to close.
//
// Object names: "all-reset-top", "all-reset", "all-apply", "all-material-<name>",
// "all-stone-<name>", "all-purpose-<text>", "all-in-stock", "all-sort-<mode>",
// "all-materials-state" and "all-stones-state" (loading or failure), "all-price-start",
// "all-price-end", and the price slider's.
class AllFiltersSheet : public QWidget
{
    Q_OBJECT

public:
    explicit AllFiltersSheet(ProviderContainer &container, QWidget *parent = nullptr);

    // Opens the sheet in a bottom sheet over the anchor's window; it closes itself.
    static BottomSheet *open(QWidget *anchor, ProviderContainer &container);

Q_SIGNALS:
    void closeRequested();

private:
    void showMaterials(const AsyncValue<QStringList> &materials);
    void showStones(const AsyncValue<QStringList> &stones);
    void reset();
    void refresh();
    void apply();

    ProviderContainer &m_container;
    std::optional<QString> m_material;
    QStringList m_stoneNames;
    std::optional<PriceRange> m_priceRange;
    bool m_inStock = false;
    QStringList m_purposes;
    CatalogSortMode m_sortBy = CatalogSortMode::popular;

    QWidget *m_materials = nullptr;
    ThemedLabel *m_materialsState = nullptr;
    QWidget *m_stones = nullptr;
    ThemedLabel *m_stonesState = nullptr;
    PriceRangeControl *m_slider = nullptr;
    ThemedLabel *m_priceStart = nullptr;
    ThemedLabel *m_priceEnd = nullptr;
    QWidget *m_purposeChips = nullptr;
    Switch *m_inStockSwitch = nullptr;
    QList<SheetOptionRow *> m_sortRows;
};

} // namespace lapidor
