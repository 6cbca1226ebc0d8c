#pragma once

#include "core/state/providers.h"
#include "features/leads/data/conversation_leads_store.h"
#include "features/leads/data/conversation_stores.h"
#include "features/leads/data/conversation_to_lead.h"
#include "features/leads/data/lead_conversation_lookup.h"
#include "features/leads/domain/conversation_records.h"

#include <QList>
#include <QString>

#include <memory>

namespace lapidor {

// The stores exist while a user is signed in (null otherwise) and are made anew for each
// user and organisation.
extern const Provider<std::shared_ptr<ConversationsStore>> conversationsStoreProvider;
extern const Provider<std::shared_ptr<MessagesStore>> messagesStoreProvider;

// The inbox; empty without a store. Dropped when unwatched, so each opening reads afresh.
extern const FutureProvider<QList<Conversation>> conversationsProvider;
// One thread's history by conversation id; empty without a store.
extern const ProviderFamily<FutureProvider<QList<ChatMessage>>, QString>
    conversationMessagesProvider;

// Writes leads made from conversations, signed by the signed-in user; null without one.
extern const Provider<std::shared_ptr<ConversationLeadsStore>> conversationLeadsStoreProvider;

// Puts a conversation into the funnel and hands a new lead to the rotation (without one when
// the distributor is absent or cannot be read); null while nobody is signed in. Made anew when
// the leads store, the conversation leads store or the distributor changes.
extern const Provider<std::shared_ptr<ConversationToLead>> conversationToLeadProvider;

// The conversation of a lead: the lookup over the client, and its result by key (none while
// nobody is signed in). Dropped when no lead sheet watches it.
extern const Provider<std::shared_ptr<LeadConversationLookup>> leadConversationLookupProvider;
extern const ProviderFamily<FutureProvider<std::optional<Conversation>>, LeadConversationKey>
    leadConversationProvider;

} // namespace lapidor
