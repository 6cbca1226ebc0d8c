/*
 * Builds the inbox page and keeps it in step with the conversations provider. Each provider value
 * reaches showConversations, which settles loading and failure, stores the list in m_loaded and
 * renews the chip counts. From there showList filters the stored list for the chosen chip, so
 * switching chips sends no new request. Chats and the funnel open as pages over this one, and
 * leaving them invalidates the provider, which starts the same path again.
 */
#include "features/leads/presentation/conversations_screen.h"

#include "core/auth/auth_providers.h"
#include "core/state/consumer.h"
#include "core/widgets/chip.h"
#include "core/widgets/content_width.h"
#include "core/widgets/horizontal_strip.h"
#include "core/widgets/lazy_column.h"
#include "core/widgets/list_load_state.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/leads/data/conversation_providers.h"
#include "features/leads/presentation/conversation_row.h"
#include "features/leads/presentation/conversation_screen.h"
#include "features/leads/presentation/leads_screen.h"

#include <QButtonGroup>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// How many conversations the server gives at most; at that many the inbox says so.
constexpr int shownLimit = 200;

// The result becomes the tail of a chip's object name, so changing a string here changes the names
// listed in the header. The active case leaves the switch for the final return, which also covers
// a value outside the enumerators.
QString filterName(ConversationFilter filter)
{
    switch (filter) {
    case ConversationFilter::unassigned:
        return QStringLiteral("unassigned");
    case ConversationFilter::closed:
        return QStringLiteral("closed");
    case ConversationFilter::active:
        break;
    }
    return QStringLiteral("active");
}

// The text speaks of one view, not of the whole inbox: it can show under one chip while the others
// count conversations.
QString emptyText(ConversationFilter filter)
{
    switch (filter) {
    case ConversationFilter::unassigned:
        return QStringLiteral("Все обращения распределены — без ответственного ничего нет.");
    case ConversationFilter::closed:
        return QStringLiteral("Закрытых обращений нет.");
    case ConversationFilter::active:
        break;
    }
    return QStringLiteral("Открытых обращений нет.");
}

} // namespace

