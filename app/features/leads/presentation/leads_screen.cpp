/*
 * Shows the leads as a grouped list with filter chips or as a board, and runs the flows that
 * create a lead or change its stage, owner, visit or order. Data goes one way: leadsProvider hands
 * a list to showLeads, which keeps it in m_loaded, and rebuild draws it in the current mode. A
 * tap, drop or button leads into a coroutine that may ask through a sheet or dialog, then writes
 * through a store or service; refresh then makes the provider read again, and m_loaded is not
 * patched by hand. A flow can outlast the screen, so after a wait it checks a QPointer before
 * touching members.
 */
#include "features/leads/presentation/leads_screen.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/async/task_registry.h"
#include "core/auth/auth_providers.h"
#include "core/network/path_encoding.h"
#include "core/router/app_router_provider.h"
#include "core/state/consumer.h"
#include "core/theme/material_icons.h"
#include "core/utils/errors.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/chip.h"
#include "core/widgets/date_picker_dialog.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/lazy_column.h"
#include "core/widgets/list_load_state.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/customers/domain/phone_key.h"
#include "features/leads/data/distribution_providers.h"
#include "features/leads/data/lead_to_order_providers.h"
#include "features/leads/data/leads_providers.h"
#include "features/leads/domain/lead_to_order_rules.h"
#include "features/leads/presentation/conversation_screen.h"
#include "features/leads/presentation/lead_dialogs.h"
#include "features/leads/presentation/lead_failure_text.h"
#include "features/leads/presentation/lead_feed_screen.h"
#include "features/leads/presentation/lead_rotation_screen.h"
#include "features/leads/presentation/lead_row.h"
#include "features/leads/presentation/lead_sheet.h"
#include "features/leads/presentation/lead_sla_mark.h"
#include "features/leads/presentation/leads_kanban.h"

#include <QApplication>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <variant>
#include <vector>

namespace lapidor {

namespace {

constexpr int leadsFabMargin = 16;
// Used both as the button's minimum height and in the room computed below, so the two stay in
// step.
constexpr int leadsFabHeight = 56;
// Room under the last row so the floating button covers none.
constexpr int leadsFabRoom = floatingButtonRoom(leadsFabHeight, leadsFabMargin);

// Deferral dates the picker offers, in days from today.
constexpr int deferDefaultDays = 30;
// The earliest choice is tomorrow: a lead cannot be deferred to today.
constexpr int deferFirstDays = 1;
constexpr int deferLastDays = 730;

// The open stages in the order the list groups them.
const QList<LeadStage> &groupOrder()
{
    // Built once and returned by reference. showList uses a stage's position here as the index of
    // its group, so a stage added to this list gets its own group without further changes there.
    static const QList<LeadStage> order { LeadStage::inquiry, LeadStage::contacted,
        LeadStage::qualified, LeadStage::siteSurvey, LeadStage::design, LeadStage::deferred };
    return order;
}

// A task that is already done when awaited. The board's move callback must return a task even when
// the screen is gone, and this is what it returns then.
QCoro::Task<void> nothingToDo()
{
    co_return;
}

QString quotedName(const Lead &lead)
{
    return QStringLiteral("«") + lead.contactName + QStringLiteral("»");
}

// Drops the time of day, because the date picker counts its limits in whole days.
QDate dayOf(const DateTime &time)
{
    return QDate(time.year(), time.month(), time.day());
}

// One item of the list: a group head or a lead.
struct ListItem
{
    // When group is set the item is a head and count is the number of leads under it; otherwise
    // lead is set and count is unused. The pointer does not own the lead, so the list it points
    // into must live as long as the item.
    std::optional<LeadStage> group;
    int count = 0;
    const Lead *lead = nullptr;
};

} // namespace

LeadsScreen::LeadsScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_clock(container.read(clockProvider))
    , m_header(new PageHeader(QStringLiteral("Воронка обращений"), true, this))
    , m_view(iconButton(QStringLiteral("view_kanban"), QStringLiteral("Доска"),
          QStringLiteral("leads-view"), m_header))
    , m_body(new QStackedWidget(this))
    , m_state(new StateView(m_body))
    , m_reloadFailure(new ReloadFailureBanner(this))
    , m_list(new LazyColumn(m_body))
    , m_boardHost(new QWidget(m_body))
    , m_new(iconTextButton(QStringLiteral("Новое обращение"), QStringLiteral("add"),
          QStringLiteral("leads-new"), QStringLiteral("filled"), this))
{
    setObjectName(QStringLiteral("leads-screen"));
    connect(m_header, &PageHeader::backRequested, this, &LeadsScreen::backRequested);
    m_header->addAction(m_view);
    connect(m_view, &QToolButton::clicked, this, [this] { setBoardMode(!m_boardMode); });
    auto *rotation = iconButton(QStringLiteral("shuffle"), QStringLiteral("Распределение"),
        QStringLiteral("leads-rotation"), m_header);
    m_header->addAction(rotation);
    connect(rotation, &QToolButton::clicked, this, [this] { openRotation(); });
    auto *refreshButton = iconButton(QStringLiteral("refresh"), QStringLiteral("Обновить"),
        QStringLiteral("leads-refresh"), m_header);
    m_header->addAction(refreshButton);
    connect(refreshButton, &QToolButton::clicked, this, [this] { refresh(); });
    // The desktop's pull to refresh.
    auto *refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 works while the focus is on the screen or a widget inside it, instead of anywhere in the
    // window.
    refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshKey, &QShortcut::activated, this, [this] { refresh(); });

