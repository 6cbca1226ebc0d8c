/*
 * Shows the events of one lead or of all leads of a customer and lets the user record, correct and
 * remove notes and calls. Three observers (user id, head flag, feed value) store what they receive
 * and call render(), which chooses between the state view and the list and decides whether writing
 * is allowed. The list builds its rows from copies taken in showList(). Clicks start coroutines
 * through startWrite(); a successful write only invalidates providers, so the changed feed comes
 * back through the observers and no row is patched by hand. m_shown holds what was last drawn: it
 * stops needless rebuilds and supplies the lead that writes go to.
 */
#include "features/leads/presentation/lead_feed_screen.h"

#include "core/async/detached.h"
#include "core/async/task_registry.h"
#include "core/auth/auth_providers.h"
#include "core/state/consumer.h"
#include "core/utils/display_time.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/lazy_column.h"
#include "core/widgets/list_load_state.h"
#include "core/widgets/muted_icon.h"
#include "core/widgets/popup_menu.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/leads/data/lead_activity_store.h"
#include "features/leads/data/leads_providers.h"
#include "features/leads/presentation/lead_failure_text.h"
#include "features/leads/presentation/lead_feed_dialogs.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// Both values place the floating button and also size the empty last row of the list, 56 + 16 = 72
// pixels, so the two uses have to change together.
constexpr int fabMargin = 16;
constexpr int fabHeight = 56;

// Used as a selector, so the screen follows the id alone and not the rest of the auth state.
// Signed out gives a null string, which is stored and compared like an id.
QString signedInId(const AuthState &state)
{
    return state.user ? state.user->id : QString();
}

// Equality is by value, so a repeated read that brings equal data counts as the same even though
// its lists are new objects. The user id and the head flag take part because they decide which
// rows get a menu. The cheap fields are compared before the two lists.
bool sameShown(const QList<Lead> &leads, const LeadFeed &feed, const QString &me, bool head,
    const QList<Lead> &otherLeads, const LeadFeed &otherFeed, const QString &otherMe,
    bool otherHead)
{
    return me == otherMe && head == otherHead && feed.incomplete == otherFeed.incomplete
        && feed.items == otherFeed.items && leads == otherLeads;
}

// A row with an icon, a title and a text under it, for the notices above the feed.
QWidget *noticeRow(const QString &name, const QString &icon, const QString &title,
    const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(name);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 8, 16, 8);
    line->setSpacing(16);
    line->addWidget(new MutedIcon(icon, 24, row), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *heading = new ThemedLabel(title, &ColorScheme::onSurface, 16, row);
    heading->setWordWrap(true);
    texts->addWidget(heading);
    if (!text.isEmpty()) {
        auto *below = new ThemedLabel(text, &ColorScheme::onSurfaceVariant, 14, row);
        below->setWordWrap(true);
        texts->addWidget(below);
    }
    line->addLayout(texts, 1);
    // A screen reader gets the notice as one text. With no second text the title stands alone,
    // without a trailing line break.
    row->setAccessibleName(text.isEmpty() ? title : title + QLatin1Char('\n') + text);
    return row;
}

} // namespace

// ---- LeadFeedRow ----

QString LeadFeedRow::iconOf(FeedKind kind)
{
    // There is no default branch, so a compiler that warns about unhandled enum values can point
    // at a kind added later. The return after the switch still gives such a value an icon.
    switch (kind) {
    case FeedKind::stage:
        return QStringLiteral("swap_horiz");
    case FeedKind::owner:
        return QStringLiteral("person_outline");
    case FeedKind::note:
        return QStringLiteral("sticky_note_2");
    case FeedKind::call:
        return QStringLiteral("phone");
    case FeedKind::messageIn:
        return QStringLiteral("call_received");
    case FeedKind::messageOut:
        return QStringLiteral("call_made");
    case FeedKind::task:
        break;
    }
    return QStringLiteral("task_alt");
}

