/*
 * Shows one conversation with its history, a reply field and the action that turns it into a lead.
 * The history arrives through an observed provider and is merged with the replies sent from this
 * screen, so a reply is visible before the next reload. Sending and the funnel action run as
 * detached coroutines: each raises a busy flag, awaits a store, and touches the screen again only
 * after checking that it still exists. refreshBar brings the bar and buttons in line with those
 * flags and the lead id, and has to be called after any of them changes.
 */
#include "features/leads/presentation/conversation_screen.h"

#include "core/async/detached.h"
#include "core/async/task_registry.h"
#include "core/auth/auth_providers.h"
#include "core/state/consumer.h"
#include "core/utils/errors.h"
#include "core/widgets/content_width.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/leads/data/conversation_providers.h"
#include "features/leads/data/leads_providers.h"
#include "features/leads/presentation/chat_bubble.h"
#include "features/leads/presentation/lead_failure_text.h"
#include "features/leads/presentation/leads_screen.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcChat, "lapidor.leads.chat", QtWarningMsg)

constexpr int replyMaxLines = 5;

// Takes the store and the id by value: the coroutine is launched detached and may outlive the
// caller's variables. A failure ends in the log, since the reader did not ask for this action and
// can do nothing about it.
QCoro::Task<void> markReadQuietly(std::shared_ptr<ConversationsStore> store, QString id)
{
    try {
        co_await store->markRead(id);
    } catch (...) {
        qCWarning(lcChat).noquote() << QStringLiteral("conversation.markRead failed: ")
                + describeError(std::current_exception());
    }
}

// Runs on whether the chat is still open or not: it holds what it needs itself.
QCoro::Task<void> recordFirstTouch(
    std::shared_ptr<LeadTouchStore> store, QString leadId, ProviderContainer *container)
{
    try {
        // The leads are read again only when the store answers true; otherwise the cached list is
        // kept.
        if (co_await store->recordFirstTouch(leadId, QStringLiteral("msg_out")))
            container->invalidate(leadsProvider);
    } catch (...) {
        qCWarning(lcChat).noquote()
            << QStringLiteral("lead.firstTouch failed: ") + describeError(std::current_exception());
    }
}

} // namespace

