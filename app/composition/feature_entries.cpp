#include "core/app/feature_entries.h"

#include "features/catalog/presentation/supplier_documents_screen.h"

namespace lapidor {

std::shared_ptr<const FeatureEntries> defaultFeatureEntries()
{
    static const std::shared_ptr<const FeatureEntries> entries = [] {
        auto e = std::make_shared<FeatureEntries>();
        e->supplierDocumentsScreen
            = [](ProviderContainer &container) { return new SupplierDocumentsScreen(container); };
        // The add-to-order flow and the stela forms pages join with their features.
        return std::shared_ptr<const FeatureEntries>(std::move(e));
    }();
    return entries;
}

} // namespace lapidor
