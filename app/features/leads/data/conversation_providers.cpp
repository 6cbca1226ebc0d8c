/*
 * Wires the conversation stores to the signed-in session. The store providers select a small value
 * out of the auth state, give null when nobody is signed in, and otherwise build a REST store over
 * the shared client and clock. The future providers watch those stores and start one read each, or
 * answer with an empty value when the store is null. The conversion provider joins the leads
 * store, the conversation leads store and, if there is one, the distributor. Since each link is a
 * watch, a change of user travels from the auth state through the stores to the lists and threads
 * built on them.
 */
#include "features/leads/data/conversation_providers.h"

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client_provider.h"
#include "features/leads/data/distribution_providers.h"
#include "features/leads/data/leads_providers.h"

namespace lapidor {

namespace {

// Who is signed in where; empty without a user, so that no store is made.
QString signedInKey(const AuthState &state)
{
    // The empty key is what the store providers test with isEmpty() before they build anything.
    return state.user ? userAndTenantKey(state) : QString();
}

// A task that is already finished with a default value. The provider lambdas are plain functions
// returning a task, not coroutines, so their branch without a store needs a ready task to return.
template <typename T> QCoro::Task<T> nothing()
{
    co_return T {};
}

// The store is taken by value, so the coroutine frame holds a share of it. A read under way keeps
// its store alive even if the provider drops or replaces its own pointer meanwhile. The two
// helpers below rely on the same thing.
QCoro::Task<QList<Conversation>> fetchRecent(std::shared_ptr<ConversationsStore> store)
{
    co_return co_await store->recent();
}

// The id is a copy as well: the family lambda receives it by reference, and that reference need
// not outlive the lambda's return.
QCoro::Task<QList<ChatMessage>> fetchHistory(std::shared_ptr<MessagesStore> store, QString id)
{
    co_return co_await store->history(id);
}

QCoro::Task<std::optional<Conversation>> lookUp(
    std::shared_ptr<LeadConversationLookup> lookup, LeadConversationKey key)
{
    co_return co_await lookup->find(std::move(key));
}

// A new lead of a conversation goes to the rotation without a creator; the pick is not used.
QCoro::Task<void> assignNewLead(std::shared_ptr<LeadDistributor> distributor, QString leadId)
{
    co_await distributor->assignNew(std::move(leadId));
}

// The signed-in user as the writer of lead documents.
struct SignedInActor
{
    // Told apart from the actor's fields, so that the signed-out state does not depend on an id or
    // name being empty.
    bool signedIn = false;
    LeadActor actor;
    // Not passed to the store. It takes part in the comparison below, so the same user in another
    // organisation gives a different value and the store is made anew.
    QString tenant;

    friend bool operator==(const SignedInActor &, const SignedInActor &) = default;
};

SignedInActor signedInActor(const AuthState &state)
{
    if (!state.user)
        return {};
    // A missing tenant becomes an empty string, so a user without an organisation still counts as
    // signed in.
    return { true, LeadActor { state.user->id, state.user->fullName },
        state.tenantId.value_or(QString()) };
}

} // namespace

const Provider<std::shared_ptr<ConversationsStore>> conversationsStoreProvider {
    [](Ref &ref) -> std::shared_ptr<ConversationsStore> {
        // The select narrows the watch to the key, so changes of the auth state that keep the same
        // user and tenant leave the store in place.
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
        // Without a store the inbox resolves to an empty list, not to an error, and no request is
        // made.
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

const Provider<std::shared_ptr<ConversationLeadsStore>> conversationLeadsStoreProvider {
    [](Ref &ref) -> std::shared_ptr<ConversationLeadsStore> {
        // Selects the whole actor and not just the key, because the store signs what it writes
        // with the id and name; a changed full name therefore also makes a new store.
        const SignedInActor who = ref.watch(authProvider.select(&signedInActor));
        if (!who.signedIn)
            return nullptr;
        return std::make_shared<BackendConversationLeadsStore>(
            ref.watch(backendApiClientProvider), who.actor, ref.watch(clockProvider));
    },
    "conversationLeadsStoreProvider"
};

const Provider<std::shared_ptr<ConversationToLead>> conversationToLeadProvider {
    [](Ref &ref) -> std::shared_ptr<ConversationToLead> {
        const auto leads = ref.watch(leadsStoreProvider);
        const auto conversationLeads = ref.watch(conversationLeadsStoreProvider);
        // Both stores are required, one to find an open lead and one to link or create; the
        // distributor is not asked for until both exist.
        if (!leads || !conversationLeads)
            return nullptr;
        // Conversions work without distribution when the distributor cannot be had.
        std::shared_ptr<LeadDistributor> distributor;
        try {
            distributor = ref.watch(leadDistributorProvider);
        } catch (const std::exception &) {
            distributor = nullptr;
        }
        // Stays an empty function when there is no distributor, which ConversationToLead tests
        // before it tries to distribute.
        ConversationToLead::Distribute distribute;
        if (distributor) {
            // The lambda is not a coroutine itself. It passes its captured pointer by value into
            // assignNewLead, so the running task does not depend on the lambda's captures still
            // existing.
            distribute = [distributor](QString leadId) {
                return assignNewLead(distributor, std::move(leadId));
            };
        }
        return std::make_shared<ConversationToLead>(
            [leads] { return leads->recent(); }, conversationLeads, std::move(distribute));
    },
    "conversationToLeadProvider"
};

const Provider<std::shared_ptr<LeadConversationLookup>> leadConversationLookupProvider {
    [](Ref &ref) -> std::shared_ptr<LeadConversationLookup> {
        if (ref.watch(authProvider.select(&signedInKey)).isEmpty())
            return nullptr;
        return backendLeadConversationLookup(
            ref.watch(backendApiClientProvider), ref.watch(clockProvider));
    },
    "leadConversationLookupProvider"
};

const ProviderFamily<FutureProvider<std::optional<Conversation>>, LeadConversationKey>
    leadConversationProvider
    = FutureProvider<std::optional<Conversation>>::autoDisposeFamily<LeadConversationKey>(
        [](Ref &ref, const LeadConversationKey &key) -> QCoro::Task<std::optional<Conversation>> {
            const auto lookup = ref.watch(leadConversationLookupProvider);
            if (!lookup)
                return nothing<std::optional<Conversation>>();
            return lookUp(lookup, key);
        },
        "leadConversationProvider");

} // namespace lapidor
