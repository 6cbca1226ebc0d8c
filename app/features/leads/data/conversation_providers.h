#pragma once

#include "core/state/providers.h"
#include "features/leads/data/conversation_stores.h"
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

} // namespace lapidor
