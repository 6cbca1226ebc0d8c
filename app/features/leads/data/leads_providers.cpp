/*
 * Ties the leads stores to the signed-in user and turns their answers into values the screens can
 * watch. Control runs from the auth state to a store provider, which yields null while nobody is
 * signed in, and from there to the future providers, which start a small coroutine on the store or
 * give an empty or default value without one. The activity feed joins the leads store with
 * messages, conversations and tasks by handing callbacks to loadActivityFeed. The provider lambdas
 * are plain functions: they use ref before the coroutine is started and pass it copies, so no
 * coroutine holds ref or a key reference across a suspension.
 */
#include "features/leads/data/leads_providers.h"

#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "features/leads/data/backend_leads_store.h"
#include "features/leads/data/conversation_providers.h"
#include "features/leads/data/conversation_stores.h"
#include "features/leads/data/lead_sla_store.h"
#include "features/tasks/data/tasks_providers.h"

namespace lapidor {

namespace {

// A finished answer wrapped in a task, because the provider lambdas are not coroutines and have to
// return a task on the signed-out path too.
QCoro::Task<QList<Lead>> noLeads()
{
    co_return QList<Lead> {};
}

// The store is taken by value: the coroutine frame then shares ownership, and the store outlives
// the await even if a sign-out replaces it in its provider meanwhile.
QCoro::Task<QList<Lead>> recentLeads(std::shared_ptr<LeadsStore> store)
{
    co_return co_await store->recent();
}

// The time is a copy as well, since the family hands its key over by reference and the request may
// still be running after the provider lambda has returned.
QCoro::Task<QList<Lead>> leadsTouchedSince(std::shared_ptr<LeadsStore> store, DateTime time)
{
    co_return co_await store->touchedSince(time);
}

QCoro::Task<LeadSlaSettings> defaultSlaSettings()
{
    co_return LeadSlaSettings {};
}

// A failed load passes on as a failure; the default settings stand in for a missing store, not for
// an error.
QCoro::Task<LeadSlaSettings> loadSlaSettings(std::shared_ptr<LeadSlaStore> store)
{
    co_return co_await store->load();
}

// Without a store a conversation reads as having no messages, while an exception from history goes
// on to the feed loader.
QCoro::Task<QList<LeadFeedMessage>> feedMessages(
    std::shared_ptr<MessagesStore> store, QString conversationId)
{
    QList<LeadFeedMessage> messages;
    if (!store)
        co_return messages;
    for (const ChatMessage &message : co_await store->history(conversationId)) {
        // The feed message carries a flag in place of the direction: true for incoming, false for
        // outgoing.
        messages.append(LeadFeedMessage { message.direction == MessageDirection::incoming,
            message.text, message.createdAt, message.authorName });
    }
    co_return messages;
}

// The ids of the lead's conversations as the conversations side lists them.
QCoro::Task<QStringList> conversationIdsOfLead(
    std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock, QString leadId)
{
    QStringList ids;
    for (const Conversation &conversation :
        co_await conversationsOfLead(std::move(client), clock->now(), std::move(leadId)))
        ids.append(conversation.id);
    co_return ids;
}

QCoro::Task<QList<Task>> orderTasks(std::shared_ptr<TasksRepository> repository, QString orderId)
{
    co_return co_await repository->getTasks(orderId);
}

// Reads the leads first, then builds the feed from them. With no store, or with an unknown lead
// id, the leads stay empty and the feed is still loaded from that empty list. An exception while
// reading the leads leaves here before any callback is handed on.
QCoro::Task<ActivityFeedValue> loadFeedOfScope(std::shared_ptr<LeadsStore> store, FeedScope scope,
    std::optional<LeadConversationIds> lookup, ConversationHistory history, OrderTasks tasks)
{
    ActivityFeedValue value;
    if (store) {
        // The flag decides what scope.id means: a customer's id, giving all leads of that
        // customer, or a lead's id, giving one lead at most.
        if (scope.customer) {
            value.leads = co_await store->ofCustomer(scope.id);
        } else if (std::optional<Lead> lead = co_await store->byId(scope.id)) {
            value.leads.append(std::move(*lead));
        }
    }
    // The leads remain in the value beside the feed, so a watcher gets both from the same read.
    value.feed = co_await loadActivityFeed(
        value.leads, std::move(lookup), std::move(history), std::move(tasks));
    co_return value;
}

} // namespace

const Provider<std::shared_ptr<LeadsStore>> leadsStoreProvider {
    [](Ref &ref) -> std::shared_ptr<LeadsStore> {
        // The whole user, not only id and name: another organisation gets another store.
        const std::optional<User> user = ref.watch(authProvider.select(authUser));
        // Returning here leaves the client and the clock unwatched, so their changes rebuild
        // nothing while nobody is signed in.
        if (!user)
            return nullptr;
        return std::make_shared<BackendLeadsStore>(ref.watch(backendApiClientProvider),
            LeadActor { user->id, user->fullName }, ref.watch(clockProvider));
    },
    "leadsStoreProvider"
};

// Watching the store means that a sign-in, a sign-out or a change of user reads the list anew.
const FutureProvider<QList<Lead>> leadsProvider { [](Ref &ref) -> QCoro::Task<QList<Lead>> {
                                                     const auto store
                                                         = ref.watch(leadsStoreProvider);
                                                     if (!store)
                                                         return noLeads();
                                                     return recentLeads(store);
                                                 },
    autoDisposeTag, "leadsProvider" };

// Each distinct time is an entry of its own with its own request. A caller must keep the time
// stable between builds: one taken afresh from the clock each time would start a new request
// instead of finding the loaded list.
const ProviderFamily<FutureProvider<QList<Lead>>, DateTime> leadsTouchedSinceProvider
    = FutureProvider<QList<Lead>>::autoDisposeFamily<DateTime>(
        [](Ref &ref, const DateTime &time) -> QCoro::Task<QList<Lead>> {
            const auto store = ref.watch(leadsStoreProvider);
            if (!store)
                return noLeads();
            return leadsTouchedSince(store, time);
        },
        "leadsTouchedSinceProvider");

const Provider<std::shared_ptr<LeadSlaStore>> leadSlaStoreProvider {
    [](Ref &ref) -> std::shared_ptr<LeadSlaStore> {
        // The user is tested for presence and not passed to the store, yet watching it still
        // replaces the store when the user changes.
        if (!ref.watch(authProvider.select(authUser)))
            return nullptr;
        return std::make_shared<BackendLeadSlaStore>(ref.watch(backendApiClientProvider));
    },
    "leadSlaStoreProvider"
};

const FutureProvider<LeadSlaSettings> leadSlaSettingsProvider {
    [](Ref &ref) -> QCoro::Task<LeadSlaSettings> {
        const auto store = ref.watch(leadSlaStoreProvider);
        if (!store)
            return defaultSlaSettings();
        return loadSlaSettings(store);
    },
    autoDisposeTag, "leadSlaSettingsProvider"
};

const Provider<std::shared_ptr<LeadTouchStore>> leadTouchStoreProvider {
    [](Ref &ref) -> std::shared_ptr<LeadTouchStore> {
        const std::optional<User> user = ref.watch(authProvider.select(authUser));
        if (!user)
            return nullptr;
        return std::make_shared<BackendLeadTouchStore>(
            ref.watch(backendApiClientProvider), user->id, ref.watch(clockProvider));
    },
    "leadTouchStoreProvider"
};

const Provider<std::shared_ptr<LeadActivityStore>> leadActivityStoreProvider {
    [](Ref &ref) -> std::shared_ptr<LeadActivityStore> {
        const std::optional<User> user = ref.watch(authProvider.select(authUser));
        if (!user)
            return nullptr;
        // The owner flag goes in as a plain value, so watching it is what keeps a store from
        // working on with an outdated one.
        return std::make_shared<BackendLeadActivityStore>(ref.watch(backendApiClientProvider),
            LeadActor { user->id, user->fullName }, ref.watch(isOwnerProvider),
            ref.watch(clockProvider));
    },
    "leadActivityStoreProvider"
};

const ProviderFamily<FutureProvider<ActivityFeedValue>, FeedScope> activityFeedProvider
    = FutureProvider<ActivityFeedValue>::autoDisposeFamily<FeedScope>(
        [](Ref &ref, const FeedScope &scope) -> QCoro::Task<ActivityFeedValue> {
            const auto store = ref.watch(leadsStoreProvider);
            const auto messages = ref.watch(messagesStoreProvider);
            // Stays unset while the lookup flag is off, and the client and the clock are then not
            // watched for it.
            std::optional<LeadConversationIds> lookup;
            if (ref.watch(leadConversationLookupProvider)) {
                // The callbacks own copies of the shared pointers because the loader calls them
                // after this lambda has returned.
                lookup = [client = ref.watch(backendApiClientProvider),
                             clock = ref.watch(clockProvider)](QString leadId) {
                    return conversationIdsOfLead(client, clock, std::move(leadId));
                };
            }
            // A null messages store is captured as it is; feedMessages deals with it.
            ConversationHistory history
                = [messages](QString id) { return feedMessages(messages, std::move(id)); };
            // Read, not watched: a new tasks repository does not by itself reload a feed that is
            // already shown.
            OrderTasks tasks = [repository = ref.read(tasksRepositoryProvider)](QString orderId) {
                return orderTasks(repository, std::move(orderId));
            };
            return loadFeedOfScope(
                store, scope, std::move(lookup), std::move(history), std::move(tasks));
        },
        "activityFeedProvider");

} // namespace lapidor
