#pragma once

#include "features/leads/domain/conversation_records.h"

#include <QWidget>

namespace lapidor {

// The bubble's caption: dd.MM HH:mm of the message, and for an outgoing one " · " and its
// status; a time with a zone is read in local time.
QString bubbleCaption(const ChatMessage &message);
// The bubble's text: the message's, or "[вложение]" for an empty one with an attachment.
QString bubbleBody(const ChatMessage &message);

// One message of a chat as a row of the history: incoming on the left on the surface
// container, outgoing on the right on the primary container, at most 420 px wide with 12 px
// corners; the caption under the text takes the error colour for a failed message. Painted by
// itself; its height follows its width.
//
// Object name: "chat-message-<id>".
class ChatBubble : public QWidget
{
    Q_OBJECT

public:
    static constexpr int maxBubbleWidth = 420;

    explicit ChatBubble(const ChatMessage &message, QWidget *parent = nullptr);

    const ChatMessage &message() const { return m_message; }
    QString body() const { return m_body; }
    QString caption() const { return m_caption; }
    bool isOutgoing() const { return m_message.direction == MessageDirection::outgoing; }
    // Where the bubble is drawn within the row.
    QRect bubbleRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Layout
    {
        QRect bubble;
        QRect text;
        QRect caption;
        QStringList lines;
    };
    Layout layoutFor(int width) const;
    QFont bodyFont() const;
    QFont captionFont() const;

    ChatMessage m_message;
    QString m_body;
    QString m_caption;
};

} // namespace lapidor
