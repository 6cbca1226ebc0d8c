// The walk through the catalogue: categories, search, filters, paging, a favourite and
// comparison marks; an item's variants and a new price through its form; the
// supplier's material and three items side by side.

#include "walkthrough.h"

#include "core/auth/auth_providers.h"
#include "core/platform/clipboard_service.h"
#include "core/platform/clipboard_service_provider.h"
#include "core/router/app_router.h"
#include "core/state/providers.h"
#include "core/widgets/badge.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/chip.h"
#include "core/widgets/expansion_card.h"
#include "core/widgets/network_image_view.h"
#include "core/widgets/page_header.h"
#include "core/widgets/popup_menu.h"
#include "core/widgets/settings_tile.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/suggestion_popup.h"
#include "features/catalog/domain/catalog_price.h"
#include "features/catalog/presentation/card_round_button.h"
#include "features/catalog/presentation/catalog_card_price.h"
#include "features/catalog/presentation/catalog_detail_header.h"
#include "features/catalog/presentation/catalog_detail_screen.h"
#include "features/catalog/presentation/catalog_form_screen.h"
#include "features/catalog/presentation/catalog_item_card.h"
#include "features/catalog/presentation/catalog_item_list.h"
#include "features/catalog/presentation/catalog_load_more.h"
#include "features/catalog/presentation/catalog_screen.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/catalog_tile_grid.h"
#include "features/catalog/presentation/catalog_variant_selection.h"
#include "features/catalog/presentation/comparison_providers.h"
#include "features/catalog/presentation/comparison_screen.h"
#include "features/catalog/presentation/comparison_table.h"
#include "features/catalog/presentation/search_autocomplete_field.h"
#include "features/catalog/presentation/stone_swatch_circle.h"
#include "features/catalog/presentation/supplier_catalog_preview_screen.h"
#include "features/catalog/presentation/supplier_documents_screen.h"
#include "features/catalog/presentation/supplier_drawing_card.h"
#include "features/catalog/presentation/supplier_visual_configurations_screen.h"
#include "features/catalog/presentation/taxonomy_card.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVariantAnimation>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_walkthrough_catalogue {

// Drives the running application's window through the catalogue the way a user would, tapping,
// typing and going back, and checks the state reached after each step before taking a picture of
// it. The private helpers look widgets and provider values up again on each call, so the polling
// QTRY macros see the current page and not a stale pointer. Qt Test runs the private slots in the
// order they are declared, and they share the base class's window, container and router. A slot
// therefore first brings the router to where it starts, and a change that leaves filters or marks
// behind can affect the slots after it.
class TestWalkthroughCatalogue : public Walkthrough
{
    Q_OBJECT

public:
    TestWalkthroughCatalogue()
        : Walkthrough(u"catalogue"_s)
    { }

private:
    // Null while the window holds no catalogue screen. currentPage(), tiles() and itemList() use
    // the result without a check, so the screen has to exist before they are called.
    CatalogScreen *screen() const { return m_window->findChild<CatalogScreen *>(); }

    // The pages of the catalogue are told apart by the object name of the stack's current widget,
    // such as "catalog-items". An empty string stands for no stack or no current page; it matches
    // none of the expected names, so a polling comparison goes on waiting.
    QString currentPage() const
    {
        auto *body = screen()->findChild<QStackedWidget *>();
        return body && body->currentWidget() ? body->currentWidget()->objectName() : QString();
    }

    // Searches the stack's current page and not the whole screen, so tiles of a page in the
    // background are not mixed in. A page without a tile grid gives an empty list.
    QList<TaxonomyCard *> tiles() const
    {
        QList<TaxonomyCard *> cards;
        auto *page = screen()->findChild<QStackedWidget *>()->currentWidget();
        if (auto *grid = page->findChild<CatalogTileGrid *>()) {
            // The cast is unchecked: it holds as long as the grids on these pages are filled with
            // TaxonomyCard widgets.
            for (QWidget *tile : grid->tiles())
                cards << static_cast<TaxonomyCard *>(tile);
        }
        return cards;
    }

    // Matches the whole title exactly and gives nullptr when the current page has no such tile,
    // which lets callers poll for it. The result belongs to the page shown now, so ask again after
    // a page change.
    TaxonomyCard *tile(const QString &title) const
    {
        for (TaxonomyCard *card : tiles()) {
            if (card->title() == title)
                return card;
        }
        return nullptr;
    }

    CatalogItemList *itemList() const { return screen()->findChild<CatalogItemList *>(); }

    // Returned by value: a snapshot of the moment. Polling has to call this again and not compare
    // a stored copy.
    CatalogFilters filters() const { return m_container->read(catalogFiltersProvider); }

    // The families listed, once no batch is loading; -1 while one loads.
    int familiesShown() const
    {
        const auto value = m_container->read(catalogLoadMoreProvider);
        const CatalogLoadMoreState *state = value.valueOrNull();
        // Three cases count as loading: no value yet, a provider that is loading, and a further
        // batch being appended to a list already there. The -1 keeps them apart from 0, a finished
        // list without families.
        if (!state || value.isLoading() || state->isLoadingMore)
            return -1;
        return int(state->items.size());
    }

