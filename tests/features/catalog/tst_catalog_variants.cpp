/*
 * Drives the choice of one variant out of a product family, from the tap through the debounce to
 * the item shown, and checks the functions that filter, sort and label variants as well as the
 * widgets over them. A Fixture joins a real selection to a repository whose family reads hang
 * until the test answers them, and to a fake clock that stands in for the debounce timer. A test
 * therefore decides itself in which order loads, failures, taps and timeouts happen. Stale choices
 * are dropped through the event loop, so those tests call processEvents() where a frame would end.
 */
#include "core/async/shared_future.h"
#include "core/state/providers.h"
#include "core/widgets/chip.h"
#include "features/catalog/data/catalog_repository_providers.h"
#include "features/catalog/presentation/catalog_variant_controls.h"
#include "features/catalog/presentation/catalog_variant_selection.h"
#include "features/catalog/presentation/stone_swatch_circle.h"
#include "support/fake_clock.h"
#include "support/no_retry.h"
#include "support/widget_helpers.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <stdexcept>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;
using lapidor::test::FakeClock;
using lapidor::test::waitUntil;

// Specialises a Qt template and so has to stand outside the test's namespace. Data rows carry the
// value through the meta-type system.
Q_DECLARE_METATYPE(lapidor::VariantResolution)

namespace tst_catalog_variants {

namespace {

// Filled by position in the rows below, so the order of the fields matters: { id, stone, {}, 900,
// 150.0 } means no dimensions, base price 900 and a price from 150. Fields left out keep their
// defaults.
struct VariantSpec
{
    QString id;
    std::optional<QString> stone;
    std::optional<Json> dimensions;
    double price = 100;
    std::optional<double> priceFrom;
};

// Items of the family "PM-1": codes PM-1-<n> in the order given.
QList<CatalogItem> family(const QList<VariantSpec> &specs)
{
    QList<CatalogItem> items;
    int n = 0;
    for (const VariantSpec &spec : specs) {
        CatalogItem item;
        item.id = spec.id;
        // Incremented before use, so the first item gets PM-1-1 and list order is also code order.
        item.code = u"PM-1-"_s + QString::number(++n);
        item.group = u"monuments"_s;
        item.name = u"Памятник "_s + spec.id;
        item.uom = u"шт"_s;
        item.stoneName = spec.stone;
        item.dimensions = spec.dimensions;
        item.basePrice = spec.price;
        item.priceFrom = spec.priceFrom;
        item.productFamily = u"PM-1"_s;
        items << item;
    }
    return items;
}

// Keeps the order, so comparing the result checks the sorting as well as the membership.
QStringList idsOf(const QList<CatalogItem> &items)
{
    QStringList ids;
    for (const CatalogItem &item : items)
        ids << item.id;
    return ids;
}

// The three keys that the size label reads; stela(100, 50, 8) is shown as 100x50x8.
Json stela(int w, int h, int d)
{
    return Json { { "stelaW", w }, { "stelaH", h }, { "stelaD", d } };
}

// Family reads wait until the test answers or fails them, oldest first.
class VariantsRepository final : public CatalogRepository
{
public:
    // Grows with each read and is not shortened by answers, so its size counts the loads started
    // so far.
    QStringList familyReads;
    // One entry per unanswered read; answer() and fail() take from the front.
    QList<Completer<QList<CatalogItem>>> pending;

    QCoro::Task<QList<CatalogItem>> getVariantSiblings(QString familyCode) override
    {
        familyReads << familyCode;
        Completer<QList<CatalogItem>> gate;
        // The list gets a copy while the coroutine waits on the local one. Both stand for the same
        // result, so completing the copy in the list resumes this read.
        pending << gate;
        co_return co_await gate.future();
    }
    void answer(const QList<CatalogItem> &items)
    {
        // Needs a read in flight. A failed QVERIFY leaves this helper, not the calling test, but
        // the test is still marked as failed.
        QVERIFY(!pending.isEmpty());
        pending.takeFirst().complete(items);
    }
    void fail()
    {
        QVERIFY(!pending.isEmpty());
        pending.takeFirst().completeError(
            std::make_exception_ptr(std::runtime_error("family unavailable")));
    }
    void failAll()
    {
        while (!pending.isEmpty())
            fail();
    }