// Members are initialised in the order the header declares them, whatever the order here. m_body
// therefore has to stay declared before m_state and m_loadedPage, and m_listStack before m_empty
// and m_list, because the later ones take the earlier ones as parents.
ConversationsScreen::ConversationsScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_clock(container.read(clockProvider))
    , m_header(new PageHeader(QStringLiteral("Обращения"), true, this))
    , m_body(new QStackedWidget(this))
    , m_state(new StateView(m_body))
    , m_reloadFailure(new ReloadFailureBanner(this))
    , m_loadedPage(new QWidget(m_body))
    , m_sizeNotice(new ThemedLabel(QStringLiteral("Показаны последние 200 диалогов"),
          &ColorScheme::onSurfaceVariant, 12, m_loadedPage))
    , m_listStack(new QStackedWidget(m_loadedPage))
    , m_empty(new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 16, m_listStack))
    , m_list(new LazyColumn(m_listStack))
{
    setObjectName(QStringLiteral("conversations-screen"));
    connect(m_header, &PageHeader::backRequested, this, &ConversationsScreen::backRequested);
    auto *funnel = iconButton(QStringLiteral("filter_alt"), QStringLiteral("Воронка"),
        QStringLiteral("conversations-funnel"), m_header);
    m_header->addAction(funnel);
    connect(funnel, &QToolButton::clicked, this, &ConversationsScreen::openFunnel);
    auto *refreshButton = iconButton(QStringLiteral("refresh"), QStringLiteral("Обновить"),
        QStringLiteral("conversations-refresh"), m_header);
    m_header->addAction(refreshButton);
    connect(refreshButton, &QToolButton::clicked, this, [this] { refresh(); });
    auto *refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // The default context would answer F5 anywhere in the window; this one needs the focus on the
    // page or on something inside it.
    refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshKey, &QShortcut::activated, this, [this] { refresh(); });

    m_state->setObjectName(QStringLiteral("conversations-state"));
    connect(m_state, &StateView::retryRequested, this, [this] { refresh(); });
    m_reloadFailure->setObjectName(QStringLiteral("conversations-reload-failed"));
    connect(m_reloadFailure, &ReloadFailureBanner::retryRequested, this, [this] { refresh(); });
    // The first widget added to a stack becomes its current one, so the page starts on the state
    // view and not on an empty list.
    m_body->addWidget(m_state);

    // Chips, the size notice and the list.
    auto *top = new QWidget(m_loadedPage);
    auto *topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(16, 4, 16, 4);
    topColumn->setSpacing(4);
    auto *strip = new HorizontalStrip(32, 8, top);
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    // m_chips is filled in the order of allConversationFilters. setFilter and showConversations
    // pair chip i with filter i and would mark or count the wrong chip if the orders differed.
    for (const ConversationFilter filter : allConversationFilters) {
        auto *chip = new Chip(ConversationFilterX::label(filter), Chip::Kind::Choice);
        chip->setObjectName(QStringLiteral("conversations-chip-") + filterName(filter));
        chip->setChecked(filter == m_filter);
        group->addButton(chip);
        strip->addItem(chip);
        m_chips.append(chip);
        connect(chip, &Chip::clicked, this, [this, filter] { setFilter(filter); });
    }
    topColumn->addWidget(strip);
    m_sizeNotice->setObjectName(QStringLiteral("conversations-size-notice"));
    topColumn->addWidget(m_sizeNotice);

    m_empty->setObjectName(QStringLiteral("conversations-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    // This has to be the first page of the stack: showList selects it as index 0, since the page
    // is the wrapper made by centred and not m_empty itself.
    m_listStack->addWidget(centred(m_empty, m_listStack));
    m_list->setObjectName(QStringLiteral("conversations-list"));
    // Rows meet at their dividers.
    m_list->setSpacing(0);
    m_listStack->addWidget(m_list);

    auto *loadedColumn = new QVBoxLayout(m_loadedPage);
    loadedColumn->setContentsMargins(0, 0, 0, 0);
    loadedColumn->setSpacing(0);
    loadedColumn->addWidget(contentColumn(top, ContentWidth::Text, m_loadedPage));
    loadedColumn->addWidget(m_listStack, 1);
    m_body->addWidget(m_loadedPage);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_reloadFailure);
    column->addWidget(m_body, 1);

    // Nothing of one session stays on screen while the next one's list loads.
    observe(
        this, m_container, authProvider.select(&userAndTenantKey),
        [this](const QString &) {
            // With m_loaded unset showList returns at once, so pressing a chip before the next
            // list arrives cannot bring the former session's rows back.
            m_loaded.reset();
            m_state->showLoading(QString());
            m_body->setCurrentWidget(m_state);
        },
        false);
    observe(this, m_container, conversationsProvider,
        [this](const AsyncValue<QList<Conversation>> &value) { showConversations(value); });
}

ConversationsScreen::~ConversationsScreen()
{
    // The chat goes first, without telling the inbox, which is going too.
    if (m_chat) {
        // Deleting the chat emits destroyed, whose handler calls refresh. Without the disconnect,
        // an inbox being torn down would invalidate the provider once more.
        QObject::disconnect(m_chat, nullptr, this, nullptr);
        delete m_chat;
    }
}

// Returns without a result: the new list comes later through the observer set up in the
// constructor. The button, F5, both retries and the return from a chat or the funnel all end up
// here.
void ConversationsScreen::refresh()
{
    m_container.invalidate(conversationsProvider);
}

// Before a list has arrived the choice is only remembered in m_filter, and showConversations
// applies it later through showList.
void ConversationsScreen::setFilter(ConversationFilter filter)
{
    m_filter = filter;
    // An exclusive group ignores unchecking its checked button. The old chip is released when the
    // loop checks the new one, so the order of the chips does not matter.
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setChecked(allConversationFilters[size_t(i)] == filter);
    showList();
}

// Rows are built on demand by the callback given in showList, so the size of this list can be
// below the number of conversations in the view.
QList<ConversationRow *> ConversationsScreen::rows() const
{
    return m_list->findChildren<ConversationRow *>();
}

