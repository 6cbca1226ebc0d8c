#pragma once

#include "core/async/clock.h"
#include "core/state/async_value.h"
#include "features/leads/domain/conversation_records.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QStackedWidget;
class QToolButton;

namespace lapidor {

class ReloadFailureBanner;

class Chip;
class ConversationRow;
class LazyColumn;
class PageHeader;
class ProviderContainer;
class StateView;
class ThemedLabel;

// The inbox: the conversations the server gives, in three views with their counts, latest
// first, bold while they need attention. A row opens the chat over the inbox; coming back
// loads the inbox again. A page without a route; Russian texts only.
//
// Object names: "conversations-screen", "conversations-funnel" (opens the leads screen),
// "conversations-refresh" (F5 too),
// "conversations-state" (loading and failure, with its "Повторить"),
// "conversations-chip-active", "conversations-chip-unassigned", "conversations-chip-closed",
// "conversations-size-notice", "conversations-list", "conversations-empty", and the rows
// "conversation-<id>".
class ConversationsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit ConversationsScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~ConversationsScreen() override;

    ConversationFilter filter() const { return m_filter; }
    void setFilter(ConversationFilter filter);
    // The rows made so far, top to bottom.
    QList<ConversationRow *> rows() const;
    // The chat opened from the inbox, while it is open.
    QWidget *openChat() const { return m_chat; }

Q_SIGNALS:
    // The back button: whoever opened the page closes it.
    void backRequested();

private:
    void refresh();
    void showConversations(const AsyncValue<QList<Conversation>> &value);
    void showList();
    void openConversation(const Conversation &conversation);
    void openFunnel();

    ProviderContainer &m_container;
    std::shared_ptr<Clock> m_clock;
    ConversationFilter m_filter = ConversationFilter::unassigned;
    std::optional<QList<Conversation>> m_loaded;

    PageHeader *m_header;
    QStackedWidget *m_body;
    StateView *m_state;
    ReloadFailureBanner *m_reloadFailure;
    QWidget *m_loadedPage;
    QList<Chip *> m_chips;
    ThemedLabel *m_sizeNotice;
    QStackedWidget *m_listStack;
    ThemedLabel *m_empty;
    LazyColumn *m_list;
    QPointer<QWidget> m_chat;
};

} // namespace lapidor