    m_state->setObjectName(QStringLiteral("leads-state"));
    connect(m_state, &StateView::retryRequested, this, [this] { refresh(); });
    m_reloadFailure->setObjectName(QStringLiteral("leads-reload-failed"));
    connect(m_reloadFailure, &ReloadFailureBanner::retryRequested, this, [this] { refresh(); });
    m_body->addWidget(m_state);
    m_list->setObjectName(QStringLiteral("leads-list"));
    // Rows meet at their dividers.
    m_list->setSpacing(0);
    m_body->addWidget(m_list);
    m_boardHost->setObjectName(QStringLiteral("leads-board"));
    auto *boardLayout = new QVBoxLayout(m_boardHost);
    boardLayout->setContentsMargins(0, 0, 0, 0);
    m_body->addWidget(m_boardHost);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_reloadFailure);
    column->addWidget(m_body, 1);

    m_new->setIconSize(QSize(24, 24));
    m_new->setMinimumHeight(leadsFabHeight);
    connect(m_new, &QPushButton::clicked, this,
        [this] { start(create(), QStringLiteral("lead create")); });

    // Comes before the subscriptions below, so that the loading page cannot replace something an
    // observer has already shown.
    m_state->showLoading(QString());
    m_body->setCurrentWidget(m_state);
    observe(this, m_container, leadSlaSettingsProvider,
        [this](const AsyncValue<LeadSlaSettings> &value) {
            // Until the settings are read, and when they cannot be, the defaults hold.
            const LeadSlaSettings next
                = value.hasValue() && !value.hasError() ? value.value() : LeadSlaSettings {};
            // Loading and failed states both map to the defaults, so a step from one to the other
            // changes nothing and must not rebuild the rows. Before the leads have arrived,
            // rebuild returns at once and the new settings simply wait in m_slaSettings.
            if (next == m_slaSettings)
                return;
            m_slaSettings = next;
            rebuild();
        });
    observe(this, m_container, leadsProvider,
        [this](const AsyncValue<QList<Lead>> &value) { showLeads(value); });
    // The button is in no layout; it lies over the body as a sibling. Raising it keeps the body
    // from covering it, and resizeEvent puts it in its place.
    m_new->raise();
}

LeadsScreen::~LeadsScreen()
{
    // Pages opened over the screen go while it is still whole: a flow waiting for one of them
    // looks at the screen when it ends.
    const QList<QWidget *> children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // Left to the base class, these children would be deleted after this class's members are gone.
    // The header, the body and the button are spared here and go with the base class as usual.
    for (QWidget *child : children) {
        if (child != m_header && child != m_body && child != m_new)
            delete child;
    }
}

// The layout does not know the floating button, so it has to be placed again after each change of
// size.
void LeadsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeFloatingButton(m_new, leadsFabMargin);
}

