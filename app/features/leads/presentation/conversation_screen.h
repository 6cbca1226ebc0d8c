#pragma once

#include "core/async/clock.h"
#include "core/network/creation_key.h"
#include "core/state/async_value.h"
#include "features/leads/domain/conversation_records.h"

#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace lapidor {

class ChatBubble;
class ProviderContainer;
class ReloadFailureBanner;
class StateView;
class ThemedLabel;

// The chat of one conversation as it was when opened: its history, a reply sent through the
// conversation's channel (a note of the call or visit for the direct one), and "В воронку",
// which puts the conversation into the funnel. The first reply to a conversation of a lead
// records the lead's first touch. A page without a route; Russian texts only.
//
// Object names: "conversation-screen", "conversation-title", "conversation-subtitle",
// "conversation-to-funnel", "conversation-in-funnel" (opens the leads screen),
// "conversation-history-state" (loading),
// "conversation-history-retry", "conversation-reload-failed" (above messages kept after a
// failed reload), "conversation-history-empty", "conversation-history",
// the bubbles "chat-message-<id>", "conversation-reply" and "conversation-send".
class ConversationScreen : public QWidget
{
    Q_OBJECT

public:
    ConversationScreen(
        ProviderContainer &container, Conversation conversation, QWidget *parent = nullptr);
    ~ConversationScreen() override;

    const Conversation &conversation() const { return m_conversation; }
    std::optional<QString> leadId() const { return m_leadId; }
    bool isSending() const { return m_sending; }
    bool isPuttingIntoFunnel() const { return m_funnelBusy; }
    QString subtitle() const;
    QPlainTextEdit *replyField() const { return m_reply; }
    QToolButton *sendButton() const { return m_send; }
    QToolButton *funnelButton() const { return m_toFunnel; }
    // "Обращение в воронке", shown once the conversation belongs to a lead.
    QToolButton *inFunnelButton() const { return m_inFunnel; }
    // Pushes the leads screen over the chat.
    void openFunnel();
    // Where the chat's notices show: above the reply bar.
    QWidget *noticeHost() const;
    // The bubbles shown, top to bottom.
    QList<ChatBubble *> bubbles() const;

    // The send action and the funnel action, as their buttons start them.
    void send();
    void putIntoFunnel();

Q_SIGNALS:
    // The back button: whoever opened the page closes it.
    void backRequested();

private:
    QCoro::Task<void> sendReply();
    QCoro::Task<void> runFunnel();
    void showHistory(const AsyncValue<QList<ChatMessage>> &value);
    void showMessages();
    void refreshBar();
    void fitReplyHeight();

    ProviderContainer &m_container;
    std::shared_ptr<Clock> m_clock;
    const Conversation m_conversation;
    std::optional<QString> m_leadId;
    QList<ChatMessage> m_sent;
    // The unsent reply's key: sending the same reply again after a failure repeats it.
    CreationKey m_replyKey;
    std::optional<QList<ChatMessage>> m_history;
    bool m_sending = false;
    bool m_funnelBusy = false;

    ThemedLabel *m_subtitle;
    QToolButton *m_toFunnel;
    QToolButton *m_inFunnel;
    QStackedWidget *m_body;
    StateView *m_loading;
    StateView *m_failedPage;
    ReloadFailureBanner *m_reloadFailed = nullptr;
    ThemedLabel *m_empty;
    QWidget *m_emptyPage;
    QScrollArea *m_scroll;
    QWidget *m_messagesHost;
    QVBoxLayout *m_messages;
    QPlainTextEdit *m_reply;
    QToolButton *m_send;
};

// Opens the chat of the conversation over host, as a page; completes when it is closed.
QCoro::Task<void> openLeadConversation(
    QWidget *host, ProviderContainer &container, Conversation conversation);

} // namespace lapidor
