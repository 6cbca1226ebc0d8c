/*
 * Wires the custom fields store into the app's state and exposes definitions, record values and
 * change logs as asynchronous providers. The store provider follows the sign-in state and the REST
 * client; the three data providers watch it, so a new store makes them load again. With a null
 * store they finish at once with an empty result. Each callback does its watching synchronously
 * and then hands copies to a coroutine, which never touches the Ref.
 */
#include "features/custom_fields/data/custom_fields_providers.h"

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "features/custom_fields/data/backend_custom_fields_store.h"

namespace lapidor {

namespace {

// Reduces the session to one yes or no for select(), so a change that leaves the answer the same
// does not rebuild the store.
bool hasSignedInUser(const AuthState &state)
{
    return state.user.has_value();
}

// A task that is already complete with an empty T, giving the signed-out branch the same return
// type as a real read.
template <typename T> QCoro::Task<T> nothing()
{
    co_return T {};
}

// The store is held by value in this coroutine and the two below, which keeps it alive until the
// answer arrives even if the provider has moved on to another one.
QCoro::Task<QList<CustomField>> fetchFields(std::shared_ptr<CustomFieldsStore> store)
{
    co_return co_await store->fields();
}

QCoro::Task<CustomValues> fetchValues(std::shared_ptr<CustomFieldsStore> store, CustomRecordKey key)
{
    co_return co_await store->values(key.entity, key.recordId);
}

QCoro::Task<QList<CustomValueChange>> fetchLog(
    std::shared_ptr<CustomFieldsStore> store, CustomRecordKey key)
{
    co_return co_await store->log(key.entity, key.recordId);
}

} // namespace

} // namespace lapidor

namespace lapidor {

const Provider<std::shared_ptr<CustomFieldsStore>> customFieldsStoreProvider {
    [](Ref &ref) -> std::shared_ptr<CustomFieldsStore> {
        // The REST client is watched only past this check, so while signed out the store does not
        // depend on it.
        if (!ref.watch(authProvider.select(hasSignedInUser)))
            return nullptr;
        return std::make_shared<BackendCustomFieldsStore>(ref.watch(backendApiClientProvider));
    },
    "customFieldsStoreProvider"
};

const FutureProvider<QList<CustomField>> customFieldsProvider {
    [](Ref &ref) -> QCoro::Task<QList<CustomField>> {
        const auto store = ref.watch(customFieldsStoreProvider);
        if (!store)
            return nothing<QList<CustomField>>();
        return fetchFields(store);
    },
    autoDisposeTag, "customFieldsProvider"
};

const ProviderFamily<FutureProvider<CustomValues>, CustomRecordKey> customValuesProvider
    = FutureProvider<CustomValues>::autoDisposeFamily<CustomRecordKey>(
        [](Ref &ref, const CustomRecordKey &key) -> QCoro::Task<CustomValues> {
            // The key picks the record, and each key has its own provider state; all of them
            // depend on the same store.
            const auto store = ref.watch(customFieldsStoreProvider);
            if (!store)
                return nothing<CustomValues>();
            return fetchValues(store, key);
        },
        "customValuesProvider");

const ProviderFamily<FutureProvider<QList<CustomValueChange>>, CustomRecordKey>
    customValuesLogProvider
    = FutureProvider<QList<CustomValueChange>>::autoDisposeFamily<CustomRecordKey>(
        [](Ref &ref, const CustomRecordKey &key) -> QCoro::Task<QList<CustomValueChange>> {
            const auto store = ref.watch(customFieldsStoreProvider);
            if (!store)
                return nothing<QList<CustomValueChange>>();
            return fetchLog(store, key);
        },
        "customValuesLogProvider");

} // namespace lapidor
