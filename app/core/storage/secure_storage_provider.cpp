#include "core/storage/secure_storage_provider.h"

#include "core/storage/caching_secure_store.h"
#include "core/storage/keychain_secure_store.h"

namespace lapidor {

std::shared_ptr<SecureStore> applicationSecureStore()
{
    // Only this process changes the session's keys: what it read or wrote stays true for the
    // run, so the keychain is asked once per key.
    static const std::shared_ptr<SecureStore> store
        = std::make_shared<CachingSecureStore>(std::make_shared<KeychainSecureStore>());
    return store;
}

} // namespace lapidor

namespace lapidor {

const Provider<std::shared_ptr<SecureStore>> secureStorageProvider {
    [](Ref &) { return applicationSecureStore(); }, "secureStorageProvider"
};

} // namespace lapidor
