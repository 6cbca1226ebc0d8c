#include "features/catalog/presentation/comparison_providers.h"

namespace lapidor {

const NotifierProvider<ComparisonNotifier> comparisonProvider {
    [] { return std::make_shared<ComparisonNotifier>(); }, "comparisonProvider"};

} // namespace lapidor
