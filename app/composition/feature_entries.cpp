#include "core/app/feature_entries.h"

namespace lapidor {

std::shared_ptr<const FeatureEntries> defaultFeatureEntries()
{
    static const std::shared_ptr<const FeatureEntries> entries = [] {
        auto e = std::make_shared<FeatureEntries>();
        // The add-to-order flow joins with the orders, the supplier documents and stela forms
        // pages with their features.
        return std::shared_ptr<const FeatureEntries>(std::move(e));
    }();
    return entries;
}

} // namespace lapidor
