// The catalogue's filter sheets, sort sheet and chip bar as real widgets: what they start
// from, what they show and what they write into the catalogue filters.

#include "core/state/providers.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/chip.h"
#include "core/widgets/range_slider.h"
#include "core/widgets/switch_button.h"
#include "core/widgets/themed_label.h"
#include "features/catalog/data/catalog_meta_providers.h"
#include "features/catalog/presentation/all_filters_sheet.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/filter_chip_bar.h"
#include "features/catalog/presentation/granite_filter_sheet.h"
#include "features/catalog/presentation/price_filter_sheet.h"
#include "features/catalog/presentation/purpose_filter_sheet.h"
#include "features/catalog/presentation/sheet_parts.h"
#include "features/catalog/presentation/sort_sheet.h"
#include "support/fake_clock.h"
#include "support/no_retry.h"
#include "support/queued_work.h"
#include "support/widget_helpers.h"
#include "support/qtest_catalog.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <stdexcept>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_catalog_filter_sheets {

namespace {

QCoro::Task<QStringList> failingList()
{
    throw std::runtime_error("summary unavailable");
    // Control does not get here, but the co_return is what makes this function a coroutine.
    // Without it the exception would leave the call itself, inside the provider's builder, instead
    // of being kept in the task and rethrown to whoever awaits it.
    co_return QStringList();
}

// The completer is taken by value so that the suspended coroutine owns its own copy for as long as
// it waits. Fixture completes another copy of it later, so this relies on copies sharing one
// state.
QCoro::Task<QStringList> neverReady(Completer<QStringList> completer)
{
    co_return co_await completer.future();
}

// What the overridden catalogue providers deliver in one test. For each list the fail flag is
// looked at first, then the value: an unset optional means the list is still loading, while an
// empty list means it loaded and holds nothing.
struct Sources
{
    std::optional<QStringList> stones = QStringList { u"Габбро"_s, u"Дымовский"_s, u"Shanxi Black"_s };
    std::optional<QStringList> materials = QStringList { u"granite"_s, u"marble"_s };
    bool stonesFail = false;
    bool materialsFail = false;
    // Upper end of the price range. The expected prices build on it: a sheet without a maximum
    // shows 5000, and the slider gets 5000 / 50 = 100 steps.
    double maxPrice = 5000;
};

// The container of one test. A list left loading is finished when the test ends, so that
// no waiting build outlives it.
struct Fixture
{
    // The sources are read only while the constructor runs, so binding the default argument to a
    // temporary is fine. The builders that run later capture a completer by value and hold no
    // reference to the sources.
    explicit Fixture(const Sources &sources = {})
    {
        using ListBuilder = FutureProvider<QStringList>::Builder;
        // Turns one list of the sources into an override. It captures this only to add to pending,
        // and it is called only within the constructor.
        const auto listOverride = [this](const FutureProvider<QStringList> &provider, bool fail,
                                      const std::optional<QStringList> &value) {
            // Checked before the value, so a test may leave a list unset and also mark it as
            // failing; the result is then a failure and not a list that loads for ever.
            if (fail)
                return provider.overrideWith(ListBuilder([](Ref &) { return failingList(); }));
            if (!value) { // still loading
                // One copy stays in pending for the destructor to complete, the other travels
                // inside the builder to the waiting coroutine.
                Completer<QStringList> completer;
                pending.push_back(completer);
                return provider.overrideWith(ListBuilder([completer](Ref &) { return neverReady(completer); }));
            }
            return provider.overrideWithValue(*value);
        };
        std::vector<Override> overrides {
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
            catalogMaxPriceProvider.overrideWithValue(sources.maxPrice),
            listOverride(catalogDistinctStoneNamesProvider, sources.stonesFail, sources.stones),
            listOverride(catalogDistinctMaterialsProvider, sources.materialsFail, sources.materials),
        };
        container = std::make_unique<ProviderContainer>(std::move(overrides), &noRetry);
    }
    // The order matters: the waiting tasks are completed first, the event loop then lets their
    // continuations run while the container still exists, and only then is the container
    // destroyed. Tests declare their widgets after the fixture, so the widgets are already gone by
    // this point.
    ~Fixture()
    {
        for (Completer<QStringList> &completer : pending)
            completer.complete(QStringList());
        QCoreApplication::processEvents();
        container.reset();
    }

