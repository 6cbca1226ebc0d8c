/*
 * Builds one timeline out of histories, activities, messages and order tasks. buildActivityFeed
 * goes through the leads in the given order, and the add functions append rows to a shared list
 * that is sorted once at the end. Two sets covering the whole feed keep a conversation or order
 * shared by several leads from appearing twice. The lookups are passed in as hashes, and an id
 * missing from them simply adds no rows.
 */
#include "features/leads/domain/lead_feed.h"

#include "core/utils/display_text.h"

#include <QSet>

#include <algorithm>

namespace lapidor {

namespace {

constexpr qsizetype feedMessageLength = 140;

// Long messages are cut to 139 characters and "…", between whole clusters.
QString feedMessageBody(const QString &text)
{
    if (text.size() <= feedMessageLength)
        return text;
    // One unit is kept back for the ellipsis, so the cut text stays within the 140 limit; a text
    // of exactly 140 is returned whole.
    return saneText(text, feedMessageLength - 1) + QStringLiteral("…");
}

// An empty process name is treated like a missing one, so the title falls back to the task's
// stage.
QString taskName(const Task &task)
{
    if (task.processName && !task.processName->isEmpty())
        return *task.processName;
    return task.stage;
}

FeedItem feedRow(
    FeedKind kind, const DateTime &at, QString title, const std::optional<QString> &leadName)
{
    FeedItem item;
    item.kind = kind;
    item.at = at;
    item.title = std::move(title);
    item.leadName = leadName;
    return item;
}

void addHistoryRows(QList<FeedItem> &rows, const Lead &lead, const std::optional<QString> &name)
{
    for (const LeadLogEntry &entry : lead.history) {
        // Every kind other than owner is shown as a stage row.
        FeedItem row = feedRow(entry.kind == LeadLogKind::owner ? FeedKind::owner : FeedKind::stage,
            entry.at, entry.describe(), name);
        row.author = entry.byName;
        rows.append(std::move(row));
    }
}

void addActivityRows(QList<FeedItem> &rows, const Lead &lead, const std::optional<QString> &name)
{
    for (const LeadActivity &activity : lead.activities) {
        if (activity.deleted)
            continue;
        QString title = leadActivityKindLabel(activity.kind);
        if (activity.editedAt)
            title += QStringLiteral(" · исправлено");
        // Every activity kind other than note becomes a call row; the title still carries the
        // exact kind's label.
        FeedItem row
            = feedRow(activity.kind == LeadActivityKind::note ? FeedKind::note : FeedKind::call,
                activity.at, std::move(title), name);
        // An empty text leaves the body as none, so a reader needs only one test for "no body".
        if (!activity.body.isEmpty())
            row.body = activity.body;
        row.author = activity.byName;
        row.activity = activity;
        rows.append(std::move(row));
    }
}

void addMessageRows(QList<FeedItem> &rows, const QList<LeadFeedMessage> &messages,
    const std::optional<QString> &name)
{
    for (const LeadFeedMessage &message : messages) {
        FeedItem row = feedRow(message.incoming ? FeedKind::messageIn : FeedKind::messageOut,
            message.createdAt,
            message.incoming ? QStringLiteral("Сообщение клиента")
                             : QStringLiteral("Ответ клиенту"),
            name);
        // Incoming rows get no author, since their title already says that the customer wrote.
        if (!message.incoming)
            row.author = message.authorName;
        row.body = feedMessageBody(message.text);
        rows.append(std::move(row));
    }
}

void addTaskRows(
    QList<FeedItem> &rows, const QList<Task> &tasks, const std::optional<QString> &name)
{
    for (const Task &task : tasks) {
        if (task.deleted)
            continue;
        FeedItem set = feedRow(FeedKind::task, task.createdAt,
            QStringLiteral("Задача поставлена: ") + taskName(task), name);
        set.body = task.assigneeName;
        rows.append(set);
        // A completed task gives two rows, one at its creation and one at its completion, which
        // the final sort may place far apart.
        if (task.completedAt) {
            FeedItem done = feedRow(FeedKind::task, *task.completedAt,
                QStringLiteral("Задача выполнена: ") + taskName(task), name);
            done.body = task.assigneeName;
            rows.append(std::move(done));
        }
    }
}

} // namespace

QStringList leadConversationIds(const Lead &lead, const QStringList &lookedUp)
{
    QStringList ids;
    if (lead.conversationId)
        ids.append(*lead.conversationId);
    // With c1 as the lead's own conversation and c2, c1, c2 looked up, the result is c1, c2.
    for (const QString &id : lookedUp) {
        if (!ids.contains(id))
            ids.append(id);
    }
    return ids;
}

QList<FeedItem> buildActivityFeed(const QList<Lead> &leads,
    const QHash<QString, QStringList> &conversationIdsByLead,
    const QHash<QString, QList<LeadFeedMessage>> &messagesByConversation,
    const QHash<QString, QList<Task>> &tasksByOrder)
{
    // With a single lead the name would be the same on every row, so it is left out.
    const bool named = leads.size() >= 2;
    QList<FeedItem> rows;
    QSet<QString> usedConversations;
    QSet<QString> usedOrders;
    for (const Lead &lead : leads) {
        const std::optional<QString> name
            = named ? std::optional<QString>(lead.contactName) : std::nullopt;
        addHistoryRows(rows, lead, name);
        addActivityRows(rows, lead, name);
        for (const QString &id : leadConversationIds(lead, conversationIdsByLead.value(lead.id))) {
            // A conversation shared by two leads goes to the one earlier in the list, and its rows
            // carry that lead's name.
            if (usedConversations.contains(id))
                continue;
            usedConversations.insert(id);
            addMessageRows(rows, messagesByConversation.value(id), name);
        }
        // The same first-come rule applies to orders: later leads with this order add no task
        // rows.
        if (lead.orderId && !usedOrders.contains(*lead.orderId)) {
            usedOrders.insert(*lead.orderId);
            addTaskRows(rows, tasksByOrder.value(*lead.orderId), name);
        }
    }
    // Rows of the same moment keep the order in which they were added: within a lead history,
    // activities, messages, then tasks. An unstable sort could shuffle them between calls.
    std::stable_sort(
        rows.begin(), rows.end(), [](const FeedItem &a, const FeedItem &b) { return a.at > b.at; });
    return rows;
}

} // namespace lapidor
