/*
 * Builds the lead distributor from the stores and shares it watches, and builds it again when one
 * of them changes. Without the leads store or the rotation store it gives null, and the SLA store,
 * shares and clock are then not watched.
 */
#include "features/leads/data/distribution_providers.h"

#include "features/leads/data/leads_providers.h"
#include "features/leads/data/rotation_providers.h"
#include "features/leads/data/rotation_shares_providers.h"

namespace lapidor {

const Provider<std::shared_ptr<LeadDistributor>> leadDistributorProvider {
    [](Ref &ref) -> std::shared_ptr<LeadDistributor> {
        std::shared_ptr<LeadsStore> leads = ref.watch(leadsStoreProvider);
        std::shared_ptr<LeadRotationStore> rotation = ref.watch(leadRotationStoreProvider);
        if (!leads || !rotation)
            return nullptr;
        return std::make_shared<LeadDistributor>(std::move(leads), std::move(rotation),
            ref.watch(leadSlaStoreProvider), ref.watch(rotationSharesProvider),
            ref.watch(clockProvider));
    },
    "leadDistributorProvider"
};

} // namespace lapidor