void ConversationsScreen::showConversations(const AsyncValue<QList<Conversation>> &value)
{
    // On false there is no list to lay out, and the counts and rows below are left as they are.
    if (!listValueReady(value, m_loaded, m_state, m_body,
            QStringLiteral("Обращения не загрузились"), m_reloadFailure))
        return;
    // The same list again keeps its rows, and with them focus and scroll position.
    if (m_loaded == value.value() && m_body->currentWidget() == m_loadedPage)
        return;
    // An equal list gets this far too when the state page is showing, because the loaded page
    // still has to be brought back.
    m_loaded = value.value();
    // 199 conversations hide the notice and 200 show it. The notice spells the number out in its
    // own text, so it has to change together with shownLimit.
    m_sizeNotice->setVisible(m_loaded->size() >= shownLimit);
    for (int i = 0; i < m_chips.size(); ++i) {
        const ConversationFilter filter = allConversationFilters[size_t(i)];
        // Counts run over the whole loaded list, not the filtered one, so every chip keeps its own
        // number whichever is chosen. Twelve matches give the label followed by " · 12".
        const auto count = std::count_if(m_loaded->cbegin(), m_loaded->cend(),
            [filter](const Conversation &c) { return ConversationFilterX::matches(filter, c); });
        m_chips[i]->setText(
            ConversationFilterX::label(filter) + QStringLiteral(" · ") + QString::number(count));
    }
    m_body->setCurrentWidget(m_loadedPage);
    showList();
}

void ConversationsScreen::showList()
{
    if (!m_loaded)
        return;
    const QList<Conversation> shown = applyConversationFilter(*m_loaded, m_filter);
    if (shown.isEmpty()) {
        m_empty->setText(emptyText(m_filter));
        // Setting zero rows keeps the hidden list from holding the content of the view chosen
        // before.
        m_list->setContent(nullptr, 0, {});
        m_listStack->setCurrentIndex(0);
        return;
    }
    // One moment is taken for the whole list, so rows built later, on scrolling, are measured
    // against the same time as the first ones.
    const DateTime now = m_clock->now();
    QPointer<ConversationsScreen> self(this);
    // The list keeps this callback after showList has returned. It therefore owns a copy of the
    // filtered list, which a later reload cannot change under it, and holds the page through a
    // QPointer.
    m_list->setContent(nullptr, int(shown.size()), [shown, now, self](int index) -> QWidget * {
        auto *row = new ConversationRow(shown[index], now);
        if (self) {
            const Conversation conversation = shown[index];
            connect(row, &ConversationRow::activated, self,
                [self, conversation] { self->openConversation(conversation); });
        }
        return row;
    });
    m_listStack->setCurrentWidget(m_list);
}

// The refresh hangs on the funnel's back signal, with the inbox as receiver, so the connection
// ends by itself if the inbox goes first.
void ConversationsScreen::openFunnel()
{
    auto *funnel = new LeadsScreen(m_container);
    connect(funnel, &LeadsScreen::backRequested, funnel, &QWidget::close);
    // Leads taken or moved there change the inbox's marks.
    connect(funnel, &LeadsScreen::backRequested, this, &ConversationsScreen::refresh);
    openPageOver(this, funnel);
}

void ConversationsScreen::openConversation(const Conversation &conversation)
{
    // One chat at a time: a second activation, such as a double click on a row, is ignored. m_chat
    // is a QPointer and clears itself when the chat is destroyed, which lets the next row open.
    if (m_chat)
        return;
    auto *chat = new ConversationScreen(m_container, conversation);
    connect(chat, &ConversationScreen::backRequested, chat, &QWidget::close);
    // Unread counts and statuses change while a chat is open: the inbox reads again after it.
    QPointer<ConversationsScreen> self(this);
    // destroyed covers each way the chat can go, not only its back button.
    connect(chat, &QObject::destroyed, this, [self] {
        if (self)
            self->refresh();
    });
    m_chat = chat;
    openPageOver(this, chat);
}

} // namespace lapidor