    // Without a co_ keyword these overrides are plain functions, so the exception leaves the call
    // itself instead of waiting inside a task.
    QCoro::Task<CatalogCursorResponse> getItems(int, CatalogItemsQuery) override { throw unused(); }
    QCoro::Task<CatalogItem> getItem(QString) override { throw unused(); }
    QCoro::Task<QList<CatalogGroup>> getGroups() override { throw unused(); }
    QCoro::Task<int> getVariantCount(QString) override { throw unused(); }
    QCoro::Task<CatalogItem> createItem(CreateCatalogItemDto) override { throw unused(); }
    QCoro::Task<CatalogItem> createItemWithId(QString, CreateCatalogItemDto) override
    {
        throw unused();
    }
    QCoro::Task<CatalogItem> updateItem(QString, Json) override { throw unused(); }
    QCoro::Task<void> deleteItem(QString) override { throw unused(); }
    QString generateItemId() const override { return u"generated"_s; }

private:
    // Returns the exception instead of throwing it, so that the throw stands in each override and
    // no return value is needed there.
    static std::logic_error unused() { return std::logic_error("not used by these tests"); }
};

// The family most tests use: a (the route item) and b in Габбро, c in Дымовский.
const QList<CatalogItem> &threeVariants()
{
    // Built on the first call and kept for the whole run, so references into it stay valid. Prices
    // fall from 300 to 100 while codes rise, which makes price order (c, b, a) the reverse of code
    // order.
    static const QList<CatalogItem> items = family({
        { u"a"_s, u"Габбро"_s, stela(100, 50, 8), 300 },
        { u"b"_s, u"Габбро"_s, stela(120, 60, 8), 200 },
        { u"c"_s, u"Дымовский"_s, stela(100, 50, 8), 100 },
    });
    return items;
}

// Declared ahead so that Scenario can name it. A data row stores the steps, and the test function
// runs them on a fixture of its own.
class Fixture;
using Scenario = std::function<void(Fixture &)>;

// A page's selection over the test repository and the fake clock.
class Fixture
{
public:
    // Repository and clock come before the container because its initialiser uses them, and
    // members are built in the order of declaration.
    std::shared_ptr<VariantsRepository> repository = std::make_shared<VariantsRepository>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // The pointers are turned into pointers to the base types, which are what the two providers
    // hand out.
    ProviderContainer container {
        { catalogRepositoryProvider.overrideWithValue(
              std::shared_ptr<CatalogRepository>(repository)),
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)) },
        &test::noRetry
    };
    // Held by pointer so that the destructor can end it before the container and the open reads.
    std::unique_ptr<CatalogVariantSelection> selection;

    explicit Fixture(const CatalogItem &routeItem = threeVariants().first())
        : selection(std::make_unique<CatalogVariantSelection>(container, routeItem.id))
    {
        // The constructor gets just the id; the item itself follows here, and it is what
        // effectiveItem() gives back while no variant is chosen.
        selection->setRouteItem(routeItem);
    }
    ~Fixture()
    {
        // The order matters: the selection goes first, so the failures that follow no longer reach
        // it. Failing the open reads keeps their coroutines from staying suspended, and the event
        // loop then runs what they queued while the container still exists.
        selection.reset();
        repository->failAll();
        QCoreApplication::processEvents();
    }

