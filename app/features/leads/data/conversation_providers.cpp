#include "features/leads/data/conversation_providers.h"

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"

namespace lapidor {

namespace {

// Who is signed in where; empty without a user, so that no store is made.
QString signedInKey(const AuthState &state)
{
    return state.user ? userAndTenantKey(state) : QString();
}

template <typename T> QCoro::Task<T> nothing()
{
    co_return T {};
}

QCoro::Task<QList<Conversation>> fetchRecent(std::shared_ptr<ConversationsStore> store)
{
    co_return co_await store->recent();
}

QCoro::Task<QList<ChatMessage>> fetchHistory(std::shared_ptr<MessagesStore> store, QString id)
{
    co_return co_await store->history(id);
}

} // namespace

const Provider<std::shared_ptr<ConversationsStore>> conversationsStoreProvider {
    [](Ref &ref) -> std::shared_ptr<ConversationsStore> {
        if (ref.watch(authProvider.select(&signedInKey)).isEmpty())
            return nullptr;
        return std::make_shared<BackendConversationsStore>(
            ref.watch(backendApiClientProvider), ref.watch(clockProvider));
    },
    "conversationsStoreProvider"
};

const Provider<std::shared_ptr<MessagesStore>> messagesStoreProvider {
    [](Ref &ref) -> std::shared_ptr<MessagesStore> {
        if (ref.watch(authProvider.select(&signedInKey)).isEmpty())
            return nullptr;
        return std::make_shared<BackendMessagesStore>(
            ref.watch(backendApiClientProvider), ref.watch(clockProvider));
    },
    "messagesStoreProvider"
};

const FutureProvider<QList<Conversation>> conversationsProvider {
    [](Ref &ref) -> QCoro::Task<QList<Conversation>> {
        const auto store = ref.watch(conversationsStoreProvider);
        if (!store)
            return nothing<QList<Conversation>>();
        return fetchRecent(store);
    },
    autoDisposeTag, "conversationsProvider"
};

const ProviderFamily<FutureProvider<QList<ChatMessage>>, QString> conversationMessagesProvider
    = FutureProvider<QList<ChatMessage>>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &id) -> QCoro::Task<QList<ChatMessage>> {
            const auto store = ref.watch(messagesStoreProvider);
            if (!store)
                return nothing<QList<ChatMessage>>();
            return fetchHistory(store, id);
        },
        "conversationMessagesProvider");

} // namespace lapidor
