#pragma once

#include "features/leads/domain/lead.h"
#include "features/leads/domain/lead_feed.h"
#include "features/tasks/domain/task.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace lapidor {

// Whose feed: one lead, or every lead of a customer.
struct FeedScope
{
    QString id;
    bool customer = false;

    friend bool operator==(const FeedScope &, const FeedScope &) = default;
    friend bool operator<(const FeedScope &a, const FeedScope &b)
    {
        return a.customer != b.customer ? a.customer < b.customer : a.id < b.id;
    }
    friend size_t qHash(const FeedScope &scope, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, scope.id, scope.customer);
    }
};

struct LeadFeed
{
    bool incomplete = false; // some messages or tasks could not be read
    QList<FeedItem> items;
};

struct ActivityFeedValue
{
    LeadFeed feed;
    QList<Lead> leads;
};

// The ids of the conversations linked to a lead.
using LeadConversationIds = std::function<QCoro::Task<QStringList>(QString leadId)>;
// The messages of a conversation.
using ConversationHistory = std::function<QCoro::Task<QList<LeadFeedMessage>>(QString id)>;
// The production tasks of an order.
using OrderTasks = std::function<QCoro::Task<QList<Task>>(QString orderId)>;

// Reads, one request after another, the looked-up conversations of each lead (when there is a
// lookup), the messages of each conversation once and the tasks of each order once, and builds
// the feed. A failed part only marks the feed incomplete; a conversation that failed is asked
// again when a later lead names it.
QCoro::Task<LeadFeed> loadActivityFeed(QList<Lead> leads, std::optional<LeadConversationIds> lookup,
    ConversationHistory history, OrderTasks tasks);

} // namespace lapidor
