/*
 * Shows the list of favourites and keeps its rows in step with two providers: the fetched list and
 * the set of ids whose removal is under way. A change in either runs render(), which decides
 * between progress, failure and the list, and passes a list on to showList(), which reuses row
 * widgets by id. m_shownSession, m_showsError and m_kept remember what is on screen from one
 * render to the next. A refresh only invalidates the list provider; the new answer comes back
 * through the same observer.
 */
#include "features/favorites/presentation/favorites_screen.h"

#include "core/async/detached.h"
#include "core/auth/auth_providers.h"
#include "core/network/path_encoding.h"
#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "core/widgets/content_width.h"
#include "core/widgets/list_load_state.h"
#include "core/widgets/page_header.h"
#include "core/widgets/state_view.h"
#include "core/widgets/swipe_to_remove.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/favorites/data/favorites_providers.h"
#include "features/favorites/presentation/favorite_card.h"
#include "features/favorites/presentation/favorite_removal.h"

#include <QPointer>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

FavoritesScreen::FavoritesScreen(ProviderContainer &container, AppRouter &router, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_header(new PageHeader(QStringLiteral("Избранное"), false, this))
    , m_body(new QStackedWidget(this))
    , m_state(new StateView(m_body))
    , m_reloadFailed(new ReloadFailureBanner(this))
    , m_listBox(new QWidget)
    , m_list(new QVBoxLayout(m_listBox))
{
    setObjectName(QStringLiteral("favorites-screen"));
    const QString refreshText = QStringLiteral("Обновить");
    m_refresh = iconButton(QStringLiteral("refresh"), refreshText,
        QStringLiteral("favorites-refresh"), m_header);
    m_header->addAction(m_refresh);
    connect(m_refresh, &QToolButton::clicked, this, &FavoritesScreen::refresh);

    m_state->setObjectName(QStringLiteral("favorites-state"));
    connect(m_state, &StateView::retryRequested, this, &FavoritesScreen::refresh);
    m_list->setContentsMargins(16, 8, 16, 24);
    m_list->setSpacing(8);
    m_list->addStretch();
    m_scroll = pageScrollArea(contentColumn(m_listBox, ContentWidth::Text),
        QStringLiteral("favorites-scroll"), m_body);
    m_body->addWidget(m_state);
    m_body->addWidget(m_scroll);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    m_reloadFailed->setObjectName(QStringLiteral("favorites-reload-failed"));
    connect(m_reloadFailed, &ReloadFailureBanner::retryRequested, this, &FavoritesScreen::refresh);
    column->addWidget(m_reloadFailed);
    column->addWidget(m_body, 1);

    // Pulling the list down, on the desktop.
    auto *refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // With the default window-wide context, F5 would also fire while the focus is in another part
    // of the window.
    refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshKey, &QShortcut::activated, this, &FavoritesScreen::refresh);

    // Both observers ignore the value they are given: render() reads the providers itself, because
    // it needs the list and the session together.
    observe(this, m_container, favoritesProvider,
        [this](const AsyncValue<QList<Favorite>> &) { render(); });
    observe(this, m_container, favoritesOptimisticRemovedProvider,
        [this](const QSet<QString> &) { render(); }, false);
}

FavoritesScreen::~FavoritesScreen() = default;

bool FavoritesScreen::showsList() const
{
    return m_body->currentWidget() == m_scroll;
}

QList<FavoriteCard *> FavoritesScreen::cards() const
{
    QList<FavoriteCard *> shown;
    for (int i = 0; i < m_list->count(); ++i) {
        // The closing stretch has no widget, so the cast gives null and skips it.
        if (auto *row = qobject_cast<SwipeToRemove *>(m_list->itemAt(i)->widget()))
            shown << static_cast<FavoriteCard *>(row->content());
    }
    return shown;
}

QString FavoritesScreen::routeOf(const Favorite &favorite)
{
    // There is no default branch, so the compiler can point here when a new type is added.
    // Products leave the switch and take the catalogue route below it.
    switch (favorite.itemType) {
    case FavoriteItemType::service:
        return QStringLiteral("/services/") + encodePathSegment(favorite.itemId);
    case FavoriteItemType::bundle:
        return QStringLiteral("/bundles/") + encodePathSegment(favorite.itemId);
    case FavoriteItemType::product:
        break;
    }
    return QStringLiteral("/catalog/") + encodePathSegment(favorite.itemId);
}

