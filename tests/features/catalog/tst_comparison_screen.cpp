/*
 * Drives the comparison screen as a real widget against a fake catalogue and a fake clock,
 * checking the table, the short view, the error view, the reload banner and the text of the rows.
 * Before each test a fresh provider container is built whose item loads are answered from one
 * shared Catalogue, so a test steers the next load by changing that object first. Marking ids
 * changes the watched list, which starts a load, and the screen turns the answer into a view that
 * the test reads back. Delays run on virtual time, so a delayed answer comes only after the clock
 * is advanced, and settle() then lets the widgets catch up.
 */
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_exception.h"
#include "core/network/network_exception.h"
#include "core/router/app_router.h"
#include "core/router/app_screens.h"
#include "core/router/screen_registry.h"
#include "core/utils/errors.h"
#include "core/widgets/network_image.h"
#include "core/widgets/page_header.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/state_view.h"
#include "features/catalog/presentation/comparison_providers.h"
#include "features/catalog/presentation/comparison_rows.h"
#include "features/catalog/presentation/comparison_screen.h"
#include "features/catalog/presentation/comparison_table.h"
#include "support/fake_clock.h"
#include "support/fixed_auth.h"
#include "support/no_retry.h"
#include "support/queued_work.h"
#include "support/widget_helpers.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace tst_comparison_screen {

namespace {

// An item as the server sends it, with `patch` laid over the required keys.
CatalogItem item(const QString &id, const Json &patch = Json::object())
{
    // With the id "a" this gives the code "PM-a", the name "Памятник a" and a base price of 1200.
    // Tests rely on these defaults, for example when a plain item is expected to show "1 200 BYN".
    Json json { { "id", id }, { "code", u"PM-%1"_s.arg(id) }, { "group", "monuments-single" },
        { "name", u"Памятник "_s + id }, { "uom", "шт" }, { "basePrice", 1200.0 },
        { "createdAt", "2024-01-01T00:00:00.000Z" }, { "updatedAt", "2024-01-02T00:00:00.000Z" } };
    // The patch goes in last so that its keys win over the defaults, and the item is then parsed
    // from JSON. That lets a test choose between 600, 600.0, "1000-1200" and null for the same
    // key, a difference that would be lost if typed fields were set directly.
    json.update(patch);
    return CatalogItem::fromJson(json);
}

// What the overridden comparisonItemsProvider answers with.
struct Catalogue
{
    // Used only when latency is above zero, and init() sets it before any load can start.
    std::shared_ptr<FakeClock> clock;
    QMap<QString, CatalogItem> items;
    // Null means the load succeeds. A failure stays in force for every later load until the test
    // sets it back to null.
    std::exception_ptr failure;
    std::chrono::milliseconds latency { 0 };
    // Counts loads that were started, including those that fail or are still waiting.
    int loads = 0;
};

// A named coroutine: a coroutine lambda's captures die with the lambda.
QCoro::Task<QList<CatalogItem>> answerItems(std::shared_ptr<Catalogue> data, QStringList ids)
{
    // Counted before the wait, so a test can see that a retry has gone out while its answer is
    // still pending.
    ++data->loads;
    // Latency is read when the load starts, so it must be set before the action that triggers the
    // load. At zero there is no wait at all and no clock advance is needed.
    if (data->latency > 0ms)
        co_await data->clock->delay(data->latency);
    // Checked after the delay, so the outcome depends on what failure holds when the answer is
    // due, not when the load began.
    if (data->failure)
        std::rethrow_exception(data->failure);
    QList<CatalogItem> items;
    // The answer follows the order of the ids, which is the order of marking. An id absent from
    // the map yields a default-constructed item instead of an error, so ids have to be put into
    // the map before they are marked.
    for (const QString &id : ids)
        items << data->items.value(id);
    co_return items;
}

// Flattens a row's cells to their texts, so that one comparison covers both the values and the
// order of the columns.
QStringList cellTexts(const QList<ComparisonCell *> &cells)
{
    QStringList texts;
    for (const ComparisonCell *cell : cells)
        texts << cell->text();
    return texts;
}

// Gives one flag per column, so a row in which only some of the cells are tinted fails the
// comparison.
QList<bool> cellTints(const QList<ComparisonCell *> &cells)
{
    QList<bool> tints;
    for (const ComparisonCell *cell : cells)
        tints << cell->isTinted();
    return tints;
}

} // namespace