    // Answers the oldest family read and waits until the selection has seen it.
    void load(const QList<CatalogItem> &items = threeVariants())
    {
        // Takes the read off the queue, so a second load() needs a new read first, for example
        // through reload().
        repository->answer(items);
        QVERIFY(waitUntil([this] { return !selection->variants().isLoading(); }));
    }
    void failLoad()
    {
        repository->fail();
        // Waits for the error itself, so the caller can check the failed state straight away.
        QVERIFY(waitUntil([this] { return selection->variants().hasError(); }));
    }
    void reload()
    {
        selection->retry();
        // Returns once loading shows. Otherwise a load() that follows could take the earlier
        // finished state for the new answer.
        QVERIFY(waitUntil([this] { return selection->variants().isLoading(); }));
    }
    // The applied choice, not the item shown: "(none)" means nobody has chosen, while "a" means
    // the route item was chosen explicitly.
    QString selected() const { return selection->selectedId().value_or(u"(none)"_s); }
    void choose(const QString &id)
    {
        // A tap plus the full debounce, so the choice is applied on return. Tests about the time
        // in between call selectVariant() themselves.
        selection->selectVariant(id);
        clock->advance(CatalogVariantSelection::debounce);
    }
};

} // namespace

} // namespace tst_catalog_variants
// The namespace is closed above and opened again below because these specialisations, too, must
// stand outside it.
Q_DECLARE_METATYPE(tst_catalog_variants::Scenario)
Q_DECLARE_METATYPE(QList<lapidor::CatalogItem>)
namespace tst_catalog_variants {

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row.
// Fixtures are local to the slots, so no selection outlives its row.
class TestCatalogVariants : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void selectionStates_data()
    {
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<VariantResolution>("resolution");
        // The id of effectiveItem(), which can differ from the chosen id: while b cannot be
        // confirmed the page may still show a.
        QTest::addColumn<QString>("shown");

        QTest::newRow("no selection") << Scenario([](Fixture &f) { f.load(); })
                                      << VariantResolution::Resolved << u"a"_s;
        // With nothing chosen the route item is already at hand, so a failed family leaves nothing
        // to resolve.
        QTest::newRow("no selection, family failed") << Scenario([](Fixture &f) { f.failLoad(); })
                                                     << VariantResolution::Resolved << u"a"_s;
        QTest::newRow("route item selected again") << Scenario([](Fixture &f) {
            f.load();
            f.choose(u"b"_s);
            f.choose(u"a"_s);
            QCOMPARE(f.selected(), u"a"_s);
        }) << VariantResolution::Resolved << u"a"_s;
        // The choice is applied although no list has arrived; b cannot be looked up yet, so a is
        // shown.
        QTest::newRow("waiting for the first load")
            << Scenario([](Fixture &f) { f.choose(u"b"_s); }) << VariantResolution::Pending
            << u"a"_s;
        // The earlier list still stands while the family loads again.
        QTest::newRow("waiting for a reload") << Scenario([](Fixture &f) {
            f.load();
            f.choose(u"b"_s);
            f.reload();
        }) << VariantResolution::Pending << u"b"_s;
        QTest::newRow("first load failed") << Scenario([](Fixture &f) {
            f.choose(u"b"_s);
            f.failLoad();
        }) << VariantResolution::Failed << u"a"_s;
        // Differs from the reload still under way: once it has failed, the earlier list no longer
        // counts and the page falls back to a.
        QTest::newRow("reload failed") << Scenario([](Fixture &f) {
            f.load();
            f.choose(u"b"_s);
            f.reload();
            f.failLoad();
        }) << VariantResolution::Failed << u"a"_s;
        QTest::newRow("confirmed") << Scenario([](Fixture &f) {
            f.load();
            f.choose(u"c"_s);
        }) << VariantResolution::Resolved << u"c"_s;
        // The new list has a and d but not b. This counts as Pending, not Failed, because the
        // stale choice is about to be reset.
        QTest::newRow("stale: gone after a reload") << Scenario([](Fixture &f) {
            f.load();
            f.choose(u"b"_s);
            f.reload();
            f.load(family({ { u"a"_s }, { u"d"_s } }));
        }) << VariantResolution::Pending << u"a"_s;
    }
    void selectionStates()
    {
        QFETCH(Scenario, scenario);
        QFETCH(VariantResolution, resolution);
        QFETCH(QString, shown);

        Fixture f;
        scenario(f);
        // The event loop does not run between the two reads, so the stale row is seen before its
        // reset.
        QCOMPARE(f.selection->resolution(), resolution);
        QCOMPARE(f.selection->effectiveItem().id, shown);
    }

