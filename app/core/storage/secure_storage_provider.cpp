#include "core/storage/secure_storage_provider.h"

#include "core/storage/keychain_secure_store.h"

namespace lapidor {

std::shared_ptr<SecureStore> applicationSecureStore()
{
    static const std::shared_ptr<SecureStore> store = std::make_shared<KeychainSecureStore>();
    return store;
}

} // namespace lapidor

namespace lapidor {

const Provider<std::shared_ptr<SecureStore>> secureStorageProvider {
    [](Ref &) { return applicationSecureStore(); }, "secureStorageProvider"
};

} // namespace lapidor