ConversationScreen::ConversationScreen(
    ProviderContainer &container, Conversation conversation, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_clock(container.read(clockProvider))
    , m_conversation(std::move(conversation))
    , m_leadId(m_conversation.leadId)
    , m_subtitle(new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 12, this))
    , m_toFunnel(iconButton(QStringLiteral("playlist_add"), QStringLiteral("В воронку"),
          QStringLiteral("conversation-to-funnel"), this))
    , m_inFunnel(iconButton(QStringLiteral("filter_alt"), QStringLiteral("Обращение в воронке"),
          QStringLiteral("conversation-in-funnel"), this))
    , m_body(new QStackedWidget(this))
    , m_loading(new StateView(m_body))
    , m_empty(new ThemedLabel(
          QStringLiteral("Сообщений пока нет"), &ColorScheme::onSurfaceVariant, 16, m_body))
    , m_scroll(new QScrollArea(m_body))
    , m_messagesHost(new QWidget(m_scroll))
    , m_messages(new QVBoxLayout(m_messagesHost))
    , m_reply(new QPlainTextEdit(this))
    , m_send(iconButton(QStringLiteral("send"), QStringLiteral("Отправить"),
          QStringLiteral("conversation-send"), this))
{
    setObjectName(QStringLiteral("conversation-screen"));

    // App bar: back, the name with channel, status and funnel mark under it, the funnel action.
    auto *appBar = new QWidget(this);
    appBar->setFixedHeight(64);
    auto *barRow = new QHBoxLayout(appBar);
    barRow->setContentsMargins(4, 0, 8, 0);
    barRow->setSpacing(8);
    auto *back = iconButton(QStringLiteral("arrow_back"), QStringLiteral("Назад"),
        QStringLiteral("conversation-back"), appBar);
    connect(back, &QToolButton::clicked, this, &ConversationScreen::backRequested);
    // A long name is cut with an ellipsis; the whole name is its accessible name.
    auto *title = new ElidedLabel(&ColorScheme::onSurface, 20, appBar, QFont::Medium);
    title->setFullText(m_conversation.shownTitle());
    title->setObjectName(QStringLiteral("conversation-title"));
    m_subtitle->setObjectName(QStringLiteral("conversation-subtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    // With the Ignored policy the subtitle's length has no say in the bar's width, so a long one
    // cannot push the funnel button out.
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addStretch(1);
    titles->addWidget(title);
    titles->addWidget(m_subtitle);
    titles->addStretch(1);
    barRow->addWidget(back);
    barRow->addLayout(titles, 1);
    m_toFunnel->setParent(appBar);
    barRow->addWidget(m_toFunnel);
    connect(m_toFunnel, &QToolButton::clicked, this, &ConversationScreen::putIntoFunnel);
    m_inFunnel->setParent(appBar);
    barRow->addWidget(m_inFunnel);
    connect(m_inFunnel, &QToolButton::clicked, this, &ConversationScreen::openFunnel);

    // History.
    m_loading->setObjectName(QStringLiteral("conversation-history-state"));
    // Loading is the first page, so the screen is not blank until showHistory gets its first
    // value.
    m_loading->showLoading(QString());
    m_body->addWidget(m_loading);
    m_failedPage = new StateView(m_body);
    m_reloadFailed = new ReloadFailureBanner(this);
    m_failedPage->retryButton()->setObjectName(QStringLiteral("conversation-history-retry"));
    // Retry only invalidates the provider; the new result comes back through the observer set up
    // at the end of the constructor. The banner's retry takes the same path.
    connect(m_failedPage, &StateView::retryRequested, this,
        [this] { m_container.invalidate(conversationMessagesProvider(m_conversation.id)); });
    m_body->addWidget(m_failedPage);
    m_reloadFailed->setObjectName(QStringLiteral("conversation-reload-failed"));
    connect(m_reloadFailed, &ReloadFailureBanner::retryRequested, this,
        [this] { m_container.invalidate(conversationMessagesProvider(m_conversation.id)); });
    m_empty->setObjectName(QStringLiteral("conversation-history-empty"));
    m_emptyPage = centred(m_empty, m_body);
    m_body->addWidget(m_emptyPage);
    m_scroll->setObjectName(QStringLiteral("conversation-history"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_messages->setContentsMargins(0, 8, 0, 8);
    m_messages->setSpacing(0);
    m_messages->addStretch(1);
    m_scroll->setWidget(m_messagesHost);
    m_body->addWidget(m_scroll);
    // The view opens at the latest message and stays there as the history grows.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this,
        [this](int, int max) { m_scroll->verticalScrollBar()->setValue(max); });

    // Reply bar.
    auto *replyBar = new QWidget(this);
    auto *replyRow = new QHBoxLayout(replyBar);
    replyRow->setContentsMargins(16, 8, 8, 8);
    replyRow->setSpacing(8);
    m_reply->setObjectName(QStringLiteral("conversation-reply"));
    m_reply->setPlaceholderText(m_conversation.channel == MessageChannel::direct
            ? QStringLiteral("Запись о разговоре")
            : QStringLiteral("Ответ в ") + MessageChannelX::label(m_conversation.channel));
    m_reply->setAccessibleName(m_reply->placeholderText());
    m_reply->setTabChangesFocus(true);
    m_reply->setFont(sizedFont(m_reply->font(), 16));
    m_reply->document()->setDocumentMargin(8);
    m_reply->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(m_reply->document()->documentLayout(),
        &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { fitReplyHeight(); });
    // Called once by hand, because the signal reports only changes and the empty field needs its
    // height from the start.
    fitReplyHeight();
    replyRow->addWidget(m_reply, 1, Qt::AlignBottom);
    m_send->setParent(replyBar);
    replyRow->addWidget(m_send, 0, Qt::AlignBottom);
    connect(m_send, &QToolButton::clicked, this, &ConversationScreen::send);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(appBar);
    // History and reply keep to a reading width on a wide window.
    auto *content = new QWidget(this);
    auto *contentRows = new QVBoxLayout(content);
    contentRows->setContentsMargins(0, 0, 0, 0);
    contentRows->setSpacing(0);
    contentRows->addWidget(m_reloadFailed);
    contentRows->addWidget(m_body, 1);
    contentRows->addWidget(replyBar);
    column->addWidget(contentColumn(content, ContentWidth::Text, this), 1);
    refreshBar();

    // Opening the chat reads it: the mark is not waited for.
    if (m_conversation.unreadCount > 0) {
        // Without a store the chat still opens and the conversation simply stays unread.
        if (auto store = m_container.read(conversationsStoreProvider)) {
            const TaskOwnerScope owner(&m_container);
            launchDetached(
                markReadQuietly(store, m_conversation.id), QStringLiteral("conversation.markRead"));
        }
    }

    // Registered last, so that showHistory finds every page, the banner and the message layout in
    // place even if the first value is delivered at once.
    observe(this, m_container, conversationMessagesProvider(m_conversation.id),
        [this](const AsyncValue<QList<ChatMessage>> &value) { showHistory(value); });
}

ConversationScreen::~ConversationScreen() = default;

QString ConversationScreen::subtitle() const
{
    return m_subtitle->text();
}

// The notices of sendReply and runFunnel are shown over this same widget, which leaves the reply
// bar uncovered.
QWidget *ConversationScreen::noticeHost() const
{
    return m_body;
}

QList<ChatBubble *> ConversationScreen::bubbles() const
{
    QList<ChatBubble *> shown;
    for (int i = 0; i < m_messages->count(); ++i) {
        // The layout also holds the stretch, whose item has no widget; the cast passes null
        // through and the stretch is skipped.
        if (auto *bubble = qobject_cast<ChatBubble *>(m_messages->itemAt(i)->widget()))
            shown.append(bubble);
    }
    return shown;
}

void ConversationScreen::refreshBar()
{
    QStringList parts { MessageChannelX::label(m_conversation.channel),
        ConversationStatusX::label(m_conversation.status) };
    // Reads m_leadId and not the conversation's own field: runFunnel updates only m_leadId, so
    // m_conversation may still say there is no lead.
    if (m_leadId)
        parts.append(QStringLiteral("в воронке"));
    m_subtitle->setText(parts.join(QStringLiteral(" · ")));
    m_toFunnel->setVisible(!m_leadId);
    m_inFunnel->setVisible(m_leadId.has_value());
    m_toFunnel->setEnabled(!m_funnelBusy);
    m_send->setEnabled(!m_sending);
}

void ConversationScreen::fitReplyHeight()
{
    // The document of a QPlainTextEdit reports its height in lines, not pixels, and wrapped lines
    // count too. An empty field counts as one line; seven lines are shown as five with a scroll
    // bar.
    const int documentLines = std::max(1, int(m_reply->document()->size().height()));
    const int lines = std::min(documentLines, replyMaxLines);
    // Until the text outgrows the field it shows every line: no scroll bar, whatever the rounding.
    m_reply->setVerticalScrollBarPolicy(
        documentLines > replyMaxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    const QMargins margins = m_reply->contentsMargins();
    // Text lines plus everything around them: with 19 px line spacing, a frame of 1 and no
    // contents margins, three lines take 57 + 16 + 2 + 2 = 77 px. The last 2 px are slack for
    // rounding.
    const int height = lines * m_reply->fontMetrics().lineSpacing()
        + int(2 * m_reply->document()->documentMargin()) + 2 * m_reply->frameWidth() + margins.top()
        + margins.bottom() + 2;
    m_reply->setFixedHeight(std::max(height, 40));
}

void ConversationScreen::showHistory(const AsyncValue<QList<ChatMessage>> &value)
{
    // A reload keeps the messages on screen; a failed one says why above them.
    if (value.isLoading()) {
        // Only the first load shows the loading page. The test rests on m_history, which stays set
        // once a load has succeeded, even if that load brought no messages.
        if (!m_history)
            m_body->setCurrentWidget(m_loading);
        return;
    }
    if (value.hasError()) {
        // With a history at hand the current page is left alone and only the banner appears; the
        // full failure page is for a chat that has never loaded.
        if (m_history) {
            m_reloadFailed->showFailure(QStringLiteral("История не загрузилась"), value.error());
            return;
        }
        // The failure page carries the reason and its own retry, so the banner would say the same
        // twice.
        m_reloadFailed->hide();
        m_failedPage->showLoadFailure(
            QString(), value.error(), QStringLiteral("История не загрузилась · Повторить"));
        m_body->setCurrentWidget(m_failedPage);
        return;
    }
    m_reloadFailed->hide();
    m_history = value.value();
    showMessages();
}

void ConversationScreen::showMessages()
{
    // A reply can be sent before the first history arrives. It then waits in m_sent and appears
    // once showHistory has something to merge it with.
    if (!m_history)
        return;
    QList<ChatMessage> shown = *m_history;
    QSet<QString> ids;
    // The history's copy of a message wins over the local one, so later changes of its status
    // show. With a history of a, b and sent replies b, c the chat shows a, b, c; c stays at the
    // end until a reload contains it.
    for (const ChatMessage &message : *m_history)
        ids.insert(message.id);
    for (const ChatMessage &message : m_sent) {
        if (!ids.contains(message.id))
            shown.append(message);
    }
    // The stretch above the bubbles keeps the latest at the bottom edge.
    discardLaidOutWidgets(m_messages);
    m_messages->addStretch(1);
    if (shown.isEmpty()) {
        m_body->setCurrentWidget(m_emptyPage);
        return;
    }
    // All bubbles are built anew on each call, so pointers taken earlier from bubbles() must not
    // be kept across a reload or a send.
    for (const ChatMessage &message : shown)
        m_messages->addWidget(new ChatBubble(message, m_messagesHost));
    m_body->setCurrentWidget(m_scroll);
}

void ConversationScreen::send()
{
    // The container waits for it when it goes: the send may start the first touch.
    const TaskOwnerScope owner(&m_container);
    launchDetached(sendReply(), QStringLiteral("conversation reply"));
}

QCoro::Task<void> ConversationScreen::sendReply()
{
    const std::optional<QString> reply = normalizeReply(m_reply->toPlainText());
    const auto store = m_container.read(messagesStoreProvider);
    // The disabled button is not the only guard: m_sending also stops a second run that was
    // started before the button changed. Nothing has been altered yet, so leaving here needs no
    // cleanup.
    if (!reply || !store || m_sending)
        co_return;
    const std::optional<User> user = m_container.read(authProvider).user;
    // What the first touch needs is taken now: the chat may be closed before the answer.
    const std::optional<QString> leadId = m_leadId;
    const auto touchStore = leadId ? m_container.read(leadTouchStoreProvider) : nullptr;
    ProviderContainer *container = &m_container;

    const std::optional<QString> authorId = user ? std::optional<QString>(user->id) : std::nullopt;
    const std::optional<QString> authorName
        = user ? std::optional<QString>(user->fullName) : std::nullopt;
    // The author is part of the content, so the same text from another user counts as a different
    // reply. The zero character between the parts keeps "ab", "c" apart from "a", "bc".
    const QStringList content { *reply, authorId.value_or(QString()),
        authorName.value_or(QString()) };
    const QString key = m_replyKey.keyFor(content.join(QChar(0)).toUtf8());

    // The screen may be destroyed during the wait below. After it, members may be used only behind
    // a check of this pointer; the locals live in the coroutine's frame and stay valid.
    const QPointer<ConversationScreen> self(this);
    m_sending = true;
    refreshBar();
    std::optional<ChatMessage> sent;
    try {
        // On failure sent stays empty, so the text remains in the field and m_replyKey is not
        // reset: the user can press send again with the same content.
        sent = co_await store->send(m_conversation, authorId, authorName, *reply, key);
    } catch (...) {
        const QString reason = userErrorText(std::current_exception());
        if (self)
            SnackBar::show(m_body, QStringLiteral("Сообщение не отправлено: ") + reason, *m_clock);
    }
    // Placed before the check of the screen on purpose: a reply that went out counts as a touch
    // even if the chat was closed meanwhile. Only locals are used here, and a failed send or a
    // chat without a lead skips it.
    if (sent && leadId && touchStore) {
        const TaskOwnerScope owner(container);
        launchDetached(
            recordFirstTouch(touchStore, *leadId, container), QStringLiteral("lead.firstTouch"));
    }
    if (!self)
        co_return;
    if (sent) {
        // The reply is done, so the next one starts with a fresh key state, even if its text is
        // the same.
        m_replyKey.reset();
        m_sent.append(*sent);
        m_reply->clear();
        showMessages();
    }
    // Reached after success and failure alike; otherwise one failed send would leave the button
    // disabled for good.
    m_sending = false;
    refreshBar();
}

void ConversationScreen::openFunnel()
{
    auto *funnel = new LeadsScreen(m_container);
    // The funnel is both sender and receiver, so the connection ends with that page and does not
    // depend on this chat.
    connect(funnel, &LeadsScreen::backRequested, funnel, &QWidget::close);
    openPageOver(this, funnel);
}

void ConversationScreen::putIntoFunnel()
{
    const TaskOwnerScope owner(&m_container);
    launchDetached(runFunnel(), QStringLiteral("conversation to lead"));
}

QCoro::Task<void> ConversationScreen::runFunnel()
{
    const auto toLead = m_container.read(conversationToLeadProvider);
    // As in sendReply, the flag is tested as well as the button, so two quick presses cannot start
    // two conversions of the same conversation.
    if (!toLead || m_funnelBusy)
        co_return;
    const QPointer<ConversationScreen> self(this);
    m_funnelBusy = true;
    refreshBar();
    std::optional<ConversationToLeadResult> result;
    std::exception_ptr failure;
    try {
        result = co_await toLead->run(m_conversation);
    } catch (...) {
        // Kept beyond the catch block, so that the single check of the screen below covers both
        // outcomes before any member is touched.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_funnelBusy = false;
    if (result) {
        // This swaps the two funnel buttons at the next refreshBar and makes later replies from
        // this chat record a first touch for the new lead.
        m_leadId = result->leadId;
        // Both cached lists predate the link between conversation and lead, so both are read
        // again.
        m_container.invalidate(leadsProvider);
        m_container.invalidate(conversationsProvider);
        // When the conversation was joined to a lead that already existed, the notice names its
        // contact and stage, so the user sees where it went; otherwise it only says that a lead
        // was created.
        const QString text = result->attachedTo ? QStringLiteral("Диалог привязан к обращению «")
                + result->attachedTo->contactName + QStringLiteral("» (")
                + leadStageLabel(result->attachedTo->stage) + QStringLiteral(")")
                                                : QStringLiteral("Обращение заведено в воронке");
        SnackBar::Options options;
        options.untilClosed = true;
        options.actionText = QStringLiteral("Воронка");
        options.endsWith = self.data();
        // The action holds the guarded pointer, not this: the notice may be pressed at a time when
        // the screen is already gone, and then nothing happens.
        options.onAction = [self] {
            if (self)
                self->openFunnel();
        };
        SnackBar::show(m_body, text, *m_clock, options);
    } else {
        SnackBar::show(
            m_body, leadFailureText(QStringLiteral("Обращение не заведено: "), failure), *m_clock);
    }
    // Runs for both outcomes: it enables the button again after a failure and shows the funnel
    // mark after success.
    refreshBar();
}

namespace {

// Tells when the chat is gone; lives as long as the wait.
class ChatClosed final : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    // Forwarded from the chat's destroyed signal, so the waiting coroutine does not have to wait
    // on an object that is being torn down.
    void closed();
};

} // namespace

// Opens the chat over the host and completes when the chat object is destroyed, so a caller can
// await the end of the visit. The screen keeps a reference to the container, which therefore has
// to outlive it.
QCoro::Task<void> openLeadConversation(
    QWidget *host, ProviderContainer &container, Conversation conversation)
{
    auto *chat = new ConversationScreen(container, std::move(conversation));
    QObject::connect(chat, &ConversationScreen::backRequested, chat, &QWidget::close);
    auto relay = std::make_unique<ChatClosed>();
    QObject::connect(chat, &QObject::destroyed, relay.get(), &ChatClosed::closed);
    // The wait is set up before the page opens, so that even a chat closed at once cannot end
    // unnoticed. The relay belongs to this coroutine's frame and lives until the wait is over.
    auto closed = qCoro(relay.get(), &ChatClosed::closed);
    openPageOver(host, chat);
    co_await std::move(closed);
}

} // namespace lapidor

#include "conversation_screen.moc"
