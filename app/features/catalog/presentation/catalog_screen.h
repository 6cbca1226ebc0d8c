#pragma once

#include "core/async/clock.h"
#include "core/widgets/popup_menu.h"
#include "features/catalog/domain/catalog_filters.h"
#include "features/catalog/domain/catalog_nav.h"
#include "features/catalog/domain/catalog_taxonomy.h"
#include "features/catalog/presentation/catalog_item_list.h"
#include "features/catalog/presentation/filter_chip_bar.h"
#include "features/catalog/presentation/search_autocomplete_field.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QPushButton;
class QShortcut;
class QStackedWidget;
class QToolButton;

namespace lapidor {

class AppRouter;
class Badge;
class CatalogBreadcrumbs;
class CatalogGridPage;
class ProviderContainer;

// The catalogue section ("/catalog"). The user walks the fixed category taxonomy down to the
// items of a subcategory or of a whole category, searches and filters them, and reaches the
// comparison, the new-item form, the supplier material, the configurator and the stela forms.
// It keeps no catalogue data of its own: filters, navigation and view mode live in the
// catalogue's providers, and the item list reloads itself when the filters change.
//
// Category mode shows the category grid (no category chosen) or the chosen category's
// subcategory grid; product mode (a search, a stone or material filter, or a subcategory or
// "all items" chosen) shows the filter chip bar and the item list.
//
// Object names: "catalog-back", "search-input", "catalog-menu-button", "catalog-breadcrumbs",
// "catalog-chip-bar", "catalog-categories" and "catalog-subcategories" (the grid pages),
// "catalog-items" (the item list), "catalog-compare" (with "catalog-compare-badge"),
// "catalog-add"; the open menu is "catalog-menu".
class CatalogScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds searchDelay { 400 };

    CatalogScreen(ProviderContainer &container, AppRouter &router, QWidget *parent = nullptr);
    ~CatalogScreen() override;

    // The item list while in product mode.
    CatalogItemList *itemList() const { return m_itemList; }
    // Opens the menu (its button does the same).
    PopupMenu *openMenu();
    // The menu while it is open.
    PopupMenu *menu() const { return m_menu && !m_menu->isHidden() ? m_menu.data() : nullptr; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct View
    {
        CatalogFilters filters;
        CatalogNav nav;
        QMap<QString, qint64> counts;
        bool countsKnown = false;
        QList<CatalogCategory> categories;
        bool hasSearch = false;
        bool hasStoneFilter = false;
        bool productMode = false;
    };

    View currentView() const;
    std::optional<CatalogCategory> findCategory(const View &view, const QString &slug) const;
    void refresh();
    void showView(const View &view);
    void filtersChanged(const CatalogFilters *previous, const CatalogFilters &next);
    void navChanged(const CatalogNav *previous, const CatalogNav &next);
    void resetScroll();
    void showItemList();
    void dropItemList();
    void showCategoryGrid(const View &view);
    void showSubcategoryGrid(const View &view);
    void updateBreadcrumbs(const View &view);
    void updateFloatingButtons();
    void placeFloatingButtons();

    // Navigation steps.
    void openCategory(const CatalogCategory &category);
    void openSubcategory(const CatalogCategory &category, const CatalogSubcategory &subcategory);
    void openAllItems(const CatalogCategory &category);
    void applyGroupSlugs(const QStringList &slugs);
    void goToCategories();
    void scheduleMissingCategoryReset(const QString &slug);
    void back();
    void leave();

    // Searching.
    void searchTextChanged(const QString &text);
    void dropPendingSearch();

    void filterSuggestionChosen(SearchSuggestionFilterKind kind, const QString &text);

    void menuChosen(const QString &value);
    void pullToRefresh();

    ProviderContainer &m_container;
    AppRouter &m_router;
    std::shared_ptr<Clock> m_clock;

    TimerHandle m_searchTimer;
    quint64 m_searchGeneration = 0;
    std::optional<QString> m_resetScheduledFor;
    // What the category pages show now, to rebuild them only when it changes.
    QString m_shownGrid;

    QToolButton *m_back = nullptr;
    SearchAutocompleteField *m_search = nullptr;
    QToolButton *m_menuButton = nullptr;
    CatalogBreadcrumbs *m_breadcrumbs = nullptr;
    FilterChipBar *m_chipBar = nullptr;
    QStackedWidget *m_body = nullptr;
    CatalogGridPage *m_categoryPage = nullptr;
    CatalogGridPage *m_subcategoryPage = nullptr;
    // Made on entering product mode, dropped on leaving it.
    QPointer<CatalogItemList> m_itemList;
    QShortcut *m_refreshKey = nullptr;
    QWidget *m_fabColumn = nullptr;
    QPushButton *m_compare = nullptr;
    Badge *m_compareBadge = nullptr;
    QPushButton *m_add = nullptr;
    QPointer<PopupMenu> m_menu;
};

} // namespace lapidor