// Null until the board mode has been drawn for the first time; after that the same board is kept,
// even while the list is shown.
LeadsKanban *LeadsScreen::board() const
{
    return m_board;
}

// Finds the rows that exist as widgets at this moment, which is not a count of the leads. Group
// heads and chips are not included.
QList<LeadRow *> LeadsScreen::rows() const
{
    return m_list->findChildren<LeadRow *>();
}

// Changes nothing on the screen by itself: the new value comes back through the observer set up in
// the constructor and goes to showLeads.
void LeadsScreen::refresh()
{
    m_container.invalidate(leadsProvider);
}

// The button shows the mode a click leads to, not the current one: with the board open it carries
// the list icon and «Список». The accessible name follows the tooltip, as the button has no text.
void LeadsScreen::setBoardMode(bool board)
{
    if (m_boardMode == board)
        return;
    m_boardMode = board;
    const QString tip = board ? QStringLiteral("Список") : QStringLiteral("Доска");
    m_view->setIcon(
        materialIcon(board ? QStringLiteral("view_list") : QStringLiteral("view_kanban")));
    m_view->setToolTip(tip);
    m_view->setAccessibleName(tip);
    rebuild();
}

void LeadsScreen::showLeads(const AsyncValue<QList<Lead>> &value)
{
    // False means there is no new list to draw. m_loaded then keeps the last good one, so chips
    // and the mode button go on working after a failed reload.
    if (!listValueReady(value, m_loaded, m_state, m_body,
            QStringLiteral("Обращения не загрузились"), m_reloadFailure))
        return;
    m_loaded = value.value();
    rebuild();
}

void LeadsScreen::rebuild()
{
    // The mode button and the settings observer can call this before the first load. The mode is
    // already stored by then, so the first list is drawn in the mode that was picked.
    if (!m_loaded)
        return;
    // Read once for the whole list, so that the overdue count, the urgent filter and the marks in
    // the rows are judged at the same moment.
    const DateTime now = m_clock->now();
    if (m_boardMode)
        showBoard(*m_loaded);
    else
        showList(*m_loaded, now);
}

void LeadsScreen::showBoard(const QList<Lead> &leads)
{
    // Shared, not copied: the board leaves the won ones off itself.
    if (m_board) {
        // The board is reused with the callbacks it was given at first. They look up the SLA
        // settings through the screen when called, so marks made after a settings change use the
        // new values.
        m_board->setLeads(leads);
    } else {
        const QPointer<LeadsScreen> self(this);
        m_board = new LeadsKanban(
            m_clock, leads,
            [self](Lead lead, LeadStage stage) {
                // The task is handed to the board to await instead of going through start, so the
                // board learns when the move has been handled, including any dialog it opens.
                return self ? self->move(std::move(lead), stage) : nothingToDo();
            },
            [self](const Lead &lead) {
                if (self)
                    self->openLead(lead);
            },
            [self](const Lead &lead, QWidget *parent) -> QWidget * {
                if (!self)
                    return nullptr;
                return new LeadSlaMark(lead, self->m_clock->now(), self->m_slaSettings, parent);
            },
            m_boardHost);
        m_boardHost->layout()->addWidget(m_board);
    }
    m_body->setCurrentWidget(m_boardHost);
}