    // The list shows its items and every card on screen that has a photo shows it loaded.
    bool listReady() const
    {
        CatalogItemList *list = itemList();
        // A count of -1 from familiesShown() fails here, so after listReady() has passed the
        // load-more value is present and can be read directly.
        if (!list || !list->isVisible() || list->view() != CatalogItemList::View::Items
            || familiesShown() < 0)
            return false;
        const QList<CatalogItemCard *> cards = list->visibleCards();
        // An empty list is never ready. A search or filter without results would make a wait on
        // this function time out, so use it where at least one card is expected.
        if (cards.isEmpty())
            return false;
        for (CatalogItemCard *card : cards) {
            // A card without photos has nothing to wait for, and asking it for the Loaded state
            // could hold the list back for good. For the other cards a picture that failed to load
            // keeps the list unready, as only Loaded passes.
            if (card->item().images.isEmpty())
                continue;
            if (card->picture()->state() != NetworkImageView::State::Loaded)
                return false;
            // Faded in, for the pictures of the walk.
            for (auto *fade : card->picture()->findChildren<QVariantAnimation *>()) {
                if (fade->state() == QAbstractAnimation::Running)
                    return false;
            }
        }
        return true;
    }

    // The window may hold more than one item page, so the visible one is picked. Null when none is
    // visible, which the helpers below treat as not ready yet.
    CatalogDetailScreen *detail() const
    {
        for (auto *page : m_window->findChildren<CatalogDetailScreen *>()) {
            if (page->isVisible())
                return page;
        }
        return nullptr;
    }

    // Empty both when no item page is visible and when no visible label has this name, so an empty
    // text means "not there yet" to detailReady().
    QString detailText(const QString &name) const
    {
        CatalogDetailScreen *page = detail();
        if (!page)
            return {};
        // The area of the variant shown before may still wait for its deletion.
        for (auto *label : page->findChildren<QLabel *>(name)) {
            if (label->isVisible())
                return label->text();
        }
        return {};
    }

    // The item page shows its item with the family's controls, and its pictures are in.
    bool detailReady() const
    {
        // The conditions run from cheap to dependent: the page must exist before its header, and
        // the selection must have settled before price and swatches mean anything. At least one
        // stone swatch is required, so an item page without swatches never counts as ready here.
        CatalogDetailScreen *page = detail();
        return page && page->header() && !page->selection().isSelectionWaiting()
            && page->selection().resolution() == VariantResolution::Resolved
            && !detailText(u"detail-price"_s).isEmpty()
            && !page->findChildren<StoneSwatchCircle *>().isEmpty() && picturesSettled(page);
    }

    // The item the page shows: its name in the bar over the photos and its price in the body.
    bool detailShows(const CatalogItem &item) const
    {
        // The page pointer may be null; detailReady() comes first in the chain and fails in that
        // case, before it is dereferenced. Id, title and price must all agree, so a page that has
        // switched its name but not yet its price does not pass. The expected price goes through
        // formatItemPrice() with the item's own fields.
        CatalogDetailScreen *page = detail();
        return detailReady() && page->selection().currentId() == item.id
            && page->header()->title() == item.name
            && detailText(u"detail-price"_s)
            == formatItemPrice(item.priceFrom, item.priceTo, item.priceUnknown(), item.basePrice);
    }