// Works out what to show from the list's state and from what is already on screen. The session on
// screen is recorded only with an answer or a failure, so after a change of user the screen counts
// as another session's until one of these arrives.
void FavoritesScreen::render()
{
    const AsyncValue<QList<Favorite>> list = m_container.read(favoritesProvider);
    const SessionKey session = favoritesSessionKey(m_container.read(authProvider));
    const bool sameSession = m_shownSession && *m_shownSession == session;
    // A retry after a failure keeps the failure until the new answer.
    if (list.isLoading() && !list.hasValue() && sameSession && m_showsError)
        return;
    // Another session's list is not this one's to keep.
    const bool shown = sameSession && m_kept.has_value();
    const ListLoadView view { m_body, m_state, m_state, m_reloadFailed,
        QStringLiteral("Ошибка загрузки"), QString(), [this](const std::exception_ptr &error) {
            m_state->showError(QStringLiteral("Ошибка загрузки: ") + userErrorText(error));
        } };
    // An error still carried by a list that is loading again does not count as a failure.
    const bool failed = !list.isLoading() && list.hasError();
    // Loading is reported only when this session has nothing to show. After F5 with a list already
    // there, hasValue() and sameSession are both true, so this is false and the rows need not give
    // way to progress.
    if (!listLoadReady(view, list.isLoading() && (!list.hasValue() || !sameSession),
            failed ? list.error() : std::exception_ptr(), shown)) {
        if (failed && shown) {
            // A removal still hides its row while the list on screen stays.
            showList(*m_kept);
        } else if (failed) {
            m_shownSession = session;
            m_showsError = true;
            // m_shownSession now names this session, so a list left from another one would pass
            // the check above as its own.
            m_kept.reset();
        }
        return;
    }
    m_shownSession = session;
    m_showsError = false;
    m_kept = list.value();
    showList(*m_kept);
}

// Matches the rows to the list by id. With rows a and b and a new list of b and c, b is taken
// over, c is created, and a stays behind in m_rows and is discarded. Ids must be unique within the
// list, since m_rows holds one row per id.
void FavoritesScreen::showList(const QList<Favorite> &favorites)
{
    // Filtering happens on each render, so an id that leaves the removed set gets its row back
    // without a new fetch.
    const QSet<QString> removed = m_container.read(favoritesOptimisticRemovedProvider);
    QList<Favorite> visible;
    for (const Favorite &favorite : favorites) {
        if (!removed.contains(favorite.id))
            visible << favorite;
    }

    // Rows are kept by the favourite's id, so a drag or focus survives a new list.
    QHash<QString, SwipeToRemove *> kept;
    QList<SwipeToRemove *> order;
    for (const Favorite &favorite : visible) {
        // take() also removes the entry, so after this loop m_rows holds just the rows to discard.
        // An unknown id gives null.
        SwipeToRemove *row = m_rows.take(favorite.id);
        // A favourite whose data changed gets a new row, since the connections below captured a
        // copy of the old data.
        if (row && static_cast<FavoriteCard *>(row->content())->favorite() != favorite) {
            row->hide();
            row->deleteLater();
            row = nullptr;
        }
        if (!row) {
            auto *card = new FavoriteCard(m_container, favorite);
            row = new SwipeToRemove(card, m_listBox);
            row->setObjectName(QStringLiteral("favorites-row"));
            // The favourite is captured by value, because the list it comes from may be replaced
            // before the click.
            connect(card, &FavoriteCard::activated, this, [this, favorite] { open(favorite); });
            connect(card, &FavoriteCard::removeRequested, this, [this, favorite] { remove(favorite); });
            connect(row, &SwipeToRemove::removeRequested, this, [this, favorite] { remove(favorite); });
        }
        kept.insert(favorite.id, row);
        order << row;
    }
    // Rows that left go later: one of them may be the sender of this change.
    for (SwipeToRemove *gone : std::as_const(m_rows)) {
        // Out of the layout, the row would still be a visible child of m_listBox until
        // deleteLater() takes effect.
        gone->hide();
        gone->deleteLater();
    }
    m_rows = kept;
    // Deleting a layout item leaves its widget alive, so the rows can be added again in the new
    // order.
    while (m_list->count() > 0)
        delete m_list->takeAt(0);
    for (SwipeToRemove *row : std::as_const(order)) {
        m_list->addWidget(row);
        row->show();
    }
    m_list->addStretch();

    // Tests the filtered list: when the only favourite is being removed, the empty state shows at
    // once.
    if (visible.isEmpty()) {
        m_state->showEmpty(QStringLiteral("Нет избранных позиций"),
            QStringLiteral("Добавляйте товары, услуги и комплекты в избранное"),
            QStringLiteral("favorite_border"));
        m_body->setCurrentWidget(m_state);
        return;
    }
    m_body->setCurrentWidget(m_scroll);
}

void FavoritesScreen::refresh()
{
    m_container.invalidate(favoritesProvider);
}

void FavoritesScreen::open(const Favorite &favorite)
{
    m_router.push(routeOf(favorite));
}

// Touches no row itself; the screen changes when one of the observed providers does.
void FavoritesScreen::remove(const Favorite &favorite)
{
    // The window's notices outlive this page, as the undo must.
    launchDetached(removeFavoriteWithUndo(m_container, favorite, QPointer<QWidget>(window())),
        QStringLiteral("Favourite removal"));
}

} // namespace lapidor