void LeadsScreen::showList(const QList<Lead> &leads, const DateTime &now)
{
    const LocalZoneMemo zone; // the deadlines of thousands of leads
    // One pass over the leads, no copies: the list may hold thousands. The items point into
    // the leads (and the overdue ones), which the rows' factory keeps and nobody changes.
    const auto kept = std::make_shared<const std::pair<QList<Lead>, QList<Lead>>>(
        leads, overdueLeads(leads, now, m_slaSettings)); // closed leads are never overdue
    const QList<Lead> &overdue = kept->second;
    // Slot i belongs to the stage groupOrder().at(i). A lead in contacted, for example, has index
    // 1 and goes to groups[1].
    std::vector<QList<const Lead *>> groups(std::size_t(groupOrder().size()));
    QList<const Lead *> closed;
    for (const Lead &lead : kept->first) {
        // Closed stages are sorted out first. A stage that is neither closed nor in groupOrder
        // gives -1 and appears neither in the groups nor in the counts.
        if (isClosedLeadStage(lead.stage))
            closed.append(&lead);
        else if (const qsizetype group = groupOrder().indexOf(lead.stage); group >= 0)
            groups[std::size_t(group)].append(&lead);
    }
    // Overdue leads stay in their groups too, so the chips overlap: 3 overdue inquiries among 10
    // open leads show as 3 and 10, not 3 and 7.
    qsizetype openCount = 0;
    for (const QList<const Lead *> &group : groups)
        openCount += group.size();
    // The urgent chip is not made when nothing is overdue, so its filter must go with it.
    // Otherwise the list would be empty with no chip checked; now it falls back to the open or
    // closed leads, whichever m_showClosed says.
    if (overdue.isEmpty())
        m_urgentOnly = false;

    // The chips, then the rows or the text that there are none.
    const QString focused = focusWidget() && qobject_cast<Chip *>(focusWidget())
        ? focusWidget()->objectName()
        : QString();
    // The chips are made anew on each rebuild because their counts and number change. That loses
    // the keyboard focus, which is why the focused chip's name was saved just before.
    auto *top = new QWidget;
    auto *flow = new FlowLayout(top, 8, 8);
    flow->setContentsMargins(16, 8, 16, 8);
    auto chip = [&](const QString &name, const QString &text, bool checked, bool closed,
                    bool urgent) {
        auto *c = new Chip(text, Chip::Kind::Choice, top);
        c->setObjectName(name);
        c->setChecked(checked);
        // closed and urgent are copied into the handler, since a click comes long after this
        // function has returned. They say what the click selects, not what is selected now.
        connect(c, &Chip::clicked, this, [this, closed, urgent] { pickChip(closed, urgent); });
        flow->addWidget(c);
        return c;
    };
    // The current m_showClosed is passed only to fill the parameter: pickChip ignores it for the
    // urgent chip.
    if (!overdue.isEmpty()) {
        chip(QStringLiteral("leads-chip-urgent"),
            QStringLiteral("Срочно ответить · ") + QString::number(overdue.size()), m_urgentOnly,
            m_showClosed, true)
            ->setIconName(QStringLiteral("alarm"));
    }
    chip(QStringLiteral("leads-chip-open"),
        QStringLiteral("Открытые · ") + QString::number(openCount), !m_showClosed && !m_urgentOnly,
        false, false);
    chip(QStringLiteral("leads-chip-closed"),
        QStringLiteral("Закрытые · ") + QString::number(closed.size()),
        m_showClosed && !m_urgentOnly, true, false);

    // Shared with the row factory, which looks items up by index after this function has ended.
    auto items = std::make_shared<QList<ListItem>>();
    if (m_urgentOnly) {
        for (const Lead &lead : overdue)
            items->append(ListItem { std::nullopt, 0, &lead });
    } else if (m_showClosed) {
        // as_const keeps the loop from detaching the Qt container and copying its pointers.
        for (const Lead *lead : std::as_const(closed))
            items->append(ListItem { std::nullopt, 0, lead });
    } else {
        for (std::size_t group = 0; group < groups.size(); ++group) {
            if (groups[group].isEmpty())
                continue;
            // The head comes before its leads and empty groups have none: two inquiries and one
            // contacted lead give head, lead, lead, head, lead, so five items.
            items->append(
                ListItem { groupOrder().at(qsizetype(group)), int(groups[group].size()), nullptr });
            for (const Lead *lead : std::as_const(groups[group]))
                items->append(ListItem { std::nullopt, 0, lead });
        }
    }
    const bool empty = items->isEmpty();
    // The factory gets its own copies of the settings and the filter, so rows it makes later match
    // the pass that built the items, even if the members have changed.
    const LeadSlaSettings settings = m_slaSettings;
    const QPointer<LeadsScreen> self(this);
    const bool showClosed = m_showClosed;
    // One extra row is the space at the end. Five items give six rows, with items at 0 to 4 and
    // the space at 5; an empty list gives two, the text at 0 and the space at 1. The chips in top
    // are passed separately and take no index.
    m_list->setContent(top, empty ? 2 : int(items->size()) + 1,
        [self, kept, items, empty, showClosed, settings, now](int index) -> QWidget * {
            if (index == (empty ? 1 : int(items->size()))) {
                // Room for the floating button under the last row.
                auto *room = new QWidget;
                room->setFixedHeight(leadsFabRoom);
                return room;
            }
            // Reached for the open and closed filters only: the urgent one is switched off above
            // when it has no leads. So showClosed alone is enough to choose the text.
            if (empty) {
                auto *text = new ThemedLabel(showClosed
                        ? QStringLiteral("Закрытых обращений нет.")
                        : QStringLiteral(
                            "Открытых обращений нет. Звонок или визит — «Новое обращение»."),
                    &ColorScheme::onSurfaceVariant, 16, nullptr);
                text->setObjectName(QStringLiteral("leads-empty"));
                text->setAlignment(Qt::AlignCenter);
                text->setWordWrap(true);
                text->setContentsMargins(16, 32, 16, 16);
                return text;
            }
            const ListItem &item = items->at(index);
            if (item.group)
                return new LeadGroupHeader(*item.group, item.count);
            auto *row = new LeadRow(*item.lead, now, settings);
            // The handler takes a copy of the lead, so a tap does not depend on the shared lists
            // that the item points into. The row is the connection's context, so the handler goes
            // away with it.
            const Lead lead = *item.lead;
            QObject::connect(row, &LeadRow::activated, row, [self, lead] {
                if (self)
                    self->openLead(lead);
            });
            return row;
        });
    m_body->setCurrentWidget(m_list);
    if (!focused.isEmpty()) {
        // The old chip was replaced, so the new one is found by its object name. If the focused
        // chip was the urgent one and it is gone, nothing is found and the focus is left alone.
        if (auto *again = top->findChild<Chip *>(focused))
            again->setFocus(Qt::OtherFocusReason);
    }
}

