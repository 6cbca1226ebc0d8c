#include "features/leads/data/lead_to_order_providers.h"

#include "core/offline/providers/connectivity_providers.h"
#include "features/customers/data/customers_providers.h"
#include "features/leads/data/leads_providers.h"
#include "features/orders/data/orders_providers.h"

namespace lapidor {

namespace {

// Reads the online flag at the moment a conversion asks, for as long as the container lives:
// a conversion may outlive the provider that made it (the repositories are rebuilt when the
// flag changes).
struct OnlineProbe
{
    ProviderContainer *container = nullptr;
    bool alive = true;

    bool online() const { return alive && onlineOrUnknown(container->read(isOnlineProvider)); }
};

const Provider<std::shared_ptr<OnlineProbe>> leadToOrderOnlineProbeProvider {
    [](Ref &ref) {
        auto probe = std::make_shared<OnlineProbe>();
        probe->container = &ref.container();
        ref.onDispose([probe] { probe->alive = false; });
        return probe;
    },
    "leadToOrderOnlineProbeProvider"
};

// One per signed-in user, so that a retry finds what an earlier try created.
const Provider<std::shared_ptr<LeadToOrderMemo>> leadToOrderMemoProvider {
    [](Ref &ref) {
        ref.watch(leadsStoreProvider);
        return std::make_shared<LeadToOrderMemo>();
    },
    "leadToOrderMemoProvider"
};

} // namespace

const Provider<std::shared_ptr<LeadToOrder>> leadToOrderProvider {
    [](Ref &ref) -> std::shared_ptr<LeadToOrder> {
        const std::shared_ptr<LeadsStore> leads = ref.watch(leadsStoreProvider);
        if (!leads)
            return nullptr;
        const std::shared_ptr<CustomersRepository> customers
            = ref.watch(customersRepositoryProvider);
        const std::shared_ptr<OnlineProbe> probe = ref.watch(leadToOrderOnlineProbeProvider);
        return std::make_shared<LeadToOrder>(
            leads, customers, ref.watch(ordersRepositoryProvider), customers,
            [probe] { return probe->online(); }, ref.watch(leadToOrderMemoProvider));
    },
    "leadToOrderProvider"
};

} // namespace lapidor
