/*
 * Binds the feature entries provider to the set built by defaultFeatureEntries().
 */
#include "core/app/feature_entries.h"

namespace lapidor {

const Provider<std::shared_ptr<const FeatureEntries>> featureEntriesProvider {
    [](Ref &) { return defaultFeatureEntries(); }, "featureEntriesProvider"
};

} // namespace lapidor