// The urgent filter lies over the open or closed choice without changing it. Picking urgent while
// the closed leads are shown leaves m_showClosed true, so that section returns once nothing is
// overdue; picking either of the other chips ends urgent at once.
void LeadsScreen::pickChip(bool closed, bool urgent)
{
    if (urgent) {
        m_urgentOnly = true;
    } else {
        m_showClosed = closed;
        m_urgentOnly = false;
    }
    rebuild();
}

// Entry for flows begun from signal handlers, which cannot await. The owner scope covers the
// launch itself and ends with this function; nobody here waits for the task, so each flow must
// report its own outcome.
void LeadsScreen::start(QCoro::Task<void> task, QString what)
{
    const TaskOwnerScope owner(&m_container);
    launchDetached(std::move(task), std::move(what));
}

void LeadsScreen::toast(const QString &text)
{
    SnackBar::show(this, text, *m_clock);
}

void LeadsScreen::openRotation()
{
    auto *rotation = new LeadRotationScreen(m_container);
    // Going back does two separate things: this connection closes the page, the next one reloads
    // the leads.
    connect(rotation, &LeadRotationScreen::backRequested, rotation, &QWidget::close);
    // Hand-outs there change the owners shown here.
    connect(rotation, &LeadRotationScreen::backRequested, this, &LeadsScreen::refresh);
    openPageOver(this, rotation);
}

void LeadsScreen::openOrder(const QString &orderId)
{
    // Without a router the call does nothing. The id is encoded so that a slash inside it cannot
    // split the path into further segments.
    if (const std::shared_ptr<AppRouter> router = m_container.read(appRouterProvider))
        router->push(QStringLiteral("/orders/") + encodePathSegment(orderId));
}

void LeadsScreen::openLead(const Lead &lead)
{
    // runSheet takes the lead by value, so it is copied into the coroutine and the caller's
    // reference may end while the sheet is still open.
    start(runSheet(lead), QStringLiteral("lead sheet"));
}

// The detached form of move, for callers that do not wait for the result; the board awaits move
// directly.
void LeadsScreen::moveLead(const Lead &lead, LeadStage stage)
{
    start(move(lead, stage), QStringLiteral("lead move"));
}