// Each test gets its own container, router and data from init(), while this object and its image
// directory live through the whole run. Helpers build on each other: compare() fills the
// catalogue, calls mark() and then open().
class TestComparisonScreen : public QObject
{
    Q_OBJECT

    QTemporaryDir m_images;
    // Shared with m_data and the container, so advancing it here releases a load that waits in
    // answerItems().
    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<Catalogue> m_data;
    // The screen and the router are built with references to this container, so it has to outlive
    // both of them.
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<AppRouter> m_router;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window as a child widget. It is valid only between open() and cleanup().
    ComparisonScreen *m_screen = nullptr;

    // Adds ids to the comparison list through its real notifier, in the order given. A refused
    // toggle fails the test, but QVERIFY then returns from this helper only.
    void mark(const QStringList &ids)
    {
        for (const QString &id : ids) {
            // An item that compare() has already stored with its own patch must not be replaced by
            // a plain one.
            if (!m_data->items.contains(id))
                m_data->items.insert(id, item(id));
            QVERIFY(m_container->read(comparisonProvider.notifier())->toggleItem(id));
        }
    }
    QStringList marked() const { return m_container->read(comparisonProvider); }

    // Data, failure and marks are normally set up before this call, because building the screen
    // starts the first load. With no latency that load has finished by the time settle() returns.
    ComparisonScreen *open(int width = 1000)
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(width, 900);
        auto *layout = new QVBoxLayout(m_window.get());
        // Without margins the screen's left edge lies at x = 0 of the window, which the sideways
        // scrolling test relies on when it compares window coordinates with labelWidth.
        layout->setContentsMargins(0, 0, 0, 0);
        m_screen = new ComparisonScreen(*m_container, *m_router, m_window.get());
        layout->addWidget(m_screen);
        m_window->show();
        settle();
        return m_screen;
    }

    // Lets queued work run between an action and the checks that follow it. It does not move the
    // fake clock, so a load with latency is still pending afterwards.
    static void settle()
    {
        runQueuedWork(nullptr, 3);
    }

    // Shows the table of these items, marked in this order.
    ComparisonTable *compare(const QList<CatalogItem> &items, int width = 1000)
    {
        QStringList ids;
        for (const CatalogItem &it : items) {
            // Stored before mark() so that the patched item is the one loaded. The map is keyed by
            // id, so the items passed in need distinct ids.
            m_data->items.insert(it.id, it);
            ids << it.id;
        }
        mark(ids);
        open(width);
        // QVERIFY returns without a value and cannot be used in a function that returns a pointer,
        // so a wrong view ends the run here. It also spares callers a check of the returned table.
        if (m_screen->view() != ComparisonScreen::View::Table)
            qFatal("the table is not shown");
        return m_screen->table();
    }

