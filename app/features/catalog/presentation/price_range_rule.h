#pragma once

#include "features/catalog/domain/catalog_filters.h"

#include <QString>

#include <optional>

namespace lapidor {

class ProviderContainer;

// A chosen price range in BYN.
struct PriceRange
{
    double start = 0;
    double end = 0;
    friend bool operator==(const PriceRange &, const PriceRange &) = default;
};

// The price slider of the filter sheets: 0 to upper, in divisions equal steps.
struct PriceSliderScale
{
    double upper = 0; // the highest price rounded up to a multiple of 50
    int divisions = 10; // upper / 50, kept within 10..500

    static PriceSliderScale forMaxPrice(double maxPrice);
    double step() const { return upper / divisions; }
    // The range shown: the whole scale without a choice, else the choice clamped into it.
    PriceRange effective(const std::optional<PriceRange> &chosen) const;
};

inline constexpr double defaultMaxPrice = 100000;

// The highest catalogue price as the sheets take it: the summary's, or 100000 while it loads.
double sheetMaxPrice(ProviderContainer &container);

// The choice a sheet starts with: none without a price bound, else (min or 0, max or maxPrice).
std::optional<PriceRange> initialPriceRange(const CatalogFilters &filters, double maxPrice);

// The bounds written on apply: a start above 0 becomes the minimum and an end below the upper
// bound the maximum, both as the slider gives them; anything else is no bound.
struct PriceBounds
{
    std::optional<double> min;
    std::optional<double> max;
    friend bool operator==(const PriceBounds &, const PriceBounds &) = default;
};
PriceBounds appliedPriceBounds(const std::optional<PriceRange> &chosen, double maxPrice);

// "12 500 BYN": the price rounded to a whole number.
QString priceLabel(double price);

} // namespace lapidor