    void staleSelectionIsDroppedAfterTheFrame()
    {
        Fixture f;
        f.load();
        f.choose(u"b"_s);
        f.reload();
        f.load(family({ { u"a"_s }, { u"c"_s } }));
        // Set up after b was applied, so the single signal counted below belongs to the reset.
        QSignalSpy applied(f.selection.get(), &CatalogVariantSelection::selectionApplied);

        // Asked on every redraw, the reset is scheduled once.
        QCOMPARE(f.selection->resolution(), VariantResolution::Pending);
        QCOMPARE(f.selection->resolution(), VariantResolution::Pending);
        QCOMPARE(f.selected(), u"b"_s);
        // Ends the frame: the queued reset runs here, and until then b remains the chosen id.
        QCoreApplication::processEvents();
        QCOMPARE(applied.count(), 1);
        // The reset clears the choice instead of choosing the route item, which is shown again all
        // the same.
        QCOMPARE(f.selected(), u"(none)"_s);
        QCOMPARE(f.selection->resolution(), VariantResolution::Resolved);
        QCOMPARE(f.selection->effectiveItem().id, u"a"_s);

        // A stale id chosen again is dropped again.
        f.choose(u"b"_s);
        // Scheduling must work again after the first reset; if it were still marked as done, b
        // would stay selected below.
        QCOMPARE(f.selection->resolution(), VariantResolution::Pending);
        QCoreApplication::processEvents();
        QCOMPARE(f.selected(), u"(none)"_s);
    }

    void staleResetKeepsANewerChoice()
    {
        Fixture f;
        f.load();
        f.choose(u"b"_s);
        f.reload();
        f.load(family({ { u"a"_s }, { u"c"_s } }));
        QCOMPARE(f.selection->resolution(), VariantResolution::Pending); // schedules the reset
        f.choose(u"c"_s); // takes effect before the frame ends
        // The queued reset was meant for b. It finds c chosen and leaves it; a reset that did not
        // look would give "(none)".
        QCoreApplication::processEvents();
        QCOMPARE(f.selected(), u"c"_s);
        QCOMPARE(f.selection->resolution(), VariantResolution::Resolved);
        QCOMPARE(f.selection->effectiveItem().id, u"c"_s);
    }

    void quickTapsSelectTheLast()
    {
        Fixture f;
        f.load();
        // Taps come at 0, 80 and 160 ms, and each restarts the 200 ms wait. At 160 + 199 = 359 ms
        // nothing is applied yet, at 360 ms b is. Without the restart the first tap would have
        // fired at 200 ms.
        QSignalSpy applied(f.selection.get(), &CatalogVariantSelection::selectionApplied);
        f.selection->selectVariant(u"b"_s);
        f.clock->advance(std::chrono::milliseconds(80));
        f.selection->selectVariant(u"c"_s);
        f.clock->advance(std::chrono::milliseconds(80));
        f.selection->selectVariant(u"b"_s);
        f.clock->advance(std::chrono::milliseconds(199));
        QCOMPARE(f.selected(), u"(none)"_s);
        // With no choice applied, the current id is that of the route item.
        QCOMPARE(f.selection->currentId(), u"a"_s);
        f.clock->advance(std::chrono::milliseconds(1));
        QCOMPARE(f.selected(), u"b"_s);
        QCOMPARE(applied.count(), 1);
        // The timers of the two earlier taps must be gone too, or they would apply their ids
        // later.
        QCOMPARE(f.clock->pendingTimers(CatalogVariantSelection::debounce), 0);
    }

    void tappingTheCurrentDoesNothing()
    {
        Fixture f;
        f.load();
        // The route item is current although selectedId() is empty, so the tap is compared with
        // currentId() and starts no timer.
        f.selection->selectVariant(u"a"_s);
        QCOMPARE(f.clock->pendingTimers(CatalogVariantSelection::debounce), 0);
        f.choose(u"c"_s);
        f.selection->selectVariant(u"c"_s);
        QCOMPARE(f.clock->pendingTimers(CatalogVariantSelection::debounce), 0);
        QCOMPARE(f.selected(), u"c"_s);
    }

