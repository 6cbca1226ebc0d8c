/*
 * Gathers what the activity feed of some leads is built from. For each lead in turn it reads the
 * linked conversations, their messages and the tasks of the order into maps, then hands the maps
 * to buildActivityFeed. A failed read is logged and skipped, so the feed is still built from the
 * rest.
 */
#include "features/leads/data/lead_activity_feed.h"

#include <QHash>
#include <QLoggingCategory>

#include <exception>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcLeadFeed, "leads.feed", QtWarningMsg)

void logFailedPart(const char *what, const QString &id)
{
    // The bare throw raises the exception being handled again to learn its type. It may only run
    // inside a catch block; without an active exception it would end the program.
    try {
        throw;
    } catch (const std::exception &error) {
        qCWarning(lcLeadFeed).noquote() << what << id << "failed:" << error.what();
    } catch (...) {
        qCWarning(lcLeadFeed).noquote() << what << id << "failed";
    }
}

} // namespace

QCoro::Task<LeadFeed> loadActivityFeed(QList<Lead> leads, std::optional<LeadConversationIds> lookup,
    ConversationHistory history, OrderTasks tasks)
{
    LeadFeed feed;
    QHash<QString, QStringList> conversationIdsByLead;
    QHash<QString, QList<LeadFeedMessage>> messagesByConversation;
    QHash<QString, QList<Task>> tasksByOrder;
    for (const Lead &lead : leads) {
        if (lookup) {
            try {
                conversationIdsByLead.insert(lead.id, co_await (*lookup)(lead.id));
            } catch (...) {
                logFailedPart("conversations of lead", lead.id);
                feed.incomplete = true;
            }
        }
        // value() gives an empty list when there was no lookup or it failed, so ids known from the
        // lead alone can still be read.
        for (const QString &id : leadConversationIds(lead, conversationIdsByLead.value(lead.id))) {
            if (messagesByConversation.contains(id))
                continue;
            try {
                // The insert happens only after a successful read, so a failed id stays out of the
                // map. A later success does not clear the incomplete mark.
                messagesByConversation.insert(id, co_await history(id));
            } catch (...) {
                logFailedPart("messages of conversation", id);
                feed.incomplete = true;
            }
        }
        if (lead.orderId && !tasksByOrder.contains(*lead.orderId)) {
            try {
                tasksByOrder.insert(*lead.orderId, co_await tasks(*lead.orderId));
            } catch (...) {
                logFailedPart("tasks of order", *lead.orderId);
                feed.incomplete = true;
            }
        }
    }
    feed.items
        = buildActivityFeed(leads, conversationIdsByLead, messagesByConversation, tasksByOrder);
    co_return feed;
}

} // namespace lapidor
