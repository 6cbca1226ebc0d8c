/*
 * Holds the arithmetic that turns the highest price into a slider scale, filters into a starting
 * choice, and a choice back into filter bounds. Showing and applying both go through effective, so
 * they clamp a choice alike.
 */
#include "features/catalog/presentation/price_range_rule.h"
#include "core/utils/money_text.h"

#include "core/state/providers.h"
#include "features/catalog/data/catalog_meta_providers.h"
#include "features/catalog/domain/catalog_price.h"

#include <algorithm>
#include <cmath>

namespace lapidor {

PriceSliderScale PriceSliderScale::forMaxPrice(double maxPrice)
{
    PriceSliderScale scale;
    scale.upper = std::ceil(maxPrice / 50) * 50;
    // A highest price of 1230 gives an upper bound of 1250 and 25 divisions of 50. At the limits
    // the step changes: 120 gives 150 in 10 steps of 15, and 100000 gives 500 steps of 200.
    scale.divisions = std::clamp(static_cast<int>(std::lround(scale.upper / 50)), 10, 500);
    return scale;
}

PriceRange PriceSliderScale::effective(const std::optional<PriceRange> &chosen) const
{
    if (!chosen)
        return { 0, upper };
    return { std::clamp(chosen->start, 0.0, upper), std::clamp(chosen->end, 0.0, upper) };
}

double sheetMaxPrice(ProviderContainer &container)
{
    const AsyncValue<double> value = container.read(catalogMaxPriceProvider);
    if (const double *price = value.valueOrNull())
        return *price;
    return defaultMaxPrice;
}

std::optional<PriceRange> initialPriceRange(const CatalogFilters &filters, double maxPrice)
{
    if (!filters.priceMin && !filters.priceMax)
        return std::nullopt;
    return PriceRange { filters.priceMin.value_or(0), filters.priceMax.value_or(maxPrice) };
}

PriceBounds appliedPriceBounds(const std::optional<PriceRange> &chosen, double maxPrice)
{
    if (!chosen)
        return {};
    const PriceSliderScale scale = PriceSliderScale::forMaxPrice(maxPrice);
    const PriceRange range = scale.effective(chosen);
    PriceBounds bounds;
    // A thumb at its end of the scale means no limit there. On a scale up to 1250, 100 to 1250
    // writes only a minimum, and 0 to 1250 writes nothing.
    if (range.start > 0)
        bounds.min = range.start;
    if (range.end < scale.upper)
        bounds.max = range.end;
    return bounds;
}

QString priceLabel(double price)
{
    return formatMoneyWhole(price);
}

} // namespace lapidor
