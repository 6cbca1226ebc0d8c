#pragma once

#include "core/state/async_value.h"
#include "features/favorites/domain/favorite.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>

class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace lapidor {

class AppRouter;
class FavoriteCard;
class PageHeader;
class ProviderContainer;
class ReloadFailureBanner;
class StateView;
class SwipeToRemove;

// The signed-in user's favourite products, services and bundles: a tap opens the position, a
// drag towards the start or the heart removes it with an undo. F5 and the bar's refresh button
// read the list again.
//
// Object names: "favorites-screen", "favorites-refresh", "favorites-state", "favorites-scroll",
// "favorites-row" (one per card).
class FavoritesScreen : public QWidget
{
    Q_OBJECT

public:
    FavoritesScreen(ProviderContainer &container, AppRouter &router, QWidget *parent = nullptr);
    ~FavoritesScreen() override;

    PageHeader *header() const { return m_header; }
    QToolButton *refreshButton() const { return m_refresh; }
    StateView *stateView() const { return m_state; }
    // Whether the list (rather than a loading, failure or empty state) is shown.
    bool showsList() const;
    // The cards in the order shown.
    QList<FavoriteCard *> cards() const;

    // The route of a favourite's own screen.
    static QString routeOf(const Favorite &favorite);

private:
    using SessionKey = std::pair<QString, std::optional<QString>>;

    void render();
    void showList(const QList<Favorite> &favorites);
    void refresh();
    void open(const Favorite &favorite);
    void remove(const Favorite &favorite);

    ProviderContainer &m_container;
    AppRouter &m_router;
    PageHeader *m_header;
    QToolButton *m_refresh;
    QStackedWidget *m_body;
    StateView *m_state;
    ReloadFailureBanner *m_reloadFailed;
    QScrollArea *m_scroll;
    QWidget *m_listBox;
    QVBoxLayout *m_list;
    QHash<QString, SwipeToRemove *> m_rows;
    // The session whose list (or failure) is on screen; a reload for another one shows progress.
    std::optional<SessionKey> m_shownSession;
    bool m_showsError = false;
    // The list on screen (before the removals under way); a reload that fails keeps it.
    std::optional<QList<Favorite>> m_kept;
};

} // namespace lapidor