private Q_SLOTS:
    // Runs before every test function and leaves the router on the comparison page with the
    // catalogue beneath it. The screen itself is not built here, so a test can still change the
    // data first.
    void init()
    {
        m_clock = std::make_shared<FakeClock>();
        m_data = std::make_shared<Catalogue>();
        m_data->clock = m_clock;
        // The override captures this local shared pointer by value, so the builder holds the
        // catalogue itself and does not reach it through the test object.
        auto data = m_data;
        m_container = std::make_unique<ProviderContainer>(
            std::vector<Override> {
                clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
                networkImageCacheDirProvider.overrideWithValue(m_images.path()),
                authProvider.overrideWith(
                    [] { return std::make_shared<FixedAuth>(signedInAs(u"MANAGER"_s)); }),
                comparisonItemsProvider.overrideWith([data](Ref &ref) {
                    // Watching the list makes the items depend on it: a mark or a removal starts a
                    // new load with the new ids. The ids are passed by value, so a load that is
                    // waiting keeps the list it started with.
                    return answerItems(data, ref.watch(comparisonProvider));
                }),
            },
            &noRetry);
        // This registry stays empty because open() constructs the screen directly. The route test
        // builds its own registry and router instead.
        m_router = std::make_unique<AppRouter>(*m_container, std::make_shared<ScreenRegistry>(), u"/catalog"_s);
        m_router->push(u"/catalog/compare"_s);
    }

    void cleanup()
    {
        // The order matters: the screen uses the router and the container, and the router uses the
        // container, so each goes before what it refers to.
        m_window.reset();
        m_screen = nullptr;
        m_router.reset();
        m_container.reset();
    }

    // Covers the path the other tests bypass, from the registered route through the registry to
    // the screen, and back through the header button.
    void routeOpensTheScreenAndBackPops()
    {
        auto registry = std::make_shared<ScreenRegistry>();
        registerAppScreens(*registry);
        AppRouter router(*m_container, registry, u"/catalog"_s);
        router.push(u"/catalog/compare"_s);
        QCOMPARE(router.current().name, u"catalog-compare"_s);
        const PageContext context { *m_container, router, router.current() };
        // The test owns the created page. Being declared after the router and the context, it is
        // destroyed before them.
        std::unique_ptr<QWidget> page(registry->createScreen(context));
        auto *screen = qobject_cast<ComparisonScreen *>(page.get());
        QVERIFY(screen);
        QCOMPARE(screen->header()->title(), u"Сравнение товаров"_s);
        QTest::mouseClick(screen->header()->backButton(), Qt::LeftButton);
        QCOMPARE(router.current().name, u"catalog"_s);
    }

    void fewerThanTwo_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("clearEnabled");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("none") << 0 << false << u"Нет позиций для очистки"_s;
        QTest::newRow("one") << 1 << true << u"Очистить список сравнения"_s;
    }

    void fewerThanTwo()
    {
        QFETCH(int, count);
        QFETCH(bool, clearEnabled);
        QFETCH(QString, tooltip);
        // mid(0, 0) gives an empty list and mid(0, 1) gives just "a", so the count column alone
        // decides how many items are marked.
        mark(QStringList { u"a"_s }.mid(0, count));
        open();
        QCOMPARE(m_screen->view(), ComparisonScreen::View::FewerThanTwo);
        QCOMPARE(m_screen->stateView()->title(), u"Выберите минимум 2 товара\nдля сравнения"_s);
        QCOMPARE(m_screen->stateView()->text(), u"Выбрано: %1 из 4"_s.arg(count));
        QCOMPARE(m_screen->clearButton()->text(), u"Очистить"_s);
        QCOMPARE(m_screen->clearButton()->isEnabled(), clearEnabled);
        QCOMPARE(m_screen->clearButton()->toolTip(), tooltip);

        // With one item marked the click must empty the list and disable the button. The checks
        // follow without settle(), so the screen has to react to the list change at once.
        if (clearEnabled) {
            QTest::mouseClick(m_screen->clearButton(), Qt::LeftButton);
            QCOMPARE(marked(), QStringList());
            QCOMPARE(m_screen->stateView()->text(), u"Выбрано: 0 из 4"_s);
            QVERIFY(!m_screen->clearButton()->isEnabled());
        }
    }

    // Clearing from the table must lead to the short view straight away, with the count back at 0,
    // without waiting for another load.
    void clearingTheTableEmptiesTheList()
    {
        compare({ item(u"a"_s), item(u"b"_s), item(u"c"_s) });
        QCOMPARE(m_screen->table()->items().size(), 3);
        QTest::mouseClick(m_screen->clearButton(), Qt::LeftButton);
        QCOMPARE(marked(), QStringList());
        QCOMPARE(m_screen->view(), ComparisonScreen::View::FewerThanTwo);
        QCOMPARE(m_screen->stateView()->text(), u"Выбрано: 0 из 4"_s);
    }

    // Each row: the two items' differences from a plain item, the row looked at, its values,
    // whether the values and whether the label are tinted.
    void rows_data()
    {
        QTest::addColumn<Json>("first");
        QTest::addColumn<Json>("second");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<bool>("tinted");
        QTest::addColumn<bool>("labelTinted");
        const Json plain = Json::object();
        QTest::newRow("same material")
            << Json { { "material", "Гранит" }, { "stoneName", "Габбро" } }
            << Json { { "material", "Гранит" }, { "stoneName", "Шанси Блэк" } } << u"Материал"_s
            << QStringList { u"Гранит"_s, u"Гранит"_s } << false << false;
        QTest::newRow("different stone")
            << Json { { "material", "Гранит" }, { "stoneName", "Габбро" } }
            << Json { { "material", "Гранит" }, { "stoneName", "Шанси Блэк" } } << u"Камень"_s
            << QStringList { u"Габбро"_s, u"Шанси Блэк"_s } << true << true;
        // A value that is present against one that is absent counts as a difference, and the
        // absent one shows as a dash.
        QTest::newRow("a missing colour differs") << Json { { "stoneColor", "Чёрный" } } << plain
            << u"Цвет"_s << QStringList { u"Чёрный"_s, u"—"_s } << true << true;
        // Price is a special case: its cells are tinted when they differ, yet its label is not,
        // unlike the rows above.
        QTest::newRow("different prices: the label stays plain")
            << Json { { "priceFrom", 1200.0 }, { "priceTo", 1800.0 } } << plain << u"Цена"_s
            << QStringList { u"от 1 200 – 1 800 BYN"_s, u"1 200 BYN"_s } << true << false;
        const Json onRequest { { "attributes", { { "priceStatus", "unknown" } } } };
        Json dearerOnRequest = onRequest;
        dearerOnRequest["basePrice"] = 5000.0;
        // The base prices are 1200 and 5000, but both cells read "Цена по запросу" and stay plain.
        // What is compared is the text on show, not the numbers behind it.
        QTest::newRow("other numbers, same price text") << onRequest << dearerOnRequest << u"Цена"_s
            << QStringList { u"Цена по запросу"_s, u"Цена по запросу"_s } << false << false;
        QTest::newRow("names are never tinted") << plain << plain << u"Название"_s
            << QStringList { u"Памятник a"_s, u"Памятник b"_s } << false << false;
        const Json tumbaOnly { { "dimensions", { { "tumbaH", 600 } } } };
        // One known dimension is enough to show the whole pattern, with a dash in place of each
        // unknown one. With none known, as in the next case, the cell is a single dash without the
        // unit.
        QTest::newRow("only tumbaH") << tumbaOnly << tumbaOnly << u"Размеры тумбы"_s
            << QStringList { u"— x 600 x — мм"_s, u"— x 600 x — мм"_s } << false << false;
        QTest::newRow("only tumbaH: no stela") << tumbaOnly << plain << u"Размеры стелы"_s
            << QStringList { u"—"_s, u"—"_s } << false << false;
        // Dimensions keep the form they had in the JSON: 1000 stays "1000", 600.0 stays "600.0"
        // and a string passes through unchanged. A null tsvetnikD and a missing tsvetnikH both
        // become a dash.
        QTest::newRow("dimensions as they came")
            << Json { { "dimensions", { { "tsvetnikW", 1000 }, { "tsvetnikH", 100.5 }, { "tsvetnikD", 600.0 } } } }
            << Json { { "dimensions", { { "tsvetnikW", "1000-1200" }, { "tsvetnikD", nullptr } } } }
            << u"Размеры цветника"_s
            << QStringList { u"1000 x 100.5 x 600.0 мм"_s, u"1000-1200 x — x — мм"_s } << true << true;
        // Weight has a format of its own: one decimal is kept even for 12.0, and the separator is
        // a comma, whereas dimensions use a point.
        QTest::newRow("whole weight keeps .0") << Json { { "weight", 12.0 } } << Json { { "weight", 12.5 } }
            << u"Вес"_s << QStringList { u"12,0 кг"_s, u"12,5 кг"_s } << true << true;
        QTest::newRow("days and years") << Json { { "productionDays", 21 }, { "warrantyYears", 25 } } << plain
            << u"Срок изготовления"_s << QStringList { u"21 дн."_s, u"—"_s } << true << true;
        QTest::newRow("warranty") << Json { { "warrantyYears", 1 } } << Json { { "warrantyYears", 1 } }
            << u"Гарантия"_s << QStringList { u"1 лет"_s, u"1 лет"_s } << false << false;
        // The availability attribute takes precedence over inStock, so two items that are both in
        // stock can still differ in this row.
        QTest::newRow("availability unknown whatever inStock says")
            << Json { { "inStock", true }, { "attributes", { { "availability", "unknown" } } } }
            << Json { { "inStock", true } } << u"Наличие"_s
            << QStringList { u"Наличие уточняется"_s, u"Да"_s } << true << true;
        // A missing inStock reads as "Нет", not as the dash that other absent values get.
        QTest::newRow("not in stock") << plain << plain << u"Наличие"_s
            << QStringList { u"Нет"_s, u"Нет"_s } << false << false;
        QTest::newRow("components") << Json { { "components", { "Стела", "Тумба" } } } << plain
            << u"Комплектация"_s << QStringList { u"Стела, Тумба"_s, u"—"_s } << true << true;
    }

    void rows()
    {
        QFETCH(Json, first);
        QFETCH(Json, second);
        QFETCH(QString, label);
        QFETCH(QStringList, values);
        QFETCH(bool, tinted);
        QFETCH(bool, labelTinted);
        ComparisonTable *table = compare({ item(u"a"_s, first), item(u"b"_s, second) });
        // A label that matches no row would give a null cell, so this stops the test before the
        // cell is used further down.
        QVERIFY(table->labelCell(label));
        QCOMPARE(cellTexts(table->valueCells(label)), values);
        // Both value cells carry the same tint; neither item is treated as the reference for the
        // other.
        QCOMPARE(cellTints(table->valueCells(label)), QList<bool>(2, tinted));
        QCOMPARE(table->labelCell(label)->isTinted(), labelTinted);
    }

    // Checks the row builder without a screen. Name and price are not among its rows, although the
    // table has cells for them under their own labels.
    void rowsInTheirOrder()
    {
        const QList<comparison::ComparisonRow> rows = comparison::buildRows({ item(u"a"_s) });
        QStringList labels;
        for (const comparison::ComparisonRow &row : rows)
            labels << row.label;
        QCOMPARE(labels,
            QStringList({ u"Материал"_s, u"Камень"_s, u"Цвет"_s, u"Размеры стелы"_s, u"Размеры тумбы"_s,
                u"Размеры цветника"_s, u"Вес"_s, u"Срок изготовления"_s, u"Гарантия"_s, u"Наличие"_s,
                u"Комплектация"_s }));
        // A difference needs at least two values, so an empty row and a single value do not
        // differ. Among three values one odd one is enough: "1", "1", "2" differ.
        QVERIFY(!(comparison::ComparisonRow { u"x"_s, {} }.differ()));
        QVERIFY(!(comparison::ComparisonRow { u"x"_s, { u"1"_s } }.differ()));
        QVERIFY((comparison::ComparisonRow { u"x"_s, { u"1"_s, u"1"_s, u"2"_s } }.differ()));
    }

    void removingOneOfTwoShowsTheShortView()
    {
        ComparisonTable *table = compare({ item(u"a"_s), item(u"b"_s) });
        QTest::mouseClick(table->removeButton(u"b"_s), Qt::LeftButton);
        // From this click on the old table may be on its way out, so the local pointer is not used
        // again.
        QCOMPARE(marked(), QStringList { u"a"_s });
        QCOMPARE(m_screen->view(), ComparisonScreen::View::FewerThanTwo);
        QCOMPARE(m_screen->stateView()->text(), u"Выбрано: 1 из 4"_s);
        QVERIFY(m_screen->isVisible());
        settle(); // the old table goes without harm
    }

    // Removing one of three leaves enough to compare, so the shorter list is loaded and the table
    // is fetched anew from the screen. The remaining items keep their order.
    void removingOneOfThreeLoadsTheRest()
    {
        ComparisonTable *table = compare({ item(u"a"_s), item(u"b"_s), item(u"c"_s) });
        QTest::mouseClick(table->removeButton(u"a"_s), Qt::LeftButton);
        settle();
        QCOMPARE(marked(), QStringList({ u"b"_s, u"c"_s }));
        QCOMPARE(m_screen->view(), ComparisonScreen::View::Table);
        QCOMPARE(cellTexts(m_screen->table()->valueCells(u"Название"_s)),
            QStringList({ u"Памятник b"_s, u"Памятник c"_s }));
    }

    void failureShowsUserTextAndRetry_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("shown");
        QTest::newRow("refusal") << std::make_exception_ptr(StateError(u"Позиция скрыта"_s))
                                 << u"Ошибка: Позиция скрыта"_s;
        QTest::newRow("raw failure")
            << std::make_exception_ptr(std::runtime_error("socket 42 reset by peer"))
            << QString(); // some Russian text, never the exception's
    }

    void failureShowsUserTextAndRetry()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, shown);
        // Set before open(), so the very first load fails and there is no earlier table to fall
        // back on.
        m_data->failure = failure;
        mark({ u"a"_s, u"b"_s });
        open();
        QCOMPARE(m_screen->view(), ComparisonScreen::View::Error);
        const QString title = m_screen->stateView()->title();
        QVERIFY(title.startsWith(u"Ошибка: "_s));
        QVERIFY(!title.contains(u"socket"_s));
        // For the raw failure the expected text is empty, and only the prefix and the absence of
        // the exception's own words are checked.
        if (!shown.isEmpty())
            QCOMPARE(title, shown);
        // A failed load must not cost the user the marked items, since the retry needs the same
        // list.
        QCOMPARE(marked(), QStringList({ u"a"_s, u"b"_s }));

        // The retry keeps the error on screen until its answer comes.
        m_data->failure = nullptr;
        m_data->latency = 500ms;
        QTest::mouseClick(m_screen->stateView()->retryButton(), Qt::LeftButton);
        settle();
        // One load came from opening the screen and one from the click. The count shows that the
        // retry is under way although the view has not changed yet.
        QCOMPARE(m_data->loads, 2);
        QCOMPARE(m_screen->view(), ComparisonScreen::View::Error);
        m_clock->advance(500ms);
        settle();
        QCOMPARE(m_screen->view(), ComparisonScreen::View::Table);
    }

    void refreshKeepsTheTableAndANewListLoads()
    {
        ComparisonTable *table = compare({ item(u"a"_s), item(u"b"_s) });
        // Set only after compare(), whose own load had to finish without a clock advance.
        m_data->latency = 500ms;
        m_data->items[u"b"_s].name = u"Памятник b, обновлён"_s;
        m_container->invalidate(comparisonItemsProvider);
        settle();
        QCOMPARE(m_screen->view(), ComparisonScreen::View::Table);
        // The same table object must stay up while the reload is pending, not merely another table
        // in its place.
        QCOMPARE(m_screen->table(), table);
        m_clock->advance(500ms);
        settle();
        QCOMPARE(cellTexts(m_screen->table()->valueCells(u"Название"_s)),
            QStringList({ u"Памятник a"_s, u"Памятник b, обновлён"_s }));

        // The new load takes 500 ms as well. Unlike a refresh of the same list, the old table is
        // not kept, because it would show two items for a list of three.
        mark({ u"c"_s }); // another list: progress until it has loaded
        settle();
        QCOMPARE(m_screen->view(), ComparisonScreen::View::Loading);
        QCOMPARE(m_screen->stateView()->state(), StateView::State::Loading);
        m_clock->advance(500ms);
        settle();
        QCOMPARE(m_screen->table()->items().size(), 3);
    }

    void failedReloadKeepsTheTable_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("reason");
        QTest::newRow("server error")
            << std::make_exception_ptr(BackendApiException(500, u"boom"_s))
            << u"Сервер временно не может выполнить запрос. Повторите попытку позже."_s;
        QTest::newRow("server unreachable")
            << std::make_exception_ptr(
                   NetworkException(NetworkException::Kind::Socket, u"refused"_s))
            << u"Нет связи с сервером. Проверьте подключение к интернету и повторите."_s;
    }

    // A reload that fails keeps the very table and says why above it; the banner's retry
    // reads the items again and goes once they come.
    void failedReloadKeepsTheTable()
    {
        QFETCH(std::exception_ptr, failure);
        QFETCH(QString, reason);
        ComparisonTable *table = compare({ item(u"a"_s), item(u"b"_s) });
        auto *failed = requireChild<ReloadFailureBanner>(m_screen, u"comparison-reload-failed"_s);
        // The banner exists from the start and is only hidden, so its pointer can be taken before
        // the failure.
        QVERIFY(!failed->isVisible());

        m_data->failure = failure;
        m_container->invalidate(comparisonItemsProvider);
        // Polls the event loop until the banner appears or the timeout fails the test, so no fixed
        // number of passes is assumed.
        QTRY_VERIFY(failed->isVisible());
        QCOMPARE(failed->text(), u"Не удалось загрузить сравнение: "_s + reason);
        QCOMPARE(failed->retryButton()->text(), u"Повторить"_s);
        QCOMPARE(m_screen->view(), ComparisonScreen::View::Table);
        QCOMPARE(m_screen->table(), table);
        QVERIFY(table->isVisible());

        // The failure has to be lifted before the click, or the retry would fail again. The
        // changed name then proves that fresh items were read and the banner was not merely
        // hidden.
        m_data->failure = nullptr;
        m_data->items[u"b"_s].name = u"Памятник b, обновлён"_s;
        QTest::mouseClick(failed->retryButton(), Qt::LeftButton);
        QTRY_VERIFY(!failed->isVisible());
        QCOMPARE(cellTexts(m_screen->table()->valueCells(u"Название"_s)),
            QStringList({ u"Памятник a"_s, u"Памятник b, обновлён"_s }));
    }

    void labelColumnStaysWhileItemsScrollSideways()
    {
        // Several components and a long name force wrapping, and three columns in a 480 px window
        // force sideways scrolling. Both conditions are confirmed below before anything is
        // concluded from them.
        CatalogItem longName = item(u"b"_s,
            Json { { "components", { "Стела", "Тумба", "Цветник", "Ваза гранитная", "Лампада" } } });
        longName.name = u"Памятник вертикальный «Классика» с цветником, вазой и лампадой из габбро-диабаза"_s;
        ComparisonTable *table = compare({ item(u"a"_s), longName, item(u"c"_s) }, 480);
        QWidget *window = m_window.get();
        QScrollBar *sideways = table->itemScroll()->horizontalScrollBar();
        QCOMPARE(table->itemScroll()->widget()->width(), 3 * ComparisonTable::columnWidth);
        QVERIFY(sideways->maximum() > 0);
        QCOMPARE(table->labelColumn()->width(), ComparisonTable::labelWidth);

        // Rows keep level on both sides, however tall a wrapped value makes them.
        for (const QString &label : { u"Название"_s, u"Цена"_s, u"Комплектация"_s, u"Наличие"_s }) {
            ComparisonCell *name = table->labelCell(label);
            const QList<ComparisonCell *> values = table->valueCells(label);
            // Labels and values sit under different parents, so their positions are compared in
            // window coordinates.
            for (ComparisonCell *value : values) {
                QCOMPARE(value->height(), name->height());
                QCOMPARE(value->mapTo(window, QPoint()).y(), name->mapTo(window, QPoint()).y());
            }
        }
        // Confirms that the long name really wrapped; otherwise the level rows above would prove
        // little.
        QVERIFY(table->labelCell(u"Название"_s)->height() > table->labelCell(u"Цена"_s)->height());

        const QPoint labelAt = table->labelCell(u"Вес"_s)->mapTo(window, QPoint());
        const QPoint valueAt = table->valueCells(u"Вес"_s).first()->mapTo(window, QPoint());
        // Scrolling to the end must move the values left by exactly the scrolled distance and
        // leave the labels where they were.
        sideways->setValue(sideways->maximum());
        settle();
        QCOMPARE(table->labelCell(u"Вес"_s)->mapTo(window, QPoint()), labelAt);
        QCOMPARE(table->valueCells(u"Вес"_s).first()->mapTo(window, QPoint()),
            valueAt - QPoint(sideways->maximum(), 0));
        // The last column is now in view, right of the labels.
        const QRect last(table->valueCells(u"Вес"_s).last()->mapTo(window, QPoint()),
            QSize(ComparisonTable::columnWidth, 1));
        QVERIFY(last.left() >= ComparisonTable::labelWidth);
        // QRect::right() is the last pixel inside the rectangle, so it must be strictly less than
        // the window's width.
        QVERIFY(last.right() < window->width());
    }
};

LAPIDOR_TEST_MAIN(TestComparisonScreen)
} // namespace tst_comparison_screen
#include "tst_comparison_screen.moc"
