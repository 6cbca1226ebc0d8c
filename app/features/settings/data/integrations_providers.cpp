/*
 * Builds the integrations store on the watched API client, so a changed client brings a new store.
 */
#include "features/settings/data/integrations_providers.h"

namespace lapidor {

const Provider<std::shared_ptr<IntegrationsStore>> integrationsStoreProvider {
    [](Ref &ref) { return std::make_shared<IntegrationsStore>(ref.watch(backendApiClientProvider)); },
    "integrationsStoreProvider"
};

} // namespace lapidor
