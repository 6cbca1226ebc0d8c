#pragma once

// The merged feed of one lead or of all leads of a customer: history, activities, messages of
// the lead's conversations and the production tasks of its order, latest first.

#include "core/utils/date_time.h"
#include "features/leads/domain/lead.h"
#include "features/leads/domain/lead_activity.h"
#include "features/tasks/domain/task.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

enum class FeedKind { stage, owner, note, call, messageIn, messageOut, task };

struct FeedItem
{
    FeedKind kind = FeedKind::stage;
    DateTime at;
    QString title;
    std::optional<QString> body;
    std::optional<QString> author;
    // The contact name of the row's lead, only when the feed covers two or more leads.
    std::optional<QString> leadName;
    // Note and call rows: the activity, for correction and removal.
    std::optional<LeadActivity> activity;

    friend bool operator==(const FeedItem &, const FeedItem &) = default;
};

// What the feed reads of a conversation's message.
struct LeadFeedMessage
{
    bool incoming = false; // from the customer
    QString text;
    DateTime createdAt;
    std::optional<QString> authorName;

    friend bool operator==(const LeadFeedMessage &, const LeadFeedMessage &) = default;
};

// The rows of the leads' history, activities that are not removed, the messages of their
// conversations (each conversation once in the whole feed) and the tasks of their orders
// (each order once), latest first. Conversations of a lead: its own, then those the lookup
// gave under its id.
QList<FeedItem> buildActivityFeed(const QList<Lead> &leads,
    const QHash<QString, QStringList> &conversationIdsByLead,
    const QHash<QString, QList<LeadFeedMessage>> &messagesByConversation,
    const QHash<QString, QList<Task>> &tasksByOrder);

// The conversations of a lead in feed order: its own first, then the looked-up ones, each once.
QStringList leadConversationIds(const Lead &lead, const QStringList &lookedUp);

} // namespace lapidor