// Shows the lead's sheet and carries out the one choice it returns. The choice is a variant: a
// stage, a conversation, a transfer, a visit to plan or reschedule, or else a plain LeadAction.
QCoro::Task<void> LeadsScreen::runSheet(Lead lead)
{
    const QPointer<LeadsScreen> self(this);
    // The user is read before the sheet opens, and the same one is used if the lead is then taken.
    // Without a signed-in user userId stays empty and taking ownership does nothing.
    const AuthState session = m_container.read(authProvider);
    std::optional<QString> userId;
    QString userName;
    if (session.user) {
        userId = session.user->id;
        userName = session.user->fullName;
    }
    auto *sheet = new BottomSheet(this);
    sheet->setObjectName(QStringLiteral("lead-sheet-host"));
    auto *body = new LeadSheet(m_container, lead, userId);
    const std::optional<LeadSheetChoice> choice
        = co_await pickInSheet<LeadSheetChoice>(sheet, body, &LeadSheet::chosen);
    // An empty choice means the sheet gave no answer. The screen is checked first because the
    // branches below use this and m_container.
    if (!self || !choice)
        co_return;
    if (const auto *stage = std::get_if<LeadStage>(&*choice)) {
        co_await move(lead, *stage);
    } else if (const auto *conversation = std::get_if<Conversation>(&*choice)) {
        co_await openLeadConversation(this, m_container, *conversation);
        // The screen may have gone while the conversation was open, so it is checked again.
        // Branches without such a check touch nothing of the screen after their co_await; keep it
        // that way or add one.
        if (self)
            refresh();
    } else if (std::holds_alternative<TransferLeadFor>(*choice)) {
        co_await transfer(lead);
    } else if (std::holds_alternative<PlanVisitFor>(*choice)) {
        co_await planVisitForLead(this, m_container, lead, m_clock->now());
    } else if (const auto *moving = std::get_if<RescheduleVisitFor>(&*choice)) {
        co_await rescheduleLeadVisit(this, m_container, lead, moving->visit, m_clock->now());
    } else {
        switch (std::get<LeadAction>(*choice)) {
        case LeadAction::takeOwnership:
            if (userId) {
                // An empty name is passed as none, and assign then writes «вы» in its toast.
                co_await assign(lead, userId,
                    userName.isEmpty() ? std::nullopt : std::optional<QString>(userName));
            }
            break;
        case LeadAction::releaseOwnership:
            // No owner id means that the current owner is removed.
            co_await assign(lead, std::nullopt, std::nullopt);
            break;
        case LeadAction::history:
            co_await showLeadHistoryDialog(this, lead);
            break;
        case LeadAction::feed: {
            auto *feed = new LeadFeedScreen(m_container, FeedScope { lead.id, false },
                QStringLiteral("Лента: ") + lead.contactName);
            connect(feed, &LeadFeedScreen::backRequested, feed, &QWidget::close);
            // Coming back reads the leads again: notes count on the sheet.
            connect(feed, &LeadFeedScreen::backRequested, this, &LeadsScreen::refresh);
            openPageOver(this, feed);
            break;
        }
        case LeadAction::toOrder:
            co_await toOrder(lead);
            break;
        case LeadAction::openOrder:
            if (lead.orderId)
                openOrder(*lead.orderId);
            break;
        }
    }
}

