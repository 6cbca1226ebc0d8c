/*
 * Shows the catalogue as category tiles, subcategory tiles or the item list, whichever the filters
 * and the navigation state call for. Moves within the catalogue do not switch pages directly: they
 * write to the filter and navigation providers, whose observers call refresh(), which takes a
 * snapshot through currentView() and lets showView() pick the page. Typed searches wait on a
 * timer, and dropPendingSearch() voids a waiting one when the user moves elsewhere. The item list
 * is made when first needed and dropped for the tiles; the two tile pages live as long as the
 * screen.
 */
#include "features/catalog/presentation/catalog_screen.h"

#include "core/app/feature_entries.h"
#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "core/theme/material_icons.h"
#include "core/utils/app_assets.h"
#include "core/widgets/badge.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/popup_menu.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/widget_helpers.h"
#include "features/catalog/data/catalog_meta_providers.h"
#include "features/catalog/presentation/catalog_breadcrumbs.h"
#include "features/catalog/presentation/catalog_item_list.h"
#include "features/catalog/presentation/catalog_load_more.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/catalog_tile_grid.h"
#include "features/catalog/presentation/comparison_providers.h"
#include "features/catalog/presentation/taxonomy_card.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int fabMargin = 16;
constexpr int fabHeight = 56;

const QString categoriesText = QStringLiteral("Категории");

// Passed by name, without calling it, to copyWith()'s OrNull fields: there a function that returns
// nothing clears the field, while a field left out keeps its value.
std::optional<QString> none()
{
    return std::nullopt;
}

// The absolute path of a packaged tile picture.
QString picturePath(const QString &relative)
{
    // An empty path stays empty; joined to the folder it would become the folder's own path.
    return relative.isEmpty() ? QString() : QDir(appDataDir()).filePath(relative);
}

