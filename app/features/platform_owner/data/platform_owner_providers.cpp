#include "features/platform_owner/data/platform_owner_providers.h"

namespace lapidor {

namespace {

QCoro::Task<bool> noAccess()
{
    co_return false;
}

} // namespace

QCoro::Task<bool> platformOwnerAccess(Ref &ref)
{
    // Everything is watched before the first wait: the builder's Ref is only used here.
    const AuthState session = ref.watch(authProvider);
    if (!session.authenticated || !session.user)
        return noAccess();
    return ref.watch(platformOwnerStoreProvider)->canManage();
}

} // namespace lapidor

namespace lapidor {

const Provider<std::shared_ptr<PlatformOwnerStore>> platformOwnerStoreProvider {
    [](Ref &ref) { return std::make_shared<PlatformOwnerStore>(ref.watch(backendApiClientProvider)); },
    "platformOwnerStoreProvider"
};

const FutureProvider<bool> platformOwnerAccessProvider {
    [](Ref &ref) { return platformOwnerAccess(ref); }, autoDisposeTag,
    "platformOwnerAccessProvider"
};

} // namespace lapidor