    // One completer for each list left loading; it stays empty when both lists have a value or
    // fail.
    std::vector<Completer<QStringList>> pending;
    std::unique_ptr<ProviderContainer> container;
};

// Replaces the whole filter state and merges nothing: a field left at its default in the argument
// is cleared in the container.
void setFilters(ProviderContainer &container, const CatalogFilters &filters)
{
    container.read(catalogFiltersProvider.notifier())->setState(filters);
}

// Returns a copy, so a result keeps its value when the filters change later. Most tests compare it
// as a whole, which also catches a change to a field the sheet should leave alone.
CatalogFilters filtersOf(ProviderContainer &container)
{
    return container.read(catalogFiltersProvider);
}

// A search, a category and tags that no sheet touches, and every extended filter set.
CatalogFilters everythingSet()
{
    // A fresh value on each call, so a test can use it both as the starting state and as the base
    // of the expected one. Material, price, stock, stones, purposes and sort order make six filter
    // groups, which is the 6 expected on the "more" badge; the two price bounds count as one
    // group.
    CatalogFilters filters;
    filters.groupSlugs = { u"monuments"_s };
    filters.tags = { u"hit"_s };
    filters.search = u"стела"_s;
    filters.material = u"granite"_s;
    filters.priceMin = 500;
    filters.priceMax = 2000;
    filters.inStock = true;
    filters.stoneNames = { u"Дымовский"_s };
    filters.purposes = { u"Женский"_s };
    filters.sortBy = CatalogSortMode::priceDesc;
    return filters;
}

// Settles the asynchronous providers a sheet watches.
void settle()
{
    // Called after building the sheets that list stones or materials, since their rows and chips
    // depend on those lists. The price, purpose and sort sheets are checked without it.
    runQueuedWork(nullptr, 5);
}

// Option widgets carry the option's value in their object name, such as "all-stone-Габбро", so the
// names used in the tests must match the values in Sources or the fixed options of the sheet.
template <class T> T *child(const QWidget *root, const QString &name)
{
    return requireChild<T>(root, name);
}

} // namespace