// Gets a transition in one of three ways: from the dialog for lost, from a date picker for
// deferred, or at once for other stages. Both the board's drops and the sheet's choices come
// through here.
QCoro::Task<void> LeadsScreen::move(Lead lead, LeadStage stage)
{
    const std::shared_ptr<LeadsStore> store = m_container.read(leadsStoreProvider);
    if (!store)
        co_return;
    const QPointer<LeadsScreen> self(this);
    std::optional<LeadTransition> transition;
    if (stage == LeadStage::lost) {
        const QString leadId = lead.id;
        const LeadStage seen = lead.stage;
        // The dialog is given the store call and runs the write itself, so this branch must return
        // before the common write below, or the lead would be moved twice. The callback holds the
        // store, the id and the stage by value and does not need the screen.
        transition = co_await showLostDialog(this, lead.stage, m_clock,
            [store, leadId, seen](LeadTransition transition) {
                return store->move(leadId, transition.seenAt(seen));
            });
        if (!self || !transition)
            co_return;
        toast(quotedName(lead) + QStringLiteral(": ") + leadStageLabel(stage));
        refresh();
        co_return;
    } else if (stage == LeadStage::deferred) {
        const QDate today = dayOf(m_clock->now());
        // Counted from today by the screen's clock: on 1 March the picker opens at 31 March and
        // its first allowed day is 2 March.
        DatePickerSpec days { today.addDays(deferDefaultDays), today.addDays(deferFirstDays),
            today.addDays(deferLastDays), QStringLiteral("Когда вернуться к обращению") };
        const std::optional<QDate> day = co_await pickDateInWindow(this, days);
        // Without a date the transition stays empty, and the flow ends below with no write and no
        // toast.
        if (day) {
            LeadTransition deferral;
            deferral.to = LeadStage::deferred;
            deferral.deferredUntil = DateTime::local(day->year(), day->month(), day->day());
            transition = deferral;
        }
    } else {
        LeadTransition plain;
        plain.to = stage;
        transition = plain;
    }
    if (!transition || !self)
        co_return;
    QString report;
    try {
        // seenAt passes on the stage the lead had when the user made the choice, not one read
        // again just before the write.
        co_await store->move(lead.id, transition->seenAt(lead.stage));
        report = quotedName(lead) + QStringLiteral(": ") + leadStageLabel(stage);
    } catch (...) {
        report = leadFailureText(QStringLiteral("Этап не изменён: "), std::current_exception());
    }
    // Checked after the write, which has run its course whether or not the screen is still there.
    // Success and failure share this end: a failed move reloads the leads too, so the screen shows
    // the stage the data really has.
    if (!self)
        co_return;
    toast(report);
    refresh();
}

// Sets the owner, or removes it when ownerId is empty, then reports and reloads in both outcomes.
// The name serves the store and the toast; it does not decide whether there is an owner.
QCoro::Task<void> LeadsScreen::assign(
    Lead lead, std::optional<QString> ownerId, std::optional<QString> ownerName)
{
    const std::shared_ptr<LeadsStore> store = m_container.read(leadsStoreProvider);
    if (!store)
        co_return;
    const QPointer<LeadsScreen> self(this);
    QString report;
    try {
        co_await store->assignOwner(lead.id, ownerId, ownerName);
        if (!ownerId) {
            report = quotedName(lead) + QStringLiteral(": ответственный снят");
        } else {
            report = quotedName(lead) + QStringLiteral(": ответственный — ")
                + (ownerName && !ownerName->isEmpty() ? *ownerName : QStringLiteral("вы"));
        }
    } catch (...) {
        report = leadFailureText(
            QStringLiteral("Ответственный не изменён: "), std::current_exception());
    }
    if (!self)
        co_return;
    toast(report);
    refresh();
}

// Only picks the colleague; the write, the toast and the reload are left to assign. Closing the
// picker without a choice changes nothing.
QCoro::Task<void> LeadsScreen::transfer(Lead lead)
{
    const QPointer<LeadsScreen> self(this);
    const std::optional<LeadColleague> colleague
        = co_await pickLeadColleague(this, m_container, lead);
    if (!self || !colleague)
        co_return;
    co_await assign(lead, colleague->id, colleague->name);
}