QPushButton *floatingButton(
    const QString &text, const QString &icon, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setProperty("variant", QStringLiteral("tonal"));
    button->setIcon(materialIcon(icon));
    button->setIconSize(QSize(24, 24));
    button->setMinimumHeight(fabHeight);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

CatalogScreen::CatalogScreen(ProviderContainer &container, AppRouter &router, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_clock(container.read(clockProvider))
{
    setObjectName(QStringLiteral("catalog-screen"));

    // Header row: back, search, menu.
    auto *header = new QWidget(this);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(4, 8, 4, 0);
    headerRow->setSpacing(4);
    m_back = iconButton(
        QStringLiteral("arrow_back"), QStringLiteral("Назад"), QStringLiteral("catalog-back"), header);
    connect(m_back, &QToolButton::clicked, this, [this] { back(); });
    m_search = new SearchAutocompleteField(m_container, header);
    m_search->setLoadedItems([this] {
        // Only what is loaded already: asking must not start a load.
        if (!m_container.exists(catalogLoadMoreProvider))
            return QList<CatalogItem>();
        const AsyncValue<CatalogLoadMoreState> list = m_container.read(catalogLoadMoreProvider);
        return list.hasValue() ? list.value().items : QList<CatalogItem>();
    });
    connect(m_search, &SearchAutocompleteField::searchChanged, this,
        [this](const QString &text) { searchTextChanged(text); });
    connect(m_search, &SearchAutocompleteField::filterSuggestionChosen, this,
        [this](SearchSuggestionFilterKind kind, const QString &text) {
            filterSuggestionChosen(kind, text);
        });
    m_menuButton = iconButton(
        QStringLiteral("more_vert"), QString(), QStringLiteral("catalog-menu-button"), header);
    m_menuButton->setAccessibleName(QStringLiteral("Меню"));
    connect(m_menuButton, &QToolButton::clicked, this, [this] { openMenu(); });
    headerRow->addWidget(m_back);
    // A text column's width is enough for a search; the menu stays at the row's end.
    m_search->setMaximumWidth(840);
    headerRow->addWidget(m_search, 1);
    headerRow->addStretch(0);
    headerRow->addWidget(m_menuButton);

    m_breadcrumbs = new CatalogBreadcrumbs(this);
    m_chipBar = new FilterChipBar(m_container, this);
    m_chipBar->setObjectName(QStringLiteral("catalog-chip-bar"));

    // Body.
    m_body = new QStackedWidget(this);
    m_categoryPage = new CatalogGridPage(
        QStringLiteral("catalog-categories"), categoriesText, m_body);
    m_subcategoryPage = new CatalogGridPage(
        QStringLiteral("catalog-subcategories"), QStringLiteral("Выберите подкатегорию"), m_body);
    m_body->addWidget(m_categoryPage);
    m_body->addWidget(m_subcategoryPage);
    // The category is looked up at the click, as the page serves one category after another; one
    // that is gone is ignored.
    connect(m_subcategoryPage, &CatalogGridPage::allItemsRequested, this, [this] {
        const View view = currentView();
        if (view.nav.categorySlug) {
            if (const auto category = findCategory(view, *view.nav.categorySlug))
                openAllItems(*category);
        }
    });

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(m_breadcrumbs);
    column->addWidget(m_chipBar);
    column->addWidget(m_body, 1);

    // Floating buttons over the body, at the bottom right.
    m_fabColumn = new QWidget(this);
    auto *fabs = new QVBoxLayout(m_fabColumn);
    fabs->setContentsMargins(0, 0, 0, 0);
    fabs->setSpacing(12);
    m_compare = floatingButton(QStringLiteral("Сравнить"), QStringLiteral("compare_arrows"),
        QStringLiteral("catalog-compare"), m_fabColumn);
    m_compareBadge = new Badge(m_compare);
    m_compareBadge->setObjectName(QStringLiteral("catalog-compare-badge"));
    // A click on the badge belongs to the compare button beneath it.
    m_compareBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_add = floatingButton(
        QStringLiteral("Добавить"), QStringLiteral("add"), QStringLiteral("catalog-add"), m_fabColumn);
    fabs->addWidget(m_compare, 0, Qt::AlignRight);
    fabs->addWidget(m_add, 0, Qt::AlignRight);
    connect(m_compare, &QPushButton::clicked, this,
        [this] { m_router.push(QStringLiteral("/catalog/compare")); });
    connect(m_add, &QPushButton::clicked, this,
        [this] { m_router.push(QStringLiteral("/catalog/create")); });

    // Pull to refresh on the desktop, on the category pages (the item list has its own).
    m_refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 acts while the focus is on this screen or a widget inside it, not from elsewhere in the
    // window.
    m_refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(m_refreshKey, &QShortcut::activated, this, [this] { pullToRefresh(); });

    // The search text of the filters comes back into the field.
    if (const auto search = m_container.read(catalogFiltersProvider).search)
        m_search->setText(*search);

    observe(this, m_container, catalogFiltersProvider,
        [this](const CatalogFilters *previous, const CatalogFilters &next) {
            filtersChanged(previous, next);
        },
        false);
    observe(this, m_container, catalogNavProvider,
        [this](const CatalogNav *previous, const CatalogNav &next) { navChanged(previous, next); },
        false);
    observe(this, m_container, catalogGroupCountsProvider,
        [this](const AsyncValue<QMap<QString, qint64>> &) { refresh(); }, false);
    observe(this, m_container, comparisonProvider,
        [this](const QStringList &) { updateFloatingButtons(); }, false);
    refresh();
    updateFloatingButtons();
}

CatalogScreen::~CatalogScreen() = default;

// Gathers the providers into one value, so that the steps of a redraw work from the same state.
// The categories are resolved from the slugs of the counts, so before the counts arrive they come
// from an empty list of slugs.
CatalogScreen::View CatalogScreen::currentView() const
{
    View view;
    view.filters = m_container.read(catalogFiltersProvider);
    view.nav = m_container.read(catalogNavProvider);
    const AsyncValue<QMap<QString, qint64>> counts = m_container.read(catalogGroupCountsProvider);
    if (const auto *value = counts.valueOrNull())
        view.counts = *value;
    // False just while a load runs with no value to show: a failed load, or a reload over older
    // counts, is taken as known.
    view.countsKnown = !counts.isLoading() || counts.hasValue();
    view.categories = resolveCategories(view.counts.keys());
    view.hasSearch = view.filters.search && !view.filters.search->isEmpty();
    view.hasStoneFilter = !view.filters.stoneNames.isEmpty() || view.filters.material.has_value();
    // A search, a stone or a material shows the list whatever the navigation says. Without them a
    // category alone gives tiles, and it takes a chosen subcategory or "all items" to give the
    // list. Price, purposes and stock do not count here.
    view.productMode = view.hasSearch || view.hasStoneFilter
        || (view.nav.categorySlug && (view.nav.subcategoryTitle || view.nav.showAll));
    return view;
}

std::optional<CatalogCategory> CatalogScreen::findCategory(const View &view, const QString &slug) const
{
    for (const CatalogCategory &category : view.categories) {
        if (category.slug == slug)
            return category;
    }
    return std::nullopt;
}

void CatalogScreen::refresh()
{
    // Tested before the switch, because afterwards the widget that held the focus may be hidden or
    // removed from the body.
    const bool focusInBody = m_body->isAncestorOf(QApplication::focusWidget());
    showView(currentView());
    // The control that had focus went with the page it was on: focus stays on this screen
    // (on its search) instead of wandering to the navigation.
    if (focusInBody && !m_body->currentWidget()->isAncestorOf(QApplication::focusWidget()))
        m_search->setFocus(Qt::OtherFocusReason);
}

// Applies one snapshot to the screen. Product mode shows the chips and switches off this screen's
// F5; the tile pages give up the item list, so a return to the products makes a new one.
void CatalogScreen::showView(const View &view)
{
    updateBreadcrumbs(view);
    m_chipBar->setVisible(view.productMode);
    m_refreshKey->setEnabled(!view.productMode);
    if (view.productMode) {
        showItemList();
        return;
    }
    dropItemList();
    if (!view.nav.categorySlug)
        showCategoryGrid(view);
    else
        showSubcategoryGrid(view);
}

void CatalogScreen::filtersChanged(const CatalogFilters *previous, const CatalogFilters &next)
{
    // An absent previous value counts as a change. The reset comes before refresh(), so it reaches
    // the list from before the change, or the stored offset if there was none.
    if (!previous || !(*previous == next))
        resetScroll();
    refresh();
}

void CatalogScreen::navChanged(const CatalogNav *previous, const CatalogNav &next)
{
    if (!previous || *previous != next)
        resetScroll();
    refresh();
}

// A living list resets itself; without one the stored offset goes back to 0, so that no old
// position remains in the provider.
void CatalogScreen::resetScroll()
{
    if (m_itemList)
        m_itemList->resetScrollAndReload();
    else
        m_container.read(catalogScrollOffsetProvider.notifier())->setState(0.0);
}

void CatalogScreen::showItemList()
{
    if (!m_itemList) {
        m_itemList = new CatalogItemList(m_container, m_body);
        m_itemList->setObjectName(QStringLiteral("catalog-items"));
        m_body->addWidget(m_itemList);
    }
    m_body->setCurrentWidget(m_itemList);
}

void CatalogScreen::dropItemList()
{
    if (!m_itemList)
        return;
    // Later: this may run inside one of the list's own handlers (a filter chip removed).
    CatalogItemList *list = m_itemList;
    // Cleared at once, ahead of the deferred deletion: resetScroll() and showItemList() must not
    // pick up a list that is on its way out.
    m_itemList = nullptr;
    m_body->removeWidget(list);
    list->hide();
    list->deleteLater();
}

// Rebuilds the tiles just when the counts differ from those last drawn. The key joins the page's
// name and the counts line by line, such as "categories", "a=3", "b=5"; while it is equal, redraws
// for other reasons keep the cards and the focus on them.
void CatalogScreen::showCategoryGrid(const View &view)
{
    QStringList key { QStringLiteral("categories") };
    for (auto it = view.counts.cbegin(); it != view.counts.cend(); ++it)
        key << it.key() + QLatin1Char('=') + QString::number(it.value());
    const QString shown = key.join(QLatin1Char('\n'));
    // One key serves both tile pages: after a visit to a category's tiles it names that category,
    // so this page is filled again on return.
    if (m_shownGrid != shown) {
        m_shownGrid = shown;
        QList<QWidget *> tiles;
        for (const CatalogCategory &category : view.categories) {
            auto *card = new TaxonomyCard(category.title, category.icon,
                sumSlugCounts(view.counts, category.allSlugs()), picturePath(catalogCategoryPicture(category)));
            // Queued, so the navigation runs after the card has finished its click; opening a
            // category can replace the tiles, the clicked card among them.
            connect(card, &TaxonomyCard::clicked, this, [this, category] { openCategory(category); },
                Qt::QueuedConnection);
            tiles << card;
        }
        m_categoryPage->grid()->setTiles(tiles);
    }
    m_body->setCurrentWidget(m_categoryPage);
}

// Needs view.nav.categorySlug to be set, which showView() ensures by testing it before the call.
void CatalogScreen::showSubcategoryGrid(const View &view)
{
    const QString slug = *view.nav.categorySlug;
    const std::optional<CatalogCategory> category = findCategory(view, slug);
    if (!category) {
        // Nothing until the category is reset; not while the counts first load, when the
        // extra category cannot be known yet.
        m_shownGrid.clear();
        m_subcategoryPage->grid()->setTiles({});
        m_subcategoryPage->setAllItemsText(QString());
        m_body->setCurrentWidget(m_subcategoryPage);
        if (view.countsKnown)
            scheduleMissingCategoryReset(slug);
        return;
    }
    // The slug is part of the key, so moving from one category to another refills the page even
    // when the counts are the same.
    QStringList key { QStringLiteral("category:") + slug };
    for (auto it = view.counts.cbegin(); it != view.counts.cend(); ++it)
        key << it.key() + QLatin1Char('=') + QString::number(it.value());
    const QString shown = key.join(QLatin1Char('\n'));
    if (m_shownGrid != shown) {
        m_shownGrid = shown;
        QList<QWidget *> tiles;
        for (const CatalogSubcategory &subcategory : category->subcategories) {
            auto *card = new TaxonomyCard(subcategory.title,
                subcategory.icon.value_or(category->icon),
                sumSlugCounts(view.counts, subcategory.slugs),
                picturePath(catalogSubcategoryPicture(subcategory)));
            const CatalogCategory parent = *category;
            connect(card, &TaxonomyCard::clicked, this,
                [this, parent, subcategory] { openSubcategory(parent, subcategory); },
                Qt::QueuedConnection);
            tiles << card;
        }
        m_subcategoryPage->grid()->setTiles(tiles);
        // The total runs over the slugs of the whole category: for slugs a and b with counts 3 and
        // 5 it reads "Все товары (8)".
        m_subcategoryPage->setAllItemsText(QStringLiteral("Все товары (%1)")
                .arg(sumSlugCounts(view.counts, category->allSlugs())));
    }
    m_body->setCurrentWidget(m_subcategoryPage);
}

// The trail goes from the category list inward: a search within subcategory S of category C gives
// "Категории", C, S, "Поиск". The category list by itself shows no trail. Crumbs given an empty
// function carry no action.
void CatalogScreen::updateBreadcrumbs(const View &view)
{
    const bool shown = view.nav.categorySlug || view.hasSearch || view.hasStoneFilter;
    m_breadcrumbs->setVisible(shown);
    if (!shown)
        return;
    QList<CatalogCrumb> crumbs;
    crumbs << CatalogCrumb { categoriesText, [this] { goToCategories(); } };
    const std::optional<CatalogCategory> category
        = view.nav.categorySlug ? findCategory(view, *view.nav.categorySlug) : std::nullopt;
    if (category) {
        // With no subcategory, "all items" or search after it, the category crumb is the last one
        // and gets no action.
        const bool current = !view.nav.subcategoryTitle && !view.nav.showAll && !view.hasSearch;
        std::function<void()> open;
        if (!current) {
            const CatalogCategory opened = *category;
            open = [this, opened] { openCategory(opened); };
        }
        crumbs << CatalogCrumb { category->title, open };
    }
    if (view.nav.subcategoryTitle)
        crumbs << CatalogCrumb { *view.nav.subcategoryTitle, {} };
    else if (view.nav.showAll)
        crumbs << CatalogCrumb { QStringLiteral("Все товары"), {} };
    if (view.hasSearch)
        crumbs << CatalogCrumb { QStringLiteral("Поиск"), {} };
    m_breadcrumbs->setCrumbs(crumbs);
}

void CatalogScreen::updateFloatingButtons()
{
    const int compared = int(m_container.read(comparisonProvider).size());
    // One item leaves nothing to compare, so the button appears from two.
    m_compare->setVisible(compared >= 2);
    m_compareBadge->setCount(compared);
    // Sized to its new number before the move, as its width sets the position: centred on x 40, a
    // badge 16 wide lands at 32.
    m_compareBadge->adjustSize();
    // On the icon's upper right corner.
    m_compareBadge->move(16 + 24 - m_compareBadge->width() / 2, 8);
    placeFloatingButtons();
}

void CatalogScreen::placeFloatingButtons()
{
    placeFloatingButton(m_fabColumn, fabMargin);
}

void CatalogScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The button column lies outside the layout, so it has to be moved by hand when the screen's
    // size changes.
    placeFloatingButtons();
}

void CatalogScreen::openCategory(const CatalogCategory &category)
{
    // Tiles with a single subcategory would offer no choice, so that subcategory opens directly;
    // back() allows for this.
    if (category.subcategories.size() == 1) {
        openSubcategory(category, category.subcategories.first());
        return;
    }
    m_container.read(catalogNavProvider.notifier())->setState(CatalogNav { category.slug, std::nullopt, false });
    // The slugs of an earlier list are cleared, since no group is chosen yet. The navigation goes
    // first here, the reverse of openSubcategory().
    applyGroupSlugs({});
}

void CatalogScreen::openSubcategory(const CatalogCategory &category, const CatalogSubcategory &subcategory)
{
    // The slugs first: the item list then starts with them instead of loading twice.
    applyGroupSlugs(subcategory.slugs);
    m_container.read(catalogNavProvider.notifier())->setState(
        CatalogNav { category.slug, subcategory.title, false });
}

// Sets showAll without a subcategory title, which is enough for currentView() to choose product
// mode. The slugs go first, as in openSubcategory().
void CatalogScreen::openAllItems(const CatalogCategory &category)
{
    applyGroupSlugs(category.allSlugs());
    m_container.read(catalogNavProvider.notifier())->setState(CatalogNav { category.slug, std::nullopt, true });
}

// openCategory(), openSubcategory(), openAllItems() and goToCategories() come through here, so
// dropping the pending search at this point keeps text typed a moment ago from being applied after
// the user has gone elsewhere.
void CatalogScreen::applyGroupSlugs(const QStringList &slugs)
{
    dropPendingSearch();
    auto filters = m_container.read(catalogFiltersProvider.notifier());
    filters->setState(filters->state().copyWith({ .groupSlugs = slugs }));
}

// Clears what holds the screen in product mode: the search, the stones, the material and the
// navigation, then the groups. Price, purposes, stock and sort order are left as they are.
void CatalogScreen::goToCategories()
{
    m_search->setText(QString());
    auto filters = m_container.read(catalogFiltersProvider.notifier());
    filters->setState(filters->state().copyWith(
        { .stoneNames = QStringList(), .searchOrNull = none, .materialOrNull = none }));
    m_container.read(catalogNavProvider.notifier())->reset();
    // Also voids a search timer that emptying the field may have started.
    applyGroupSlugs({});
}

// Redraws can ask for this again before the queued step runs; the slug in m_resetScheduledFor
// makes the repeats do nothing. With this as the context, the step is dropped if the screen is
// destroyed first.
void CatalogScreen::scheduleMissingCategoryReset(const QString &slug)
{
    if (m_resetScheduledFor == slug)
        return;
    m_resetScheduledFor = slug;
    // After the current frame: the step changes the providers this frame is drawn from.
    QMetaObject::invokeMethod(
        this,
        [this, slug] {
            // Released before the test, so the same slug can be scheduled again later.
            m_resetScheduledFor.reset();
            // The user may have moved on while the step waited; then neither the reset nor the
            // message applies.
            if (m_container.read(catalogNavProvider).categorySlug != slug)
                return;
            goToCategories();
            SnackBar::show(this, QStringLiteral("Категория больше недоступна — открыт список категорий"),
                *m_clock, SnackBar::Options { .duration = std::chrono::seconds(4) });
        },
        Qt::QueuedConnection);
}

// A search, stone or material filter leads straight to the categories; otherwise a list returns to
// its category's tiles, the tiles return to the categories, and the categories leave the screen.
void CatalogScreen::back()
{
    const View view = currentView();
    if (view.hasSearch || view.hasStoneFilter) {
        goToCategories();
        return;
    }
    if (view.nav.categorySlug && (view.nav.subcategoryTitle || view.nav.showAll)) {
        const std::optional<CatalogCategory> category = findCategory(view, *view.nav.categorySlug);
        // With a single subcategory openCategory() would open the same list again, so the way back
        // skips to the categories.
        if (category && category->subcategories.size() >= 2) {
            openCategory(*category);
            return;
        }
    }
    if (!view.nav.categorySlug)
        leave();
    else
        goToCategories();
}

void CatalogScreen::leave()
{
    // With no page beneath this one there is nothing to pop, so the router goes home instead.
    if (m_router.canPop())
        m_router.pop();
    else
        m_router.go(AppRouter::homeLocation);
}

// Waits for a pause in the typing: each change cancels the timer of the one before, so typing
// "abc" quickly changes the filters once, not three times.
void CatalogScreen::searchTextChanged(const QString &text)
{
    dropPendingSearch();
    const quint64 generation = m_searchGeneration;
    // The timer dies with the screen, so it never fires for a screen that is gone.
    m_searchTimer = m_clock->singleShot(searchDelay, [this, generation, text] {
        // A second guard beside the cancelled timer: the number grows with each
        // dropPendingSearch(), so a callback for an older text returns without touching the
        // filters.
        if (generation != m_searchGeneration)
            return;
        auto filters = m_container.read(catalogFiltersProvider.notifier());
        filters->setState(filters->state().copyWith({ .searchOrNull = [text]() -> std::optional<QString> {
            // An emptied field clears the search instead of storing an empty text as one.
            if (text.isEmpty())
                return std::nullopt;
            return text;
        } }));
    });
}

// The suggestion takes the place of the typed search, which is cleared in the same state change.
// Stone names add up, without repeats, while a material replaces the one before it.
void CatalogScreen::filterSuggestionChosen(SearchSuggestionFilterKind kind, const QString &text)
{
    dropPendingSearch();
    auto filters = m_container.read(catalogFiltersProvider.notifier());
    const CatalogFilters current = filters->state();
    if (kind == SearchSuggestionFilterKind::stoneName) {
        QStringList names = current.stoneNames;
        if (!names.contains(text))
            names << text;
        filters->setState(current.copyWith({ .stoneNames = names, .searchOrNull = none }));
    } else {
        filters->setState(current.copyWith({ .searchOrNull = none,
            .materialOrNull = [text]() -> std::optional<QString> { return text; } }));
    }
}

// Cancelling stops the timer; raising the number turns away a callback already on its way. A new
// search has to read m_searchGeneration after this call.
void CatalogScreen::dropPendingSearch()
{
    m_searchTimer.cancel();
    ++m_searchGeneration;
}

// Opens the menu, or returns the one already open so that a second click does not stack another.
// Entries that depend on a feature's screen appear just when the feature entries supply it.
PopupMenu *CatalogScreen::openMenu()
{
    if (PopupMenu *open = menu())
        return open;
    const std::shared_ptr<const FeatureEntries> entries = m_container.read(featureEntriesProvider);
    QList<PopupMenuEntry> items;
    if (entries && entries->supplierDocumentsScreen)
        items << PopupMenuEntry { QStringLiteral("supplier-preview"),
            QStringLiteral("Вессан: материалы производителя"), QString() };
    items << PopupMenuEntry { QStringLiteral("configurator"), QStringLiteral("Конфигуратор"),
        QStringLiteral("tune") };
    if (entries && entries->stelaFormsScreen)
        items << PopupMenuEntry { QStringLiteral("forms"), QStringLiteral("Формы памятников"),
            QStringLiteral("gesture") };
    items << PopupMenuEntry { QStringLiteral("refresh"), QStringLiteral("Обновить"),
        QStringLiteral("refresh") };
    m_menu = PopupMenu::open(m_menuButton, items, QStringLiteral("catalog-menu"));
    // Queued, so the choice is handled after the menu has finished with the click that made it;
    // the handler may open a page or leave this one.
    connect(m_menu, &PopupMenu::chosen, this, &CatalogScreen::menuChosen, Qt::QueuedConnection);
    return m_menu;
}

void CatalogScreen::menuChosen(const QString &value)
{
    const std::shared_ptr<const FeatureEntries> entries = m_container.read(featureEntriesProvider);
    if (value == QLatin1String("supplier-preview")) {
        if (entries && entries->supplierDocumentsScreen)
            openPageOver(this, entries->supplierDocumentsScreen(m_container));
    } else if (value == QLatin1String("configurator")) {
        m_router.go(QStringLiteral("/configurator"));
    } else if (value == QLatin1String("forms")) {
        if (entries && entries->stelaFormsScreen)
            openPageOver(this, entries->stelaFormsScreen(m_container));
    } else if (value == QLatin1String("refresh")) {
        m_container.invalidate(catalogMetaProvider);
        m_container.invalidate(catalogGroupCountsProvider);
        m_container.invalidate(catalogLoadMoreProvider);
    }
}

// The item list is reloaded just while it is shown; the tiles are drawn from the counts and do not
// use it.
void CatalogScreen::pullToRefresh()
{
    m_container.invalidate(catalogMetaProvider);
    m_container.invalidate(catalogGroupCountsProvider);
    if (currentView().productMode)
        m_container.invalidate(catalogLoadMoreProvider);
}

} // namespace lapidor
