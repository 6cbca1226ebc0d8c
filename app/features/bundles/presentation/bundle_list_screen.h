#pragma once

#include "core/async/clock.h"
#include "core/state/async_value.h"
#include "features/bundles/domain/bundle_records.h"
#include "features/bundles/presentation/bundle_screen_texts.h"

#include <QList>
#include <QWidget>

#include <memory>

class QAction;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace lapidor {

class DebouncedSearch;

class AppRouter;
class BundleCard;
class ProviderContainer;
class ReloadFailureBanner;
class StateView;
class TileGrid;
class ThemedLabel;

// The organisation's active bundles ("/bundles"): a search that applies 400 ms after the last
// keystroke, the cards in a grid whose columns follow the width (12 px apart, each card 1.6
// times as wide as high), and ways to a new bundle.
// The search lives in bundleFiltersProvider and outlives the screen.
//
// Object names: "bundle-list-screen", "bundle-list-refresh", "bundle-search" (its clear action
// "bundle-search-clear"), "bundle-list-state", "bundle-list-empty" with "bundle-empty-title",
// "bundle-empty-text", "bundle-empty-reset", "bundle-empty-create", "bundle-list-scroll" with
// "bundle-grid", and "bundle-list-add".
class BundleListScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr Milliseconds searchDelay { 400 };
    static constexpr int cardSpacing = 12;
    static constexpr double cardAspectRatio = 1.6;

    // 3 on a list wider than 900 px, 2 wider than 600, else 1.
    static int columnsFor(int listWidth);

    BundleListScreen(ProviderContainer &container, AppRouter &router, QWidget *parent = nullptr);
    ~BundleListScreen() override;

    QLineEdit *searchField() const { return m_search; }
    QAction *clearAction() const;
    StateView *stateView() const { return m_state; }
    TileGrid *grid() const { return m_grid; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QList<BundleCard *> cards() const;
    // The empty view's title; empty while it is not shown.
    QString emptyTitle() const;
    QPushButton *resetButton() const { return m_emptyReset; }
    QPushButton *createFirstButton() const { return m_emptyCreate; }
    // While a reload runs with the old cards shown, they do not scroll.
    bool scrollLocked() const { return m_scrollLocked; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void openCreate();
    void showBundles(const AsyncValue<QList<CatalogBundle>> &value);
    void showGrid(const QList<CatalogBundle> &bundles);
    void showEmpty();
    void setScrollLocked(bool locked);

    ProviderContainer &m_container;
    AppRouter &m_router;
    std::shared_ptr<Clock> m_clock;
    const S &m_s;
    BundleListTexts m_texts;
    QLineEdit *m_search;
    DebouncedSearch *m_searchBox;
    QStackedWidget *m_body;
    StateView *m_state;
    ReloadFailureBanner *m_reloadFailed;
    QWidget *m_empty;
    QWidget *m_searchOffIcon;
    QWidget *m_boxIcon;
    ThemedLabel *m_emptyTitle;
    ThemedLabel *m_emptyText;
    QPushButton *m_emptyReset;
    QPushButton *m_emptyCreate;
    QScrollArea *m_scroll;
    TileGrid *m_grid;
    QPushButton *m_fab;
    bool m_scrollLocked = false;
    // A list (or its empty view) is on screen: a reload keeps it.
    bool m_shown = false;
};

} // namespace lapidor