    void leavingWithinTheDebounceChangesNothing()
    {
        Fixture f;
        f.load();
        QWidget page;
        // A second selection on the fixture's container, owned by the page as on a real screen.
        // Deleting it by hand also takes it out of the page's children, so it is not deleted
        // twice.
        auto *selection = new CatalogVariantSelection(f.container, u"a"_s, &page);
        selection->setRouteItem(threeVariants().first());
        selection->selectVariant(u"b"_s);
        // The fixture's own selection was never tapped, so this one timer belongs to the second
        // selection.
        QCOMPARE(f.clock->pendingTimers(CatalogVariantSelection::debounce), 1);
        delete selection;
        QCOMPARE(f.clock->pendingTimers(CatalogVariantSelection::debounce), 0);
        f.clock->advance(std::chrono::seconds(1)); // nothing left to fire on the gone page
    }

    void swatchVariants_data()
    {
        QTest::addColumn<QList<CatalogItem>>("variants");
        QTest::addColumn<QStringList>("kept");

        QTest::newRow("first of each stone, by code")
            << family({ { u"a"_s, u"Габбро"_s }, { u"b"_s, u"Дымовский"_s },
                   { u"c"_s, u"Габбро"_s }, { u"d"_s, u"Дымовский"_s } })
            << QStringList { u"a"_s, u"b"_s };
        // Item a has no stone and b an empty name, so both drop out. Names are compared with case,
        // so the two spellings count as two stones and c and d remain.
        QTest::newRow("missing and empty names left out")
            << family({ { u"a"_s }, { u"b"_s, u""_s }, { u"c"_s, u"Габбро"_s },
                   { u"d"_s, u"габбро"_s } })
            << QStringList { u"c"_s, u"d"_s };
        // Item c has no stone and does not count as a second one. A single stone offers no choice,
        // so the list is empty rather than holding a.
        QTest::newRow("one stone: none")
            << family({ { u"a"_s, u"Габбро"_s }, { u"b"_s, u"Габбро"_s }, { u"c"_s } })
            << QStringList {};
        QTest::newRow("one item: none") << family({ { u"a"_s, u"Габбро"_s } }) << QStringList {};
    }
    void swatchVariants()
    {
        QFETCH(QList<CatalogItem>, variants);
        QFETCH(QStringList, kept);
        QCOMPARE(idsOf(graniteSwatchVariants(variants)), kept);
    }

    void sizeChipVariants_data()
    {
        QTest::addColumn<QList<CatalogItem>>("variants");
        // The index of the route item within the variants of the row.
        QTest::addColumn<int>("route");
        QTest::addColumn<QStringList>("kept");

        const Json size = stela(100, 50, 8);
        // Item b drops out for its other stone and d for its missing dimensions.
        QTest::newRow("the route item's stone, with dimensions")
            << family({ { u"a"_s, u"Габбро"_s, size }, { u"b"_s, u"Дымовский"_s, size },
                   { u"c"_s, u"Габбро"_s, size }, { u"d"_s, u"Габбро"_s } })
            << 0 << QStringList { u"a"_s, u"c"_s };
        // The route item is c, which has no stone, so it matches a, and b with a named stone is
        // left out.
        QTest::newRow("two missing names are equal")
            << family({ { u"a"_s, std::nullopt, size }, { u"b"_s, u"Габбро"_s, size },
                   { u"c"_s, std::nullopt, size } })
            << 2 << QStringList { u"a"_s, u"c"_s };
        // Three items have dimensions, but a alone is of the route item's stone, and one size is
        // nothing to choose from.
        QTest::newRow("one size of the stone: none")
            << family({ { u"a"_s, u"Габбро"_s, size }, { u"b"_s, u"Дымовский"_s, size },
                   { u"c"_s, u"Дымовский"_s, size } })
            << 0 << QStringList {};
    }
    void sizeChipVariants()
    {
        QFETCH(QList<CatalogItem>, variants);
        QFETCH(int, route);
        QFETCH(QStringList, kept);
        // Qualified because the slot of the same name hides the free function inside this class.
        QCOMPARE(idsOf(lapidor::sizeChipVariants(variants, variants[route])), kept);
    }