// Builds one to three lines, of which only the stamp line is certain. A note with a body, an
// author and a later correction gives the body, then "time · author", then "Исправлено time ·
// editor"; an item with neither body, author, lead name nor correction gives the time alone.
QString LeadFeedRow::subtitleOf(const FeedItem &item)
{
    QStringList lines;
    if (item.body)
        lines.append(*item.body);
    QStringList stamp { displayStamp(item.at) };
    if (item.author)
        stamp.append(*item.author);
    if (item.leadName)
        stamp.append(*item.leadName);
    lines.append(stamp.join(QStringLiteral(" · ")));
    // The correction mark needs an item backed by an activity that has an edit time; both
    // optionals are tested before they are dereferenced.
    if (item.activity && item.activity->editedAt) {
        QStringList edited { QStringLiteral("Исправлено ")
            + displayStamp(*item.activity->editedAt) };
        if (item.activity->editedByName)
            edited.append(*item.activity->editedByName);
        lines.append(edited.join(QStringLiteral(" · ")));
    }
    return lines.join(QLatin1Char('\n'));
}

// The row keeps its own copy of the item, because openActivityMenu() reads the activity back from
// the row long after the list was filled.
LeadFeedRow::LeadFeedRow(const FeedItem &item, bool withMenu, QWidget *parent)
    : QWidget(parent)
    , m_item(item)
    , m_icon(iconOf(item.kind))
    , m_title(new ThemedLabel(item.title, &ColorScheme::onSurface, 14, this, QFont::Medium))
    , m_subtitle(new ThemedLabel(subtitleOf(item), &ColorScheme::onSurfaceVariant, 12, this))
{
    setObjectName(QStringLiteral("lead-feed-item"));
    // Wrapped text makes a narrow row taller.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(16, 6, withMenu ? 4 : 16, 6);
    line->setSpacing(16);
    line->addWidget(new MutedIcon(m_icon, 24, this), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title->setObjectName(QStringLiteral("lead-feed-item-title"));
    m_title->setWordWrap(true);
    m_subtitle->setObjectName(QStringLiteral("lead-feed-item-subtitle"));
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    // Takes up spare height, so title and subtitle stay together at the top when the menu button
    // is taller than the text.
    texts->addStretch(1);
    line->addLayout(texts, 1);
    if (withMenu) {
        m_menu = iconButton(QStringLiteral("more_vert"), QStringLiteral("Действия с записью"),
            QStringLiteral("lead-feed-item-menu"), this);
        // The row only reports the click. It knows neither the lead nor the user's rights, so
        // showList() connects the signal to the screen, which does.
        connect(m_menu, &QToolButton::clicked, this, &LeadFeedRow::menuRequested);
        line->addWidget(m_menu, 0, Qt::AlignTop);
    }
}

QString LeadFeedRow::title() const
{
    return m_title->text();
}

QString LeadFeedRow::subtitle() const
{
    return m_subtitle->text();
}

// ---- LeadFeedScreen ----

std::optional<QString> LeadFeedScreen::lockText(LeadStage stage)
{
    // The result has two uses: it is the text of the lock notice, and its absence is what lets
    // render() allow writing. A further closed stage therefore has to be given a text here, or its
    // feed would stay open for new entries.
    if (stage == LeadStage::won)
        return QStringLiteral(
            "Обращение передано в заказ — лента только для чтения, новое пишите в заказе.");
    if (stage == LeadStage::lost)
        return QStringLiteral("Обращение закрыто как проигранное — лента только для чтения.");
    return std::nullopt;
}

// The widgets are built first and the observers registered last, so that a render() set off by an
// observer finds each widget in place. m_body has to stay declared before m_state and m_list,
// which take it as their parent in the initializer list.
LeadFeedScreen::LeadFeedScreen(
    ProviderContainer &container, FeedScope scope, QString title, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_scope(std::move(scope))
    , m_titleText(std::move(title))
    , m_value(AsyncValue<ActivityFeedValue>::loading())
    , m_title(new ElidedLabel(&ColorScheme::onSurface, 22, this))
    , m_body(new QStackedWidget(this))
    , m_state(new StateView(m_body))
    , m_reloadFailed(new ReloadFailureBanner(this))
    , m_list(new LazyColumn(m_body))
    , m_add(iconTextButton(QStringLiteral("Записать"), QStringLiteral("edit_note"),
          QStringLiteral("lead-feed-add"), QStringLiteral("tonal"), this))
{
    setObjectName(QStringLiteral("lead-feed-screen"));

    // App bar: back and the title, cut with an ellipsis when a long name does not fit.
    auto *appBar = new QWidget(this);
    appBar->setFixedHeight(64);
    auto *barRow = new QHBoxLayout(appBar);
    barRow->setContentsMargins(4, 0, 16, 0);
    barRow->setSpacing(8);
    auto *back = iconButton(QStringLiteral("arrow_back"), QStringLiteral("Назад"),
        QStringLiteral("lead-feed-back"), appBar);
    connect(back, &QToolButton::clicked, this, &LeadFeedScreen::backRequested);
    m_title->setObjectName(QStringLiteral("lead-feed-title"));
    m_title->setFullText(m_titleText);
    barRow->addWidget(back);
    barRow->addWidget(m_title, 1);

    m_state->setObjectName(QStringLiteral("lead-feed-state"));
    // Retrying only invalidates the provider for this scope. The new value arrives through the
    // observer registered below, so nothing is redrawn here.
    connect(m_state, &StateView::retryRequested, this,
        [this] { m_container.invalidate(activityFeedProvider(m_scope)); });
    m_body->addWidget(m_state);
    m_list->setObjectName(QStringLiteral("lead-feed-list"));
    // Dense rows meet.
    m_list->setSpacing(0);
    m_body->addWidget(m_list);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(appBar);
    m_reloadFailed->setObjectName(QStringLiteral("lead-feed-reload-failed"));
    connect(m_reloadFailed, &ReloadFailureBanner::retryRequested, this,
        [this] { m_container.invalidate(activityFeedProvider(m_scope)); });
    column->addWidget(m_reloadFailed);
    column->addWidget(m_body, 1);

    m_add->setIconSize(QSize(24, 24));
    m_add->setMinimumHeight(fabHeight);
    // Hidden until render() has found a single open lead.
    m_add->hide();
    connect(m_add, &QPushButton::clicked, this, [this] {
        // Writing is allowed only while m_shown holds exactly one lead, so first() has an element
        // to return once both tests have passed.
        if (!m_writable || !m_shown)
            return;
        startWrite(addActivity(m_shown->leads.first()), QStringLiteral("lead feed add"));
    });

    m_state->showLoading(QString());
    observe(
        this, m_container, authProvider.select(signedInId),
        [this](const QString &me) {
            m_me = me;
            render();
        },
        true);
    observe(this, m_container, isOwnerProvider, [this](const bool &head) {
        m_head = head;
        render();
    });
    // The feed is observed last. If the id and the head flag are delivered on registration,
    // m_value is still loading at that point and no rows are built for a half-known user.
    observe(this, m_container, activityFeedProvider(m_scope),
        [this](const AsyncValue<ActivityFeedValue> &value) {
            m_value = value;
            render();
        });
}

LeadFeedScreen::~LeadFeedScreen() = default;

// Searching by type leaves out the notices at the top and the empty row at the end, which are
// plain widgets.
QList<LeadFeedRow *> LeadFeedScreen::rows() const
{
    return m_list->findChildren<LeadFeedRow *>();
}

void LeadFeedScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The button belongs to no layout, so each change of size has to place it again.
    placeFloatingButton(m_add, fabMargin);
}

// Runs after each change of the id, the head flag or the feed value. The order matters: load state
// first, then the check for an unchanged feed, then the right to write, and the list last, because
// showList() takes m_writable as it stands.
void LeadFeedScreen::render()
{
    const ListLoadView view { m_body, m_state, m_state, m_reloadFailed,
        QStringLiteral("Лента не загрузилась"), QString(), [this](const std::exception_ptr &error) {
            // The flag and the button change together, so an error page offers no way to write
            // into a feed that could not be read.
            m_writable = false;
            m_add->hide();
            m_state->showError(QStringLiteral("Лента не загрузилась: ") + userErrorText(error));
        } };
    // A reload that still carries the old value is neither loading nor failed here, so the rows
    // stay while it runs. Once it ends with an error it counts as failed even if old data is still
    // attached; the last argument of listLoadReady() then tells whether a feed has already been
    // drawn.
    const bool loading = m_value.isLoading() && !m_value.hasValue();
    const bool failed = !m_value.isLoading() && m_value.hasError();
    if (!listLoadReady(
            view, loading, failed ? m_value.error() : std::exception_ptr(), m_shown.has_value())) {
        // Only the first load takes the button away. With a feed already shown, the right to write
        // stays as that feed set it.
        if (loading && !m_shown) {
            m_writable = false;
            m_add->hide();
        }
        return;
    }
    const ActivityFeedValue *value = m_value.valueOrNull();
    if (!value)
        return;
    // The same feed again keeps its rows, and with them focus and scroll position.
    if (m_shown
        && sameShown(value->leads, value->feed, m_me, m_head, m_shown->leads, m_shown->feed,
            m_shown->me, m_shown->head)) {
        return;
    }
    // Stored before anything is drawn, and for an empty result as well, so that the same answer
    // arriving again ends at the comparison above.
    m_shown = Shown { value->leads, value->feed, m_me, m_head };
    // A customer's feed stays read-only even when it holds exactly one lead, because the scope is
    // tested as well as the size. For a single lead the stage decides: won or lost gives a lock
    // text and no button, another stage gives the button and no text.
    const bool single = !m_scope.customer && value->leads.size() == 1;
    const std::optional<QString> lock
        = single ? lockText(value->leads.first().stage) : std::nullopt;
    m_writable = single && !lock;
    m_add->setVisible(m_writable);
    // No resize has to follow when the button appears, so it is placed here as well as in
    // resizeEvent().
    if (m_writable)
        placeFloatingButton(m_add, fabMargin);
    // Writing is already off here, since a list of 0 leads fails the test for exactly one.
    if (value->leads.isEmpty()) {
        m_state->showEmpty(m_scope.customer ? QStringLiteral("У клиента нет обращений в воронке.")
                                            : QStringLiteral("Обращение не найдено."),
            QString(), QStringLiteral("dynamic_feed"));
        m_body->setCurrentWidget(m_state);
        return;
    }
    showList(*m_shown);
    m_body->setCurrentWidget(m_list);
}

// Returns null when there is nothing to tell, and otherwise a block without a parent, which
// showList() hands to the list as its leading widget. The notices do not exclude each other: a won
// lead whose feed is incomplete and has no items gets all three, in the order lock, incomplete, no
// events.
QWidget *LeadFeedScreen::noticeRows(
    const std::optional<QString> &lock, bool incomplete, bool noEvents)
{
    if (!lock && !incomplete && !noEvents)
        return nullptr;
    auto *notices = new QWidget;
    auto *column = new QVBoxLayout(notices);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (lock)
        column->addWidget(noticeRow(QStringLiteral("lead-feed-lock"), QStringLiteral("lock"),
            QStringLiteral("Обращение закрыто"), *lock, notices));
    if (incomplete)
        column->addWidget(noticeRow(QStringLiteral("lead-feed-incomplete"),
            QStringLiteral("cloud_off"), QStringLiteral("Переписка или задачи не прочитались"),
            QStringLiteral("Показано то, что есть в обращении."), notices));
    if (noEvents) {
        auto *none = new ThemedLabel(
            QStringLiteral("Событий нет."), &ColorScheme::onSurfaceVariant, 14, notices);
        none->setObjectName(QStringLiteral("lead-feed-no-events"));
        none->setContentsMargins(16, 12, 16, 12);
        column->addWidget(none);
    }
    return notices;
}

void LeadFeedScreen::showList(const Shown &shown)
{
    const bool single = !m_scope.customer && shown.leads.size() == 1;
    const std::optional<QString> lock = single ? lockText(shown.leads.first().stage) : std::nullopt;
    QWidget *leading = noticeRows(lock, shown.feed.incomplete, shown.feed.items.isEmpty());
    // These copies are for the row factory below, which the list calls as it needs rows. By then
    // m_shown and m_writable may have moved on, and the copies keep the rows of one list
    // consistent with each other.
    const QList<FeedItem> items = shown.feed.items;
    const bool writable = m_writable;
    const QString me = shown.me;
    const bool head = shown.head;
    // Held weakly, because the factory is kept by the list after this method has returned.
    QPointer<LeadFeedScreen> self(this);
    const int count = int(items.size());
    // One more row at the end when "Записать" floats: room to scroll the last row from under it.
    const int rows = count + (writable ? 1 : 0);
    m_list->setContent(
        leading, rows, [items, count, writable, me, head, self](int index) -> QWidget * {
            // With 3 items and writing allowed there are 4 rows: indexes 0 to 2 are events and
            // index 3 is the empty one. Without writing the last index is count - 1, so this
            // branch is not taken. It has to come before items[index], which would be out of range
            // for the extra row.
            if (index == count) {
                auto *room = new QWidget;
                room->setFixedHeight(fabHeight + fabMargin);
                return room;
            }
            const FeedItem &item = items[index];
            // Only notes and calls of an open lead, to the head or their author.
            const bool canEdit
                = writable && item.activity && canEditActivity(*item.activity, me, head);
            // Removal is narrower than correction: an author who is not the head gets a menu with
            // the correction alone. As it also requires canEdit, testing canEdit is enough to
            // decide whether the row has a menu, and that menu has at least one entry.
            const bool canRemove = canEdit && head;
            auto *row = new LeadFeedRow(item, canEdit);
            if (canEdit && self) {
                // The screen is the context object, so the connection ends with it. The row is the
                // sender and is therefore alive whenever the handler runs.
                connect(row, &LeadFeedRow::menuRequested, self, [self, row, canEdit, canRemove] {
                    self->openActivityMenu(row, canEdit, canRemove);
                });
            }
            return row;
        });
}

void LeadFeedScreen::openActivityMenu(LeadFeedRow *row, bool canEdit, bool canRemove)
{
    // The row was built from earlier copies, so the lead is checked again in what is shown now.
    // The activity is tested because it is dereferenced below.
    if (!m_shown || m_shown->leads.size() != 1 || !row->item().activity)
        return;
    QList<PopupMenuEntry> entries;
    if (canEdit)
        entries << PopupMenuEntry { QStringLiteral("edit"), QStringLiteral("Исправить"),
            QStringLiteral("edit") };
    if (canRemove)
        entries << PopupMenuEntry { QStringLiteral("remove"), QStringLiteral("Убрать"),
            QStringLiteral("delete_outline"), true };
    // Both are copied, because the feed may be read again and the row replaced while the menu is
    // open. The choice then still applies to the entry the menu was opened on.
    const Lead lead = m_shown->leads.first();
    const LeadActivity activity = *row->item().activity;
    PopupMenu *menu
        = PopupMenu::open(row->menuButton(), entries, QStringLiteral("lead-feed-activity"));
    // The dialog opens once the menu has closed.
    connect(
        menu, &PopupMenu::chosen, this,
        [this, lead, activity](const QString &value) {
            // These strings have to match the ids given to the entries above; another value does
            // nothing.
            if (value == u"edit")
                startWrite(editActivity(lead, activity), QStringLiteral("lead feed edit"));
            else if (value == u"remove")
                startWrite(removeActivity(lead, activity), QStringLiteral("lead feed remove"));
        },
        Qt::QueuedConnection);
}

void LeadFeedScreen::startWrite(QCoro::Task<void> task, QString what)
{
    // The task is launched with the container named as its owner, not the screen. A write can thus
    // outlast the page, which is why the coroutines test a QPointer after they have waited.
    const TaskOwnerScope owner(&m_container);
    launchDetached(std::move(task), std::move(what));
}

// The lead is taken by value, since a reference could dangle once the coroutine is suspended. The
// store call is handed to the dialog as a callback, and the wait ends with the record that was
// entered or with nothing, in which case no notice appears.
QCoro::Task<void> LeadFeedScreen::addActivity(Lead lead)
{
    const QPointer<LeadFeedScreen> self(this);
    const std::shared_ptr<LeadActivityStore> store = m_container.read(leadActivityStoreProvider);
    if (!store)
        co_return;
    // The record's moment is its identity: a retry of the same record keeps it, so an add whose
    // answer was lost is not written twice.
    const std::shared_ptr<Clock> clock = m_container.read(clockProvider);
    // Shared state outside the callback, so that the record and its moment survive from one
    // attempt to the next while the dialog is open.
    auto last = std::make_shared<std::optional<std::pair<LeadActivityRecord, DateTime>>>();
    const std::optional<LeadActivityRecord> record = co_await showLeadActivityDialog(
        this, [store, clock, last, leadId = lead.id](LeadActivityRecord record) {
            // An entry first sent at 10:00 and sent again unchanged at 10:02 goes out with 10:00
            // both times. If its kind or text was changed in between, the comparison fails and it
            // becomes a new record with the moment 10:02.
            if (!*last || (*last)->first != record)
                *last = std::pair { record, clock->now() };
            return store->add(leadId, record.kind, record.body, (*last)->second);
        });
    // The page may have been closed during the wait, and written() is a member call, so the
    // pointer is tested first.
    if (!record || !self)
        co_return;
    written(leadActivityKindLabel(record->kind) + QStringLiteral(": записано"));
}

QCoro::Task<void> LeadFeedScreen::editActivity(Lead lead, LeadActivity activity)
{
    const QPointer<LeadFeedScreen> self(this);
    const std::shared_ptr<LeadActivityStore> store = m_container.read(leadActivityStoreProvider);
    if (!store)
        co_return;
    // No moment has to be remembered between attempts here, unlike in addActivity(): the existing
    // activity is passed along with the new text, so a repeated attempt aims at the same entry.
    const std::optional<QString> body = co_await showActivityEditDialog(
        this, activity, [store, leadId = lead.id, activity](QString body) {
            return store->edit(leadId, activity, std::move(body));
        });
    if (!body || !self)
        co_return;
    written(QStringLiteral("Исправлено"));
}

void LeadFeedScreen::written(const QString &success)
{
    m_container.invalidate(leadsProvider);
    // Named without the scope, unlike in the retry handlers, because one activity can appear both
    // in the feed of its lead and in that of the customer.
    m_container.invalidate(activityFeedProvider);
    SnackBar::show(this, success, *m_container.read(clockProvider));
}

QCoro::Task<void> LeadFeedScreen::removeActivity(Lead lead, LeadActivity activity)
{
    const QPointer<LeadFeedScreen> self(this);
    // This dialog only asks. The store is called afterwards through write(), which also reports a
    // failure, whereas adding and editing call the store from within their dialogs.
    const bool confirmed = co_await confirmActivityRemoval(this);
    // The screen has to be alive to go on, since write() is a member and reads m_container at its
    // start.
    if (!confirmed || !self)
        co_return;
    co_await write(
        [leadId = lead.id, activity](
            std::shared_ptr<LeadActivityStore> store) { return store->remove(leadId, activity); },
        QStringLiteral("Запись убрана"));
}

QCoro::Task<void> LeadFeedScreen::write(
    std::function<QCoro::Task<void>(std::shared_ptr<LeadActivityStore>)> run, QString success)
{
    // Whatever is needed after the wait is put into locals first, because members must not be
    // touched once the screen is gone. The container is kept as a plain pointer, so it has to
    // outlive the write.
    const QPointer<LeadFeedScreen> self(this);
    ProviderContainer *container = &m_container;
    const std::shared_ptr<Clock> clock = container->read(clockProvider);
    const std::shared_ptr<LeadActivityStore> store = container->read(leadActivityStoreProvider);
    if (!store)
        co_return;
    std::exception_ptr failure;
    try {
        co_await run(store);
    } catch (...) {
        failure = std::current_exception();
    }
    // The lists are read again even if the page was closed during the write, since the stored data
    // has changed either way. A failed write leaves them as they are. Only the notice below needs
    // the screen.
    if (!failure) {
        container->invalidate(leadsProvider);
        container->invalidate(activityFeedProvider);
    }
    if (!self)
        co_return;
    SnackBar::show(self,
        failure ? leadFailureText(QStringLiteral("Не записалось: "), failure) : success, *clock);
}

} // namespace lapidor