QCoro::Task<void> LeadsScreen::toOrder(Lead lead)
{
    const std::shared_ptr<LeadToOrder> converter = m_container.read(leadToOrderProvider);
    if (!converter)
        co_return;
    const QPointer<LeadsScreen> self(this);
    // The message is put together before anything is written, so the user confirms knowing which
    // customer will be looked up. The phone is left out when the lead has none.
    QString message = quotedName(lead);
    if (lead.phone)
        message += QStringLiteral(", ") + phoneDisplayText(*lead.phone);
    message += QStringLiteral(" — клиент найдётся в справочнике по телефону или будет заведён. "
                              "Заказ встанет на смету, обращение закроется как «")
        + QStringLiteral("Передан в заказ") + QStringLiteral("».");
    const bool confirmed = co_await confirmInWindow(this,
        ConfirmSpec {
            QStringLiteral("Оформить заказ на смете?"), message, QStringLiteral("Оформить") });
    if (!confirmed || !self)
        co_return;
    // After the try block exactly one outcome holds: a result, or a failure text when convert
    // threw.
    std::optional<LeadOrderResult> result;
    QString failure;
    try {
        result = co_await converter->convert(lead);
    } catch (const StateError &e) {
        // The messages of these two error types are shown as they are, as whole sentences. Any
        // other error gets a prefix and the advice to repeat, so the catch-all has to stay last.
        failure = e.message();
    } catch (const ArgumentError &e) {
        failure = e.message();
    } catch (...) {
        failure = QStringLiteral("Заказ не оформлен: ") + userErrorText(std::current_exception())
            + QStringLiteral(". Повторите — дубль не заведётся.");
    }
    if (!self)
        co_return;
    if (result) {
        SnackBar::Options options;
        options.untilClosed = true;
        options.actionText = QStringLiteral("Открыть");
        // Copied out of the result, which ends with this coroutine, while the bar's button can be
        // pressed long after.
        const QString orderId = result->orderId;
        options.endsWith = self.data();
        // The bar stays until it is closed, so the screen is checked at the moment of the press,
        // not now.
        options.onAction = [self, orderId] {
            if (self)
                self->openOrder(orderId);
        };
        SnackBar::show(this, leadOrderToast(*result), *m_clock, options);
    } else {
        toast(failure);
    }
    refresh();
}

// Creates the lead from within the dialog, then tries to give it an owner, and reports both in one
// toast.
QCoro::Task<void> LeadsScreen::create()
{
    const QPointer<LeadsScreen> self(this);
    const std::shared_ptr<LeadsStore> store = m_container.read(leadsStoreProvider);
    if (!store)
        co_return;
    // The dialog returns the input, not the new id, so the id travels through this shared string:
    // the create task fills it, and it is read below once an input has come back.
    auto leadId = std::make_shared<QString>();
    // Held on its own so that the dialog's callback needs no pointer to the screen. The lead's
    // time is taken when the form is submitted, not when the dialog opens.
    const std::shared_ptr<Clock> clock = m_clock;
    const std::optional<NewLeadInput> input
        = co_await showNewLeadDialog(this, [store, clock, leadId](NewLeadInput input, QString key) {
              // The inner coroutine captures nothing and gets everything as parameters. Parameters
              // are moved into the coroutine's frame, while captures would stay in this temporary
              // lambda, which is gone before the task resumes.
              return [](std::shared_ptr<LeadsStore> store, Json fields, QString key,
                         std::shared_ptr<QString> leadId) -> QCoro::Task<void> {
                  *leadId = co_await store->create(std::move(fields), std::move(key));
              }(store,
                         newLeadFields(input.contactName, clock->now(), input.phone, input.source,
                             input.interest),
                         std::move(key), leadId);
          });
    if (!self || !input)
        co_return;
    // The lead exists by now, and a failed hand-out does not undo it: distribute turns the failure
    // into a suffix, so the toast still says that the lead was created.
    const QString suffix = co_await distribute(*leadId);
    if (!self)
        co_return;
    toast(QStringLiteral("Обращение создано") + suffix);
    refresh();
}

// Returns the text to add after the «created» message. It is empty when there is no distributor or
// nobody was picked; a failed assignment is caught here and does not reach create.
QCoro::Task<QString> LeadsScreen::distribute(QString leadId)
{
    const std::shared_ptr<LeadDistributor> distributor = m_container.read(leadDistributorProvider);
    if (!distributor)
        co_return QString();
    const AuthState session = m_container.read(authProvider);
    const std::optional<QString> creator
        = session.user ? std::optional<QString>(session.user->id) : std::nullopt;
    try {
        const std::optional<LeadPick> pick = co_await distributor->assignNew(leadId, creator);
        if (!pick)
            co_return QString();
        co_return QStringLiteral(" · ответственный — ") + pick->member.name + QStringLiteral(" (")
            + pickReasonLabel(pick->reason) + QStringLiteral(")");
    } catch (...) {
        // The details go to the log, while the user gets the short text below.
        qWarning().noquote() << QStringLiteral("lead distribution failed: ")
                + describeError(std::current_exception());
    }
    // Reached only after an exception, as both paths through the try block return.
    co_return QStringLiteral(" · без ответственного: раздача не удалась");
}

} // namespace lapidor