    void sizeLabel_data()
    {
        QTest::addColumn<std::optional<Json>>("dimensions");
        QTest::addColumn<QString>("label");

        // The explicit optional is needed: a value streamed into a row must have exactly the type
        // of its column.
        QTest::newRow("all three") << std::optional<Json>(stela(100, 50, 8)) << u"100x50x8"_s;
        // The order is width, height, depth whatever the order of the keys, and a missing part is
        // skipped together with its separator.
        QTest::newRow("width and depth")
            << std::optional<Json>(Json { { "stelaD", 8 }, { "stelaW", 100 } }) << u"100x8"_s;
        // A fraction is kept, while the integer 600 below gets no decimals.
        QTest::newRow("real") << std::optional<Json>(Json { { "stelaW", 600.5 } }) << u"600.5"_s;
        QTest::newRow("integer") << std::optional<Json>(Json { { "stelaH", 600 } }) << u"600"_s;
        // Keys other than the three give nothing to print, so the label is a dash, as for an empty
        // map or no map at all.
        QTest::newRow("other keys only")
            << std::optional<Json>(Json { { "tumbaW", 60 } }) << u"—"_s;
        QTest::newRow("empty map") << std::optional<Json>(Json::object()) << u"—"_s;
        QTest::newRow("none") << std::optional<Json>() << u"—"_s;
    }
    void sizeLabel()
    {
        QFETCH(std::optional<Json>, dimensions);
        QFETCH(QString, label);
        QCOMPARE(formatSizeLabel(dimensions), label);
    }