    // Looks among the cards on screen only: an item that is in the list but scrolled out of view
    // gives nullptr, the same as an item that is missing.
    CatalogItemCard *visibleCard(const QString &id) const
    {
        CatalogItemList *list = itemList();
        if (!list)
            return nullptr;
        for (CatalogItemCard *card : list->visibleCards()) {
            if (card->item().id == id)
                return card;
        }
        return nullptr;
    }

private Q_SLOTS:
    // One long walk in which each stage builds on the filters of the one before: a group, then a
    // search over everything, then granites added to the search, then the granites alone. The
    // expected counts are tied to the demo data, so a change there means changing them here.
    void walkTheCatalogue()
    {
        QVERIFY(m_window);
        // The category grid with the taxonomy's categories and their counts.
        router().go(u"/catalog"_s);
        // currentPage() dereferences the screen, so its existence is awaited before the next line
        // polls the page name.
        QTRY_VERIFY(screen() && screen()->isVisible());
        QTRY_COMPARE(currentPage(), u"catalog-categories"_s);
        // Waits for the count text as well as the tile, because the counts are compared once,
        // without polling, a few lines below.
        QTRY_VERIFY(tile(u"Памятники"_s) && !tile(u"Памятники"_s)->countText().isEmpty());
        QStringList titles;
        for (TaxonomyCard *card : tiles())
            titles << card->title();
        for (const QString &category :
            { u"Памятники"_s, u"Ограды"_s, u"Аксессуары"_s, u"Бронзовые буквы"_s, u"Прочее"_s })
            QVERIFY2(titles.contains(category), qPrintable(titles.join(u", "_s)));
        // The two counts also cover the Russian plural: 134 ends in 4 and takes "товара", while 12
        // is one of the teens and takes "товаров" although it ends in 2.
        QCOMPARE(tile(u"Памятники"_s)->countText(), u"134 товара"_s);
        QCOMPARE(tile(u"Бронзовые буквы"_s)->countText(), u"12 товаров"_s);
        shot(u"categories"_s);

        // Monuments: the subcategory grid, then the single ones with their photos.
        tap(tile(u"Памятники"_s));
        QTRY_COMPARE(currentPage(), u"catalog-subcategories"_s);
        QVERIFY(tile(u"Одиночные"_s));
        QCOMPARE(tile(u"Одиночные"_s)->countText(), u"82 товара"_s);
        shot(u"monuments"_s);
        tap(tile(u"Одиночные"_s));
        QTRY_COMPARE(currentPage(), u"catalog-items"_s);
        // Checks that the tap has set the group filter itself, by its slug, and not just switched
        // the page.
        QCOMPARE(filters().groupSlugs, QStringList { u"monuments-single"_s });
        QTRY_VERIFY(listReady());
        // The tile's 82 counts goods while the list counts families, so the two numbers need not
        // agree. listReady() has just passed, so the count is not the -1 of a running load.
        QCOMPARE(familiesShown(), 14); // all of the group's families, in one batch
        QVERIFY(!itemList()->footerButton()->isVisible());
        shot(u"single-monuments"_s);

        // Back to the categories, and a search over the whole catalogue.
        tap(requireChild<QToolButton>(screen(), u"catalog-back"_s));
        // The same back button serves both steps. Waiting for the subcategories between the taps
        // makes sure that the second one starts from the page it is meant to leave.
        QTRY_COMPARE(currentPage(), u"catalog-subcategories"_s);
        tap(requireChild<QToolButton>(screen(), u"catalog-back"_s));
        QTRY_COMPARE(currentPage(), u"catalog-categories"_s);
        auto *input = requireChild<QLineEdit>(screen(), u"search-input"_s);
        input->setFocus();
        typeText(input, u"габ"_s);
        auto *field = screen()->findChild<SearchAutocompleteField *>();
        QVERIFY(field);
        // The popup may not exist yet, so its presence is checked before its state and its items
        // on each attempt.
        QTRY_VERIFY(
            field->popup() && field->popup()->isShown() && !field->popup()->items().isEmpty());
        QStringList suggestions;
        for (const auto &suggestion : field->popup()->items())
            suggestions << suggestion.title;
        QVERIFY2(suggestions.contains(u"Габбро-диабаз"_s), qPrintable(suggestions.join(u", "_s)));
        // The typed text becomes a filter with some delay, so it is polled. A search is an
        // optional: std::nullopt means none is set, which differs from an engaged value. Setting
        // it moves the screen from the categories to the items without a tile being tapped.
        QTRY_COMPARE(filters().search, std::optional(u"габ"_s));
        QTRY_COMPARE(currentPage(), u"catalog-items"_s);
        QTRY_VERIFY(listReady());
        shot(u"search-suggestions"_s);
        QTest::keyClick(input, Qt::Key_Escape);
        // A popup that is hidden and one that has been deleted both count as closed.
        QTRY_VERIFY(!field->popup() || !field->popup()->isShown());
        const qint64 searchTotal = m_container->read(catalogLoadMoreProvider).valueOrNull()->total;
        QVERIFY(searchTotal > 0 && searchTotal < 321);
        shot(u"search-results"_s);

        // Two granites chosen in the granite sheet.
        tap(requireChild<QWidget>(screen(), u"chip-granite"_s));
        BottomSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = m_window->findChild<BottomSheet *>()) && sheet->isOpen());
        // Finds the row by its exact text on each call and gives nullptr while it is absent. It
        // holds the sheet variable by reference, so it must not be called once the sheet has been
        // deleted.
        const auto row = [&sheet](const QString &stone) -> QAbstractButton * {
            for (auto *row : sheet->findChildren<QAbstractButton *>(u"granite-row"_s)) {
                if (row->text() == stone)
                    return row;
            }
            return nullptr;
        };
        QTRY_VERIFY(row(u"Габбро-диабаз"_s) && row(u"Покостовский"_s));
        shot(u"granite-sheet"_s);
        tap(row(u"Габбро-диабаз"_s));
        tap(row(u"Покостовский"_s));
        QVERIFY(row(u"Габбро-диабаз"_s)->isChecked());
        shot(u"granites-chosen"_s);
        tap(requireChild<QWidget>(sheet, u"granite-apply"_s));
        // List comparison depends on order: the filter is expected to hold the two names in the
        // order in which the rows were tapped.
        const QStringList granites { u"Габбро-диабаз"_s, u"Покостовский"_s };
        QCOMPARE(filters().stoneNames, granites);
        // The guarded pointer turns null when the sheet is destroyed, which is later than its
        // closing. From then on neither the sheet pointer nor the row lambda may be used.
        QPointer<BottomSheet> closing(sheet);
        QTRY_VERIFY(!closing);
        QTRY_VERIFY(listReady());
        // An item without a stone name becomes an empty string, which is not among the two
        // granites, so it fails the check and is not passed over.
        for (CatalogItemCard *card : itemList()->visibleCards())
            QVERIFY(granites.contains(card->item().stoneName.value_or(QString())));
        shot(u"granite-results"_s);

        // The search cleared with its button: every family of the two granites.
        QToolButton *clear = nullptr;
        // Qt creates this button inside the line edit for an action added to it. The object name
        // belongs to the action, so the button is recognised through its default action.
        for (auto *button : input->findChildren<QToolButton *>()) {
            if (button->defaultAction()
                && button->defaultAction()->objectName() == u"search-clear"_s)
                clear = button;
        }
        QVERIFY(clear && clear->isVisible());
        tap(clear);
        // Clearing has to remove the filter altogether, to std::nullopt and not to an empty
        // string, and leave the granites alone. With those still set the screen stays on the
        // items.
        QTRY_COMPARE(filters().search, std::nullopt);
        QCOMPARE(filters().stoneNames, granites);
        QTRY_COMPARE(currentPage(), u"catalog-items"_s);
        QTRY_VERIFY(listReady());
        // A batch gathers at least 20 families, whole pages of items at a time.
        const int firstBatch = familiesShown();
        QVERIFY2(firstBatch >= 20, qPrintable(QString::number(firstBatch)));
        QVERIFY(itemList()->footerButton()->isVisible());
        shot(u"granites-only"_s);

        // Scrolled to the end: 20 more families load.
        QScrollBar *bar = itemList()->verticalScrollBar();
        bar->setValue(bar->maximum());
        // While the batch loads the count is -1, so the comparison cannot pass early. With a first
        // batch of 20, for example, it waits until 40 or more are listed. The load is started by
        // the scroll position alone; the footer button is not tapped.
        QTRY_VERIFY2(familiesShown() >= firstBatch + 20,
            qPrintable(u"%1 families after %2"_s.arg(familiesShown()).arg(firstBatch)));
        // The new cards have made the list longer, so the old maximum is no longer its end and the
        // bar is moved again.
        bar->setValue(bar->maximum());
        QTRY_VERIFY(listReady());
        shot(u"loaded-more"_s);

        // A favourite: the heart fills, and the backend holds it.
        CatalogItemCard *liked = nullptr;
        // An empty optional means that the favourite state is not known yet. The card is picked
        // again on each attempt, so the pointer kept is that of a card on screen at the moment its
        // state became known.
        QTRY_VERIFY(([&] {
            const auto cards = itemList()->visibleCards();
            liked = cards.isEmpty() ? nullptr : cards.first();
            return liked && liked->favoriteShown().has_value();
        }()));
        QCOMPARE(liked->favoriteShown(), std::optional(false));
        QCOMPARE(liked->favoriteButton()->iconName(), u"favorite_border"_s);
        const QString likedId = liked->item().id;
        tap(liked->favoriteButton());
        QTRY_COMPARE(liked->favoriteShown(), std::optional(true));
        QCOMPARE(liked->favoriteButton()->iconName(), u"favorite"_s);
        // The heart fills at once; the backend has it, newest first beside the demo favourites,
        // once the write is through.
        QTRY_COMPARE(favoriteIdsOnBackend().value(0), likedId);
        shot(u"favourite"_s);

        // Two items to compare: the compare button appears with 2.
        auto *compare = requireChild<QPushButton>(screen(), u"catalog-compare"_s);
        // The button exists from the start and is only hidden, so it can be fetched before any
        // mark is set. One mark must leave it hidden; the second brings it up.
        QVERIFY(!compare->isVisible());
        const QList<CatalogItemCard *> cards = itemList()->visibleCards();
        QVERIFY(cards.size() >= 2);
        tap(cards.at(0)->compareButton());
        QTRY_VERIFY(cards.at(0)->isCompared());
        QVERIFY(!compare->isVisible());
        tap(cards.at(1)->compareButton());
        QTRY_VERIFY(compare->isVisible());
        QCOMPARE(requireChild<Badge>(screen(), u"catalog-compare-badge"_s)->text(), u"2"_s);
        shot(u"compare"_s);

        // Back steps out of the search to the category grid.
        for (int step = 0; step < 4 && currentPage() != u"catalog-categories"_s; ++step) {
            tap(requireChild<QToolButton>(screen(), u"catalog-back"_s));
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(currentPage(), u"catalog-categories"_s);
        // Stepping back has to undo the filters too. The location is checked below because the
        // grids and the item list are states of one route, not routes of their own.
        QCOMPARE(filters().search, std::nullopt);
        QCOMPARE(filters().stoneNames, QStringList());
        QCOMPARE(router().location(), u"/catalog"_s);
        QTRY_VERIFY(tile(u"Памятники"_s));
        shot(u"back-to-categories"_s);
    }

    // The token names nobody: the sign-in answer's profile names the owner and her
    // organisation, and the settings show them.
    void theSignedInOwnerIsNamed()
    {
        signInAsOwner();
        const AuthState session = m_container->read(authProvider);
        QCOMPARE(session.user->fullName, u"Ирина Ковалёва"_s);
        QCOMPARE(session.tenantName, u"Гранит-Демо"_s);
        router().go(u"/settings"_s);
        QTRY_VERIFY(shown<SettingsTile>(u"settings-organization"_s));
        // The two tiles carry their names in different places: the person's in the title, the
        // organisation's in the subtitle under the tile's own title.
        QCOMPARE(shown<SettingsTile>(u"settings-account"_s)->title(), u"Ирина Ковалёва"_s);
        QCOMPARE(shown<SettingsTile>(u"settings-organization"_s)->subtitle(), u"Гранит-Демо"_s);
        shot(u"settings-named"_s);
    }

    // An item of a family in three granites and two sizes: its page, another granite, another
    // size, then a new base price through the form, seen on the page and on the grid card.
    void editAnItemsPrice()
    {
        QVERIFY(m_window);
        router().go(u"/catalog"_s);
        // Expects the category grid right away, which depends on no search, group or granite
        // filter being left from an earlier walk.
        QTRY_COMPARE(currentPage(), u"catalog-categories"_s);
        QTRY_VERIFY(tile(u"Памятники"_s));
        tap(tile(u"Памятники"_s));
        QTRY_COMPARE(currentPage(), u"catalog-subcategories"_s);
        QTRY_VERIFY(tile(u"Одиночные"_s));
        tap(tile(u"Одиночные"_s));
        QTRY_COMPARE(currentPage(), u"catalog-items"_s);
        QTRY_VERIFY(listReady());

        // The first card with a plain price (single stelae come in three granites, two sizes).
        CatalogItem item;
        for (CatalogItemCard *card : itemList()->visibleCards()) {
            const CatalogItem &shown = card->item();
            // An item with a lower price would show that one in place of its base price, and the
            // price checks before and after the edit would then compare the wrong number. The item
            // is copied because it is still needed when the cards have been left behind.
            if (!shown.priceUnknown() && !shown.priceFrom && shown.basePrice > 0) {
                item = shown;
                break;
            }
        }
        QVERIFY(!item.id.isEmpty());
        QVERIFY(item.productFamily.has_value());
        CatalogItemCard *card = visibleCard(item.id);
        QCOMPARE(card->priceText(), formatCardPrice(std::nullopt, false, item.basePrice));

        // The item's page: its name and price, the granite swatches and the size chips.
        tap(card);
        QTRY_VERIFY(detailShows(item));
        CatalogDetailScreen *page = detail();
        // The page keeps two ids: the route item, fixed by the address, and the current one, the
        // variant being shown. They are equal now and part as soon as another variant is chosen.
        QCOMPARE(page->routeItemId(), item.id);
        QCOMPARE(router().location(), u"/catalog/"_s + item.id);
        const QList<StoneSwatchCircle *> swatches = page->findChildren<StoneSwatchCircle *>();
        QCOMPARE(swatches.size(), 3);
        // The swatches can be counted at once because detailReady() has waited for them; it does
        // not look at the size chips, so those are polled.
        QTRY_VERIFY(page->findChildren<Chip *>(u"variant-size-chip"_s).size() == 2);
        shot(u"item-page"_s);

        // Another granite: the page describes that variant.
        const auto variant = [page](const QString &id) {
            // Dereferences the loaded variants, so it may be called only once the selection has
            // resolved, which detailShows() has ensured. An unknown id gives a default item.
            for (const CatalogItem &candidate : *page->selection().variants().valueOrNull()) {
                if (candidate.id == id)
                    return candidate;
            }
            return CatalogItem();
        };
        StoneSwatchCircle *otherStone = nullptr;
        for (StoneSwatchCircle *swatch : swatches) {
            if (swatch->variantId() != item.id && !otherStone)
                otherStone = swatch;
        }
        QVERIFY(otherStone);
        const CatalogItem stoneVariant = variant(otherStone->variantId());
        QVERIFY(stoneVariant.stoneName != item.stoneName);
        // The variant controls at the top, under the toolbar, for the pictures.
        auto *detailScroll = requireChild<QScrollArea>(page, u"detail-scroll"_s);
        auto *controls = requireChild<QWidget>(page, u"variant-controls"_s);
        // The position is measured in the scrolled content, then reduced by the toolbar and a gap
        // of 8 pixels. With controls at 600 and a toolbar of 56, say, the bar goes to 536. Without
        // the reduction the toolbar would cover the controls.
        detailScroll->verticalScrollBar()->setValue(
            controls->mapTo(detailScroll->widget(), QPoint(0, 0)).y()
            - CatalogDetailHeader::toolbarHeight - 8);
        tap(otherStone);
        QTRY_VERIFY(detailShows(stoneVariant));
        QCOMPARE(page->routeItemId(), item.id);
        shot(u"other-granite"_s);

        // The other size of the route item's granite.
        Chip *otherSize = nullptr;
        for (Chip *chip : page->findChildren<Chip *>(u"variant-size-chip"_s)) {
            // A chip carries the id of the item it leads to in a dynamic property. Of the two
            // chips, the one that does not point to the route item is the other size.
            if (chip->property("variantId").toString() != item.id)
                otherSize = chip;
        }
        QVERIFY(otherSize);
        const CatalogItem sizeVariant = variant(otherSize->property("variantId").toString());
        // The page shows the other granite at this point, yet the chip leads to a variant in the
        // route item's granite. One tap therefore changes both the stone and the size.
        QCOMPARE(sizeVariant.stoneName, item.stoneName);
        // The names have to differ, or the title check in detailShows() could not tell this
        // variant from the route item.
        QVERIFY(sizeVariant.name != item.name);
        tap(otherSize);
        QTRY_VERIFY(detailShows(sizeVariant));
        QVERIFY(otherSize->isChecked());
        shot(u"other-size"_s);

        // Edit from the menu: the form opens on the route's item, not the variant shown.
        tap(page->header()->menuButton());
        QWidget *editEntry = nullptr;
        QTRY_VERIFY((editEntry = m_window->findChild<QWidget *>(u"catalog-menu-edit"_s))
            && editEntry->isVisible());
        QCOMPARE(m_window->findChild<PopupMenu *>()->texts(),
            (QStringList { u"Редактировать"_s, u"Удалить"_s }));
        shot(u"item-menu"_s);
        tap(editEntry);
        CatalogFormScreen *form = nullptr;
        QLineEdit *basePrice = nullptr;
        QTRY_COMPARE(router().location(), u"/catalog/"_s + item.id + u"/edit"_s);
        QTRY_VERIFY((form = m_window->findChild<CatalogFormScreen *>()) && form->isVisible());
        basePrice = requireChild<QLineEdit>(form, u"catalog-form-base-price"_s);
        // The form can be visible before its fields are filled. The values are read once below,
        // and the typing must start from a filled form.
        QTRY_VERIFY2(basePrice->isVisible() && !basePrice->text().isEmpty(),
            qPrintable(
                u"visible %1, text '%2'"_s.arg(basePrice->isVisible()).arg(basePrice->text())));
        QCOMPARE(requireChild<QLineEdit>(form, u"catalog-form-name"_s)->text(), item.name);
        QCOMPARE(basePrice->text().toDouble(), item.basePrice);
        // A lower price would take the card's place, and an upper one needs a lower one.
        for (const QString &name : { u"catalog-form-price-from"_s, u"catalog-form-price-to"_s }) {
            auto *field = requireChild<QLineEdit>(form, name);
            field->setFocus();
            // Selecting all and pressing Delete empties the field as a user would, and does no
            // harm when it is already empty.
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Delete);
            QVERIFY(field->text().isEmpty());
        }
        basePrice->setFocus();
        // With everything selected the first digit replaces the old price; without it the digits
        // would be added to the old text.
        basePrice->selectAll();
        QTest::keyClicks(basePrice, u"1999"_s);
        QCOMPARE(basePrice->text(), u"1999"_s);
        QVERIFY(form->isDirty());
        form->findChild<QScrollArea *>(u"catalog-form-scroll"_s)
            ->ensureWidgetVisible(basePrice, 0, 160);
        shot(u"edit-form"_s);
        auto *submit = requireChild<QPushButton>(form, u"catalog-form-submit"_s);
        form->findChild<QScrollArea *>(u"catalog-form-scroll"_s)->ensureWidgetVisible(submit);
        tap(submit);

        // Saved: back on the item's page, which shows the new price once the route item is chosen.
        QTRY_COMPARE(router().location(), u"/catalog/"_s + item.id);
        QTRY_VERIFY(!m_window->findChild<CatalogFormScreen *>());
        // The expectation after saving: the same item with one field changed, so detailShows()
        // also checks that id and name have stayed as they were.
        CatalogItem edited = item;
        edited.basePrice = 1999;
        // The page may come back before the item has been loaded again, so the wait is for the new
        // price in the route item and not merely for the page.
        QTRY_VERIFY(detail() && detail()->selection().routeItem()
            && detail()->selection().routeItem()->basePrice == 1999);
        // Fetched again because the item page may have been rebuilt while the form was open;
        // pointers taken before the edit are not used past this point.
        page = detail();
        // The page may return with the other size still chosen or with the route item. In the
        // first case its chip is tapped, because the new price belongs to the route item and not
        // to the variant.
        if (page->selection().currentId() != item.id) {
            Chip *back = nullptr;
            QTRY_VERIFY(([&] {
                for (Chip *chip : page->findChildren<Chip *>(u"variant-size-chip"_s)) {
                    if (chip->property("variantId").toString() == item.id && chip->isVisible())
                        back = chip;
                }
                return back != nullptr;
            }()));
            tap(back);
        }
        QTRY_VERIFY(detailShows(edited));
        QCOMPARE(detailText(u"detail-price"_s), u"1 999 BYN"_s);
        shot(u"item-new-price"_s);

        // And on the grid card.
        tap(page->header()->backButton());
        QTRY_COMPARE(currentPage(), u"catalog-items"_s);
        // The price is part of the polled condition because the list can be ready while still
        // showing the old one. The card separates the thousands with a no-break space, U+00A0, so
        // a plain space would not match. The escape takes exactly four hex digits, which leaves
        // 999 as text.
        QTRY_VERIFY(listReady() && visibleCard(item.id)
            && visibleCard(item.id)->priceText() == u"1\u00A0999 BYN"_s);
        QCOMPARE(visibleCard(item.id)->item().basePrice, 1999.0);
        shot(u"grid-new-price"_s);
    }

    // The supplier's material from the catalogue menu: the drawings page by page, the shipped
    // drawings with a search, a sketch's inquiry copied; then three items side by side.
    void supplierMaterialAndComparison()
    {
        QVERIFY(m_window);
        router().go(u"/catalog"_s);
        QTRY_VERIFY(screen() && screen()->isVisible());
        // The price walk ends on the item list, so this one may have to step back to the
        // categories first. When it already starts there the loop does nothing.
        for (int step = 0; step < 4 && currentPage() != u"catalog-categories"_s; ++step) {
            tap(requireChild<QToolButton>(screen(), u"catalog-back"_s));
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE(currentPage(), u"catalog-categories"_s);
        tap(requireChild<QToolButton>(screen(), u"catalog-menu-button"_s));
        QWidget *entry = nullptr;
        QTRY_VERIFY((entry = m_window->findChild<QWidget *>(u"catalog-menu-supplier-preview"_s))
            && entry->isVisible());
        tap(entry);

        // The organisation's drawings: 50 on the first page, the other 10 on the second.
        SupplierDocumentsScreen *documents = nullptr;
        QTRY_VERIFY((documents = m_window->findChild<SupplierDocumentsScreen *>())
            && documents->isVisible());
        // isVisibleTo() asks whether a card is hidden relative to the page, not whether it is in
        // view. Cards scrolled out of sight count, cards hidden by paging or by a search do not.
        const auto shownCards = [](QWidget *page) {
            int shown = 0;
            for (SupplierDrawingCard *card : page->findChildren<SupplierDrawingCard *>())
                shown += card->isVisibleTo(page) ? 1 : 0;
            return shown;
        };
        auto *pageNumber = requireChild<QLabel>(documents, u"supplier-documents-page"_s);
        auto *next = requireChild<QPushButton>(documents, u"supplier-documents-next"_s);
        auto *back = requireChild<QPushButton>(documents, u"supplier-documents-back"_s);
        // Waits for the full first page before the buttons are read: back is disabled there, and
        // next becomes enabled as there is more to show. On the last page it is the other way
        // round.
        QTRY_COMPARE(shownCards(documents), 50);
        QCOMPARE(pageNumber->text(), u"Страница 1"_s);
        QVERIFY(!back->isEnabled());
        QTRY_VERIFY(next->isEnabled());
        auto *first = documents->findChildren<SupplierDrawingCard *>().constFirst();
        tap(first->header());
        QTRY_VERIFY(first->isExpanded());
        shot(u"supplier-documents"_s);
        tap(next);
        QTRY_COMPARE(pageNumber->text(), u"Страница 2"_s);
        QTRY_COMPARE(shownCards(documents), 10);
        QVERIFY(!next->isEnabled());
        QVERIFY(back->isEnabled());
        shot(u"supplier-documents-page-2"_s);
        tap(back);
        QTRY_COMPARE(pageNumber->text(), u"Страница 1"_s);
        QTRY_COMPARE(shownCards(documents), 50);

        // The shipped drawings, searched by name.
        tap(requireChild<QPushButton>(documents, u"supplier-documents-open-preview"_s));
        SupplierCatalogPreviewScreen *preview = nullptr;
        // The count label is part of the condition so that the number of cards taken next is the
        // complete, unfiltered one. It is the baseline for the label's text and for the search.
        QTRY_VERIFY((preview = m_window->findChild<SupplierCatalogPreviewScreen *>())
            && preview->isVisible() && preview->findChild<QLabel *>(u"supplier-preview-count"_s));
        const int shipped = shownCards(preview);
        QVERIFY(shipped >= 2);
        QVERIFY(requireChild<QLabel>(preview, u"supplier-preview-count"_s)
                    ->text()
                    .startsWith(u"Проверено чертежей: %1."_s.arg(shipped)));
        auto *search = requireChild<QLineEdit>(preview, u"supplier-preview-search"_s);
        search->setFocus();
        // The spaces around the word and its capitals are deliberate: the search has to trim the
        // text and ignore case to find titles with "вертикальный".
        search->setText(u"  ВЕРТИКАЛЬНЫЙ "_s); // key clicks cannot type Cyrillic
        // Both bounds matter: at least one card proves that the search matches, and fewer than
        // before prove that it hides the others.
        QTRY_VERIFY(shownCards(preview) >= 1 && shownCards(preview) < shipped);
        for (SupplierDrawingCard *card : preview->findChildren<SupplierDrawingCard *>()) {
            if (card->isVisibleTo(preview))
                QVERIFY(card->title().toLower().contains(u"вертикальный"_s));
        }
        shot(u"supplier-preview-search"_s);

        // A sketch's inquiry, copied in one click.
        tap(requireChild<QPushButton>(preview, u"supplier-preview-configurations"_s));
        SupplierVisualConfigurationsScreen *sketches = nullptr;
        ExpansionCard *sketch = nullptr;
        // Assigns in order inside the condition: the card is looked for only once the screen has
        // been found, and both are looked up again on each attempt.
        QTRY_VERIFY((sketches = m_window->findChild<SupplierVisualConfigurationsScreen *>())
            && (sketch = sketches->findChild<ExpansionCard *>(u"supplier-configuration-card"_s)));
        tap(sketch->header());
        QTRY_VERIFY(sketch->body() && sketch->body()->isVisible());
        // Searched inside this card's body, so the button of another sketch cannot be picked.
        tap(requireChild<QPushButton>(sketch->body(), u"supplier-configuration-copy"_s));
        QTRY_VERIFY(([&] {
            for (SnackBar *bar : m_window->findChildren<SnackBar *>()) {
                if (bar->text() == u"Запрос скопирован. Отправьте его поставщику после проверки."_s)
                    return true;
            }
            return false;
        }()));
        // The copied text is checked by its opening, a file line and its closing sentence, which
        // leaves the details of the sketch free to change.
        const QString inquiry = m_container->read(clipboardServiceProvider)->text();
        QVERIFY2(inquiry.startsWith(u"Прошу уточнить комплектацию памятника по эскизам:\n"_s),
            qPrintable(inquiry));
        QVERIFY(inquiry.contains(u"\nФайл: /"_s));
        QVERIFY(inquiry.endsWith(u"Это запрос информации, не заказ."_s));
        shot(u"supplier-sketch-copied"_s);

        // Back through the three pages to the catalogue.
        for (QWidget *page : { static_cast<QWidget *>(sketches), static_cast<QWidget *>(preview),
                 static_cast<QWidget *>(documents) }) {
            QPointer<QWidget> alive(page);
            tap(page->findChild<PageHeader *>()->backButton());
            QTRY_VERIFY(!alive);
        }
        QTRY_VERIFY(screen() && screen()->isVisible());

        // Three single monuments side by side.
        m_container->read(comparisonProvider.notifier())->clear();
        tap(tile(u"Памятники"_s));
        QTRY_COMPARE(currentPage(), u"catalog-subcategories"_s);
        QTRY_VERIFY(tile(u"Одиночные"_s));
        tap(tile(u"Одиночные"_s));
        QTRY_COMPARE(currentPage(), u"catalog-items"_s);
        QTRY_VERIFY(listReady());
        const QList<CatalogItemCard *> cards = itemList()->visibleCards();
        QVERIFY(cards.size() >= 3);
        QStringList marked;
        for (int index = 0; index < 3; ++index) {
            tap(cards.at(index)->compareButton());
            QTRY_VERIFY(cards.at(index)->isCompared());
            marked << cards.at(index)->item().id;
        }
        tap(requireChild<QPushButton>(screen(), u"catalog-compare"_s));
        QTRY_COMPARE(router().location(), u"/catalog/compare"_s);
        ComparisonScreen *comparison = nullptr;
        QTRY_VERIFY((comparison = m_window->findChild<ComparisonScreen *>())
            && comparison->view() == ComparisonScreen::View::Table);
        QStringList shown;
        for (const CatalogItem &item : comparison->table()->items())
            shown << item.id;
        // Compares the order as well: the columns are expected in the order in which the cards
        // were marked.
        QCOMPARE(shown, marked);
        // Single monuments differ at least in their names; the label column stays put.
        QVERIFY(comparison->clearButton()->isEnabled());
        shot(u"comparison"_s);

        // Removing one keeps a table of two; clearing leaves the view for fewer than two.
        tap(comparison->table()->removeButton(marked.at(2)));
        // The table may be absent during the change; 0 stands in for its size then, so the polling
        // goes on without dereferencing null.
        QTRY_COMPARE(comparison->table() ? comparison->table()->items().size() : 0, 2);
        tap(comparison->clearButton());
        QTRY_COMPARE(comparison->view(), ComparisonScreen::View::FewerThanTwo);
        QVERIFY(!comparison->clearButton()->isEnabled());
        shot(u"comparison-cleared"_s);
        tap(comparison->header()->backButton());
        QTRY_COMPARE(router().location(), u"/catalog"_s);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated meta-object code has to be
// included after it, at the end.
LAPIDOR_TEST_MAIN(TestWalkthroughCatalogue)
} // namespace tst_walkthrough_catalogue

#include "tst_walkthrough_catalogue.moc"