// Each test builds its own Fixture, so no filter state passes from one test to the next. The usual
// path is to set the filters, build a sheet that takes its starting choice from them, click its
// widgets, and compare the filters before or after applying. Edits stay inside a sheet until its
// apply button is clicked, except in the sort sheet, which writes on the tap itself.
class TestCatalogFilterSheets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void chipBarHighlights_data()
    {
        QTest::addColumn<CatalogFilters>("filters");
        QTest::addColumn<QList<bool>>("highlighted"); // granite, price, purpose, sort
        // The price chip has no column here because the test expects 0 on it for every row.
        QTest::addColumn<QList<int>>("counts"); // granite, purpose, more
        QTest::addColumn<QString>("sortLabel");
        CatalogFilters none;
        QTest::newRow("nothing set") << none << QList<bool> { false, false, false, false }
                                     << QList<int> { 0, 0, 0 } << u"Сортировка"_s;
        CatalogFilters oneStone = none;
        oneStone.stoneNames = { u"Габбро"_s };
        // The granite chip shows a number only from two stones on, so one stone gives 0 there,
        // while the "more" badge already counts 1.
        QTest::newRow("one stone: highlighted, no number")
            << oneStone << QList<bool> { true, false, false, false } << QList<int> { 0, 0, 1 }
            << u"Сортировка"_s;
        CatalogFilters twoStones = none;
        twoStones.stoneNames = { u"Габбро"_s, u"Дымовский"_s };
        // The "more" badge counts groups of filters and not chosen values: two stones give 2 on
        // the granite chip but still 1 on the badge.
        QTest::newRow("two stones: the number 2")
            << twoStones << QList<bool> { true, false, false, false } << QList<int> { 2, 0, 1 }
            << u"Сортировка"_s;
        CatalogFilters sorted = none;
        sorted.sortBy = CatalogSortMode::priceAsc;
        QTest::newRow("sort only: the more badge is 1")
            << sorted << QList<bool> { false, false, false, true } << QList<int> { 0, 0, 1 }
            << u"Цена ↑"_s;
        CatalogFilters maxOnly = none;
        maxOnly.priceMax = 900;
        maxOnly.sortBy = CatalogSortMode::newest;
        // One price bound is enough to light the chip. Together with the sort order this makes two
        // groups, hence the 2.
        QTest::newRow("a maximum price lights the price chip")
            << maxOnly << QList<bool> { false, true, false, true } << QList<int> { 0, 0, 2 }
            << u"Новые"_s;
        CatalogFilters purposes = none;
        purposes.purposes = { u"Мужской"_s, u"Женский"_s, u"Детский"_s };
        // The field is an optional, so false is a set value and differs from unset. If it counted,
        // the badge would be 2 instead of 1.
        purposes.inStock = false;
        QTest::newRow("three purposes, in-stock false does not count")
            << purposes << QList<bool> { false, false, true, false } << QList<int> { 0, 3, 1 }
            << u"Сортировка"_s;
        // One stone and one purpose are set, so both chips are highlighted but show no number,
        // while the badge counts all six groups.
        QTest::newRow("everything") << everythingSet() << QList<bool> { true, true, true, true }
                                    << QList<int> { 0, 0, 6 } << u"Цена ↓"_s;
    }

    void chipBarHighlights()
    {
        QFETCH(CatalogFilters, filters);
        QFETCH(QList<bool>, highlighted);
        QFETCH(QList<int>, counts);
        QFETCH(QString, sortLabel);
        Fixture fixture;
        auto &container = fixture.container;
        // Built while the filters are still empty. No events are processed between the change and
        // the checks, so the chips have to be up to date as soon as they are read.
        FilterChipBar bar(*container);
        // The bar follows a change made after it was built.
        setFilters(*container, filters);
        using Sheet = FilterChipBar::Sheet;
        QCOMPARE(bar.chip(Sheet::granite)->isHighlighted(), highlighted.at(0));
        QCOMPARE(bar.chip(Sheet::price)->isHighlighted(), highlighted.at(1));
        QCOMPARE(bar.chip(Sheet::purpose)->isHighlighted(), highlighted.at(2));
        QCOMPARE(bar.chip(Sheet::sort)->isHighlighted(), highlighted.at(3));
        // The "more" chip reports active filters through its number alone and stays unhighlighted
        // even in the row where that number is 6.
        QVERIFY(!bar.chip(Sheet::all)->isHighlighted());
        QCOMPARE(bar.chip(Sheet::granite)->count(), counts.at(0));
        // Stays 0 even when both bounds are set, as in the "everything" row.
        QCOMPARE(bar.chip(Sheet::price)->count(), 0);
        QCOMPARE(bar.chip(Sheet::purpose)->count(), counts.at(1));
        QCOMPARE(bar.chip(Sheet::all)->count(), counts.at(2));
        QCOMPARE(bar.chip(Sheet::sort)->text(), sortLabel);
    }

    // A tap opens the chip's sheet and nothing else: a highlighted chip does not switch its
    // filter off.
    void chipTapOpensItsSheet()
    {
        Fixture fixture;
        auto &container = fixture.container;
        setFilters(*container, everythingSet());
        FilterChipBar bar(*container);
        bar.resize(800, 600);
        bar.show();
        QSignalSpy requested(&bar, &FilterChipBar::sheetRequested);
        using Sheet = FilterChipBar::Sheet;
        const QList<std::pair<Sheet, const char *>> chips { { Sheet::granite, "lapidor::GraniteFilterSheet" },
            { Sheet::price, "lapidor::PriceFilterSheet" }, { Sheet::purpose, "lapidor::PurposeFilterSheet" },
            { Sheet::sort, "lapidor::SortSheet" }, { Sheet::all, "lapidor::AllFiltersSheet" } };
        for (const auto &[sheet, className] : chips) {
            bar.chip(sheet)->click();
            // The spy is not cleared between rounds, so the newest emission is the one that
            // belongs to this click.
            QCOMPARE(requested.last().at(0).value<Sheet>(), sheet);
            const QList<BottomSheet *> open = bar.findChildren<BottomSheet *>();
            // Exactly one also proves that the sheet of the previous round is gone and that the
            // tap did not open two.
            QCOMPARE(open.size(), 1);
            QVERIFY(open.first()->isOpen());
            QCOMPARE(open.first()->content()->metaObject()->className(), className);
            open.first()->close();
            // A closed sheet is deleted through a deferred delete, which has to be delivered by
            // hand here because the test does not return to an event loop. Without it the old
            // sheet would still be found as a child of the bar in the next round.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(bar.findChildren<BottomSheet *>().isEmpty());
        }
        QCOMPARE(filtersOf(*container), everythingSet());
    }

    // Applying a sheet closes it.
    void applyClosesTheSheet()
    {
        Fixture fixture;
        auto &container = fixture.container;
        QWidget window;
        window.resize(800, 600);
        window.show();
        // The sheet deletes itself after closing, so it is held in a QPointer, which turns null at
        // that moment; a plain pointer would dangle and the last check could not be made.
        QPointer<BottomSheet> sheet = PurposeFilterSheet::open(&window, *container);
        QVERIFY(sheet && sheet->isOpen());
        QSignalSpy finished(sheet.data(), &BottomSheet::finished);
        child<QAbstractButton>(sheet, u"purpose-Детский"_s)->click();
        child<QPushButton>(sheet, u"purpose-apply"_s)->click();
        // Closing is reported within the click itself, before the deferred delete is delivered.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(filtersOf(*container).purposes, QStringList { u"Детский"_s });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!sheet);
    }

    // Reset changes nothing until applied; applied, it clears every extended filter and the
    // sort order, and keeps the search, the category and the tags.
    void allFiltersResetAndApply()
    {
        Fixture fixture;
        auto &container = fixture.container;
        setFilters(*container, everythingSet());
        {
            // The inner scope destroys this sheet with its reset still unapplied, so the
            // comparison after it proves that both the reset and the destruction leave the filters
            // alone.
            AllFiltersSheet sheet(*container);
            settle();
            // The sheet has two reset buttons. This round uses the top one, the second round uses
            // the other.
            child<QPushButton>(&sheet, u"all-reset-top"_s)->click();
            QVERIFY(!child<Switch>(&sheet, u"all-in-stock"_s)->isChecked());
            QVERIFY(!child<Chip>(&sheet, u"all-material-granite"_s)->isChecked());
            // Popular is the sort order that a reset falls back to.
            QVERIFY(child<SheetOptionRow>(&sheet, u"all-sort-popular"_s)->isChecked());
        } // closed without applying
        QCOMPARE(filtersOf(*container), everythingSet());

        AllFiltersSheet sheet(*container);
        settle();
        QSignalSpy closing(&sheet, &AllFiltersSheet::closeRequested);
        QVERIFY(child<Chip>(&sheet, u"all-stone-Дымовский"_s)->isChecked());
        QCOMPARE(child<ThemedLabel>(&sheet, u"all-price-start"_s)->text(), u"500 BYN"_s);
        // The thousands are separated by a no-break space, so a plain space in the expected text
        // would fail the comparison.
        QCOMPARE(child<ThemedLabel>(&sheet, u"all-price-end"_s)->text(), u"2\u00A0000 BYN"_s);
        child<QPushButton>(&sheet, u"all-reset"_s)->click();
        // With the maximum of 2000 dropped, the end label goes back to the highest price from the
        // sources.
        QCOMPARE(child<ThemedLabel>(&sheet, u"all-price-end"_s)->text(), u"5\u00A0000 BYN"_s);
        child<QPushButton>(&sheet, u"all-apply"_s)->click();
        QCOMPARE(closing.size(), 1);
        // Starts from default filters and adds only what a reset must keep, so any extended filter
        // left behind makes the comparison fail.
        CatalogFilters expected;
        expected.groupSlugs = { u"monuments"_s };
        expected.tags = { u"hit"_s };
        expected.search = u"стела"_s;
        QCOMPARE(filtersOf(*container), expected);
    }

    void allFiltersApplyEdits()
    {
        Fixture fixture;
        auto &container = fixture.container;
        CatalogFilters start;
        start.search = u"гран"_s;
        start.groupSlugs = { u"monuments"_s };
        // An explicit false, not unset: the switch must still show as off.
        start.inStock = false;
        setFilters(*container, start);
        AllFiltersSheet sheet(*container);
        settle();
        QVERIFY(!child<Switch>(&sheet, u"all-in-stock"_s)->isChecked());
        child<Chip>(&sheet, u"all-material-marble"_s)->click();
        child<Chip>(&sheet, u"all-material-granite"_s)->click(); // one material at a time
        // The stones are clicked in the reverse of their listed order on purpose. The filter keeps
        // the order of the clicks, and comparing string lists is sensitive to order.
        child<Chip>(&sheet, u"all-stone-Shanxi Black"_s)->click();
        child<Chip>(&sheet, u"all-stone-Габбро"_s)->click();
        child<Chip>(&sheet, u"all-purpose-Детский"_s)->click();
        child<Switch>(&sheet, u"all-in-stock"_s)->click();
        child<SheetOptionRow>(&sheet, u"all-sort-newest"_s)->click();
        QVERIFY(!child<Chip>(&sheet, u"all-material-marble"_s)->isChecked());
        QVERIFY(!child<SheetOptionRow>(&sheet, u"all-sort-popular"_s)->isChecked());
        child<QPushButton>(&sheet, u"all-apply"_s)->click();

        CatalogFilters expected = start;
        expected.material = u"granite"_s;
        expected.stoneNames = { u"Shanxi Black"_s, u"Габбро"_s };
        expected.purposes = { u"Детский"_s };
        expected.inStock = true;
        expected.sortBy = CatalogSortMode::newest;
        QCOMPARE(filtersOf(*container), expected);

        // Switched off, the in-stock filter goes away instead of asking for items not in stock.
        AllFiltersSheet again(*container);
        settle();
        QVERIFY(child<Switch>(&again, u"all-in-stock"_s)->isChecked());
        child<Switch>(&again, u"all-in-stock"_s)->click();
        child<QPushButton>(&again, u"all-apply"_s)->click();
        // Compared with an empty optional, because a plain "is not true" check would also accept
        // false.
        QCOMPARE(filtersOf(*container).inStock, std::optional<bool>());
    }

    void allFiltersListsLoadingOrFailed_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::addColumn<QString>("materialsText");
        QTest::addColumn<QString>("stonesText");
        QTest::newRow("loading") << false << u"Загрузка материалов…"_s << u"Загрузка типов камня…"_s;
        QTest::newRow("failed") << true << u"Ошибка загрузки материалов"_s << u"Ошибка загрузки типов камня"_s;
    }

    // The other sections still work, and the material of the filters stays on apply.
    void allFiltersListsLoadingOrFailed()
    {
        QFETCH(bool, fail);
        QFETCH(QString, materialsText);
        QFETCH(QString, stonesText);
        Sources sources;
        // Unset lists mean loading, and the fail flags below take precedence over that, so the
        // same setup serves both rows.
        sources.materials.reset();
        sources.stones.reset();
        sources.materialsFail = fail;
        sources.stonesFail = fail;
        Fixture fixture(sources);
        auto &container = fixture.container;
        CatalogFilters start;
        start.material = u"granite"_s;
        start.stoneNames = { u"Габбро"_s };
        setFilters(*container, start);
        AllFiltersSheet sheet(*container);
        settle();
        QCOMPARE(child<ThemedLabel>(&sheet, u"all-materials-state"_s)->text(), materialsText);
        QCOMPARE(child<ThemedLabel>(&sheet, u"all-stones-state"_s)->text(), stonesText);
        child<Chip>(&sheet, u"all-purpose-Мужской"_s)->click();
        child<QPushButton>(&sheet, u"all-apply"_s)->click();
        // The stone and the material chosen earlier have no chip to show them while their lists
        // are missing, yet applying must write both back unchanged.
        CatalogFilters expected = start;
        expected.purposes = { u"Мужской"_s };
        QCOMPARE(filtersOf(*container), expected);
    }

    void graniteSheet()
    {
        Fixture fixture;
        auto &container = fixture.container;
        CatalogFilters start = everythingSet();
        // The same stone twice: the sheet must fold duplicates into one choice, so the button says
        // 1 and not 2.
        start.stoneNames = { u"Дымовский"_s, u"Дымовский"_s };
        setFilters(*container, start);
        GraniteFilterSheet sheet(*container);
        settle();
        auto *apply = child<QPushButton>(&sheet, u"granite-apply"_s);
        auto *reset = child<QPushButton>(&sheet, u"granite-reset"_s);
        QCOMPARE(sheet.selected(), QStringList { u"Дымовский"_s });
        QCOMPARE(apply->text(), u"Применить (1)"_s);
        // The sheet is not shown in this test, so isVisible() would be false for every child.
        // isHidden() tells only whether the button itself was hidden.
        QVERIFY(!reset->isHidden());

        QStringList shown;
        // All rows share one object name; they are told apart by position, which follows the order
        // of the list from the provider and is not sorted.
        QList<SheetOptionRow *> rows = sheet.findChildren<SheetOptionRow *>(u"granite-row"_s);
        for (SheetOptionRow *row : rows)
            shown << row->text();
        QCOMPARE(shown, (QStringList { u"Габбро"_s, u"Дымовский"_s, u"Shanxi Black"_s }));
        QCOMPARE(rows.at(2)->swatch().rgba(), QRgb(0xFF2D2D2D));
        QVERIFY(rows.at(1)->isChecked());

        // The choice goes from Дымовский to nothing, then Shanxi Black, then Shanxi Black and
        // Габбро. That gives the 2 on the button and the order in the expected filters. The row
        // pointers are reused after each click, so a click has to update the rows in place and not
        // rebuild them.
        rows.at(1)->click(); // off again
        rows.at(2)->click();
        rows.at(0)->click();
        QCOMPARE(apply->text(), u"Применить (2)"_s);
        QVERIFY(rows.at(0)->isChecked() && !rows.at(1)->isChecked());
        QSignalSpy closing(&sheet, &GraniteFilterSheet::closeRequested);
        apply->click();
        QCOMPARE(closing.size(), 1);
        // Only the stones differ from the start; the material in particular must survive the
        // granite sheet.
        CatalogFilters expected = everythingSet();
        expected.stoneNames = { u"Shanxi Black"_s, u"Габбро"_s };
        QCOMPARE(filtersOf(*container), expected);

        // "Показать все" clears the stone filter.
        GraniteFilterSheet again(*container);
        settle();
        // Reset empties the sheet's own choice, which hides the reset button and changes the apply
        // label; the filters lose the stones only with the apply click below.
        child<QPushButton>(&again, u"granite-reset"_s)->click();
        QVERIFY(child<QPushButton>(&again, u"granite-reset"_s)->isHidden());
        QCOMPARE(child<QPushButton>(&again, u"granite-apply"_s)->text(), u"Показать все"_s);
        child<QPushButton>(&again, u"granite-apply"_s)->click();
        QVERIFY(filtersOf(*container).stoneNames.isEmpty());
    }

    void graniteSheetStates_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<QString>("message"); // empty: the placeholder rows
        QTest::newRow("loading") << false << false << QString();
        // Only the beginning of the message is given, since the test compares by prefix.
        QTest::newRow("failed") << true << false << u"Ошибка: "_s;
        QTest::newRow("no stones") << false << true << u"Нет данных о типах камня"_s;
    }

    void graniteSheetStates()
    {
        QFETCH(bool, fail);
        QFETCH(bool, empty);
        QFETCH(QString, message);
        Sources sources;
        sources.stonesFail = fail;
        // An engaged but empty list for "no stones", otherwise unset. In the failed row the value
        // is unset too, but the fail flag wins.
        sources.stones = empty ? std::optional(QStringList()) : std::nullopt;
        Fixture fixture(sources);
        auto &container = fixture.container;
        GraniteFilterSheet sheet(*container);
        sheet.resize(480, 600);
        // Shown because the checks below use isVisible(), which is true only if the parents are
        // visible as well.
        sheet.show();
        settle();
        QVERIFY(sheet.findChildren<SheetOptionRow *>(u"granite-row"_s).isEmpty());
        // Looked up in every row, also while loading, so the label has to exist even when it has
        // no message to show.
        auto *text = child<ThemedLabel>(&sheet, u"granite-message"_s);
        if (message.isEmpty()) {
            QVERIFY(child<QWidget>(&sheet, u"granite-loading"_s)->isVisible());
        } else {
            QVERIFY(text->isVisible());
            QVERIFY2(text->text().startsWith(message), qPrintable(text->text()));
            QVERIFY(!text->text().contains(u"summary unavailable"_s)); // no raw exception text
        }
    }

    void priceSheetOpensFromTheFilters()
    {
        Fixture fixture;
        auto &container = fixture.container;
        CatalogFilters start = everythingSet();
        start.priceMax.reset(); // only a minimum: up to the highest price
        setFilters(*container, start);
        PriceFilterSheet sheet(*container);
        // The missing maximum is filled in with the highest price, so the sheet works with a full
        // range of 500 to 5000.
        QCOMPARE(sheet.chosen(), std::optional(PriceRange { 500, 5000 }));
        QCOMPARE(child<ThemedLabel>(&sheet, u"price-start"_s)->text(), u"500 BYN"_s);
        QCOMPARE(child<ThemedLabel>(&sheet, u"price-end"_s)->text(), u"5\u00A0000 BYN"_s);
        QCOMPARE(child<QPushButton>(&sheet, u"price-apply"_s)->text(), u"Применить"_s);
        // Applied without an edit, the range must turn back into what it came from: the minimum of
        // 500 stays and no maximum of 5000 is written.
        child<QPushButton>(&sheet, u"price-apply"_s)->click();
        CatalogFilters expected = start; // 5000 is the upper bound: no maximum
        QCOMPARE(filtersOf(*container), expected);
    }

    // Dragged to the whole span and applied, both bounds go; reset alone applies nothing.
    void priceSheetFullSpanClears()
    {
        Fixture fixture;
        auto &container = fixture.container;
        setFilters(*container, everythingSet());
        PriceFilterSheet sheet(*container);
        auto *slider = child<RangeSlider>(&sheet, u"price-slider"_s);
        QCOMPARE(slider->maximum(), 5000);
        QCOMPARE(slider->stepCount(), 100); // steps of 50
        QCOMPARE(slider->high(), 2000);
        // Home and End take the thumbs from 500 and 2000 to the two ends of the slider, without
        // depending on pixel positions as a mouse drag would.
        QTest::keyClick(child<QWidget>(&sheet, u"price-start-thumb"_s), Qt::Key_Home);
        QTest::keyClick(child<QWidget>(&sheet, u"price-end-thumb"_s), Qt::Key_End);
        // The sheet still holds a chosen range here; it is the apply step that turns a full span
        // into no bounds at all.
        QCOMPARE(sheet.chosen(), std::optional(PriceRange { 0, 5000 }));
        child<QPushButton>(&sheet, u"price-apply"_s)->click();
        CatalogFilters expected = everythingSet();
        expected.priceMin.reset();
        expected.priceMax.reset();
        QCOMPARE(filtersOf(*container), expected);

        // The apply above has cleared the price, so the filters are set again to give the reset
        // something to remove.
        setFilters(*container, everythingSet());
        PriceFilterSheet again(*container);
        child<QPushButton>(&again, u"price-reset"_s)->click();
        QVERIFY(child<QPushButton>(&again, u"price-reset"_s)->isHidden());
        QCOMPARE(child<QPushButton>(&again, u"price-apply"_s)->text(), u"Показать все"_s);
        QCOMPARE(filtersOf(*container), everythingSet());
    }

    void purposeSheet()
    {
        Fixture fixture;
        auto &container = fixture.container;
        setFilters(*container, everythingSet());
        PurposeFilterSheet sheet(*container);
        auto *apply = child<QPushButton>(&sheet, u"purpose-apply"_s);
        QCOMPARE(apply->text(), u"Применить (1)"_s);
        // Женский is chosen at the start; adding Семейный and Мужской and then removing it leaves
        // two purposes, in the order they were clicked.
        child<QAbstractButton>(&sheet, u"purpose-Семейный"_s)->click();
        child<QAbstractButton>(&sheet, u"purpose-Мужской"_s)->click();
        child<QAbstractButton>(&sheet, u"purpose-Женский"_s)->click(); // was chosen: off
        QVERIFY(!child<QAbstractButton>(&sheet, u"purpose-Женский"_s)->isChecked());
        QCOMPARE(apply->text(), u"Применить (2)"_s);
        apply->click();
        CatalogFilters expected = everythingSet();
        expected.purposes = { u"Семейный"_s, u"Мужской"_s };
        QCOMPARE(filtersOf(*container), expected);

        PurposeFilterSheet again(*container);
        child<QPushButton>(&again, u"purpose-reset"_s)->click();
        // With nothing chosen the label offers to show everything, and applying then clears the
        // purposes.
        QCOMPARE(child<QPushButton>(&again, u"purpose-apply"_s)->text(), u"Показать все"_s);
        child<QPushButton>(&again, u"purpose-apply"_s)->click();
        QVERIFY(filtersOf(*container).purposes.isEmpty());
    }

    void sortSheetSetsTheModeAndCloses()
    {
        Fixture fixture;
        auto &container = fixture.container;
        setFilters(*container, everythingSet());
        SortSheet sheet(*container);
        QVERIFY(child<SheetOptionRow>(&sheet, u"sort-priceDesc"_s)->isChecked());
        QVERIFY(!child<SheetOptionRow>(&sheet, u"sort-popular"_s)->isChecked());
        QSignalSpy closing(&sheet, &SortSheet::closeRequested);
        // This sheet has no apply step: the tap on a row both writes the mode and asks to be
        // closed, so the filters are compared right after it.
        child<SheetOptionRow>(&sheet, u"sort-priceAsc"_s)->click();
        QCOMPARE(closing.size(), 1);
        CatalogFilters expected = everythingSet();
        expected.sortBy = CatalogSortMode::priceAsc;
        QCOMPARE(filtersOf(*container), expected);
    }
};

LAPIDOR_TEST_MAIN(TestCatalogFilterSheets)
} // namespace tst_catalog_filter_sheets
#include "tst_catalog_filter_sheets.moc"