    void stripByPrice()
    {
        // Sorted by 300, 150, 200 and 200: b counts with its price from, not with 900, and c and d
        // tie and keep their code order. The result is b, c, d, a.
        const QList<CatalogItem> items = family({
            { u"a"_s, u"Габбро"_s, {}, 300 },
            { u"b"_s, u"Габбро"_s, {}, 900, 150.0 }, // price from goes first
            { u"c"_s, u"Габбро"_s, {}, 200 },
            { u"d"_s, u"Габбро"_s, {}, 200 },
        });
        // The extra parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        QCOMPARE(idsOf(executionVariantsByPrice(items)),
            (QStringList { u"b"_s, u"c"_s, u"d"_s, u"a"_s }));
        QCOMPARE(idsOf(executionVariantsByPrice(items.mid(0, 1))), QStringList {});
    }

    // The controls over a real family: what they show, and a choice made with the keyboard
    // and with quick clicks.
    void controlsShowAndChoose()
    {
        // Declared before the page so that it is destroyed after it; the controls work on a
        // reference to this selection.
        Fixture f;
        QWidget page;
        auto *controls = new CatalogVariantControls(*f.selection, &page);
        page.resize(800, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(!controls->isHidden()); // the granite row's progress while the family loads
        f.load();

        const QList<StoneSwatchCircle *> swatches
            = controls->findChildren<StoneSwatchCircle *>(u"variant-swatch"_s);
        // Two swatches for the two stones. The chips below cover a and b alone, since c is of the
        // other stone.
        QCOMPARE(swatches.size(), 2);
        QCOMPARE(swatches[0]->label(), u"Габбро"_s);
        QVERIFY(swatches[0]->isCurrent());
        const QList<Chip *> chips = controls->findChildren<Chip *>(u"variant-size-chip"_s);
        QCOMPARE(chips.size(), 2);
        QCOMPARE(chips[1]->text(), u"120x60x8"_s);
        QVERIFY(chips[0]->isChecked());
        QCOMPARE(lapidor::test::requireChild<QLabel>(controls, u"variant-strip-title"_s)->text(),
            u"Варианты исполнения (3):"_s);
        QStringList tiles;
        for (QWidget *tile : controls->findChildren<QWidget *>(u"variant-tile"_s))
            tiles << tile->accessibleName();
        QCOMPARE(tiles.size(), 3);
        QVERIFY(tiles[0].startsWith(u"Памятник c"_s)); // the cheapest first

        // Three quick clicks: the last one counts, 200 ms after it.
        QTest::mouseClick(swatches[1], Qt::LeftButton);
        QTest::mouseClick(chips[1], Qt::LeftButton);
        QVERIFY(!chips[1]->isChecked()); // shows the current item until the choice takes effect
        QWidget *firstTile = controls->findChildren<QWidget *>(u"variant-tile"_s).first();
        QTest::mouseClick(firstTile, Qt::LeftButton);
        f.clock->advance(CatalogVariantSelection::debounce);
        QCOMPARE(f.selected(), u"c"_s);
        QVERIFY(swatches[1]->isCurrent());
        // The chips still stand for a and b, so neither is checked while c is current. The steps
        // below go on using the same widgets, so a choice has to leave them in place.
        QVERIFY(!chips[0]->isChecked() && !chips[1]->isChecked());

        // Keyboard: the swatch with focus chooses with Enter.
        swatches[0]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(swatches[0], Qt::Key_Return);
        f.clock->advance(CatalogVariantSelection::debounce);
        QCOMPARE(f.selected(), u"a"_s);
        QVERIFY(chips[0]->isChecked());
        // Key_Return above is the main key and Key_Enter the one on the keypad; swatches and chips
        // are tried with one each.
        QTest::keyClick(chips[1], Qt::Key_Enter);
        f.clock->advance(CatalogVariantSelection::debounce);
        QCOMPARE(f.selected(), u"b"_s);
        QVERIFY(chips[1]->isChecked());
    }

    void controlsHidden_data()
    {
        QTest::addColumn<Scenario>("scenario");

        QTest::newRow("family failed") << Scenario([](Fixture &f) { f.failLoad(); });
        QTest::newRow("one item, no choice")
            << Scenario([](Fixture &f) { f.load(threeVariants().mid(0, 1)); });
    }
    void controlsHidden()
    {
        QFETCH(Scenario, scenario);
        Fixture f;
        // Built before the scenario runs, so the controls have to hide in response to what
        // arrives.
        CatalogVariantControls controls(*f.selection);
        scenario(f);
        QVERIFY(controls.isHidden());
        // Hidden controls do not block the page: with nothing chosen even a failed family counts
        // as resolved.
        QCOMPARE(f.selection->resolution(), VariantResolution::Resolved);
    }

    void noProductFamilyShowsNoControls()
    {
        CatalogItem single = threeVariants().first();
        single.productFamily.reset();
        Fixture f(single);
        CatalogVariantControls controls(*f.selection);
        // The read is answered with three variants, so it is the route item's missing family that
        // hides the controls, not a short list.
        f.load();
        QVERIFY(controls.isHidden());
    }

    void errorBlockRetryReloadsTheFamily()
    {
        Fixture f;
        f.load();
        f.choose(u"b"_s);
        f.reload();
        f.failLoad();
        QCOMPARE(f.selection->resolution(), VariantResolution::Failed);

        VariantLoadErrorBlock block;
        // The block reports the click by a signal, and the connection made here turns it into a
        // new read.
        QObject::connect(&block, &VariantLoadErrorBlock::retryRequested, f.selection.get(),
            &CatalogVariantSelection::retry);
        const QStringList texts = lapidor::test::labelTexts(&block);
        QVERIFY(texts.contains(u"Не удалось загрузить варианты исполнения"_s));
        QVERIFY(texts.contains(u"Цена и характеристики выбранного варианта сейчас недоступны, "
                               u"поэтому добавить его в заказ нельзя. Повторите попытку."_s));
        auto *retry = lapidor::test::requireChild<QPushButton>(&block, u"variant-retry"_s);
        QCOMPARE(retry->text(), u"Повторить"_s);
        QTest::mouseClick(retry, Qt::LeftButton);
        // The first load, the reload that failed and the one from the button make three reads.
        QVERIFY(waitUntil([&f] { return f.repository->familyReads.size() == 3; }));
        QCOMPARE(f.repository->familyReads.last(), u"PM-1"_s);
        QCOMPARE(f.selection->resolution(), VariantResolution::Pending);
        f.load();
        QCOMPARE(f.selection->resolution(), VariantResolution::Resolved);
        // The choice of b outlived the failure, so it is confirmed by the new list without another
        // tap.
        QCOMPARE(f.selection->effectiveItem().id, u"b"_s);
    }
};

LAPIDOR_TEST_MAIN(TestCatalogVariants)
} // namespace tst_catalog_variants
#include "tst_catalog_variants.moc"
