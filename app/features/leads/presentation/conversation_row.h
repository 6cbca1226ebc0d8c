#pragma once

#include "core/utils/date_time.h"
#include "features/leads/domain/conversation_records.h"

#include <QWidget>

namespace lapidor {

class Badge;
class PressTracker;

// The inbox's time of a last message: HH:mm on the day of now, else dd.MM; a time with a
// zone is read in local time.
QString inboxTimeText(const DateTime &lastMessageAt, const DateTime &now);

// One conversation of the inbox: the channel's avatar, the name (bold while it needs
// attention), channel, status and funnel mark over the last message, the time and the unread
// count. Activated by a click, Enter or Space. Painted by itself, so a long inbox stays cheap.
//
// Object name: "conversation-<id>"; the count is "conversation-unread".
class ConversationRow : public QWidget
{
    Q_OBJECT

public:
    ConversationRow(
        const Conversation &conversation, const DateTime &now, QWidget *parent = nullptr);

    const Conversation &conversation() const { return m_conversation; }
    QString title() const { return m_title; }
    // The lines under the name, joined by a line feed.
    QString subtitle() const { return m_subtitle; }
    QString timeText() const { return m_time; }
    bool isEmphasised() const { return m_emphasised; }
    Badge *unreadBadge() const { return m_badge; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void activated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Conversation m_conversation;
    QString m_title;
    QString m_subtitle;
    QString m_time;
    bool m_emphasised;
    Badge *m_badge;
    PressTracker *m_press;
};

} // namespace lapidor
