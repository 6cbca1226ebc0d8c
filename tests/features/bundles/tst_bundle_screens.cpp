/*
 * Runs the bundle list, the bundle card and the bundle detail screen against a fake backend, and
 * checks price blocks, cards and line tables on their own. The helpers above the class build
 * server JSON for screen tests and model objects for widget tests. In a screen test, init() fills
 * the shared bundle list and registers the routes, start() opens a location, and loadedList() or
 * loadedDetail() waits for the page before anything is read from it. Debounce delays pass by
 * advancing the fixture's clock, while replies and rebuilds are awaited by polling.
 */
#include "core/offline/providers/database_providers.h"
#include "core/widgets/image_pager.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/popup_menu.h"
#include "core/widgets/reload_failure_banner.h"
#include "core/widgets/state_view.h"
#include "core/widgets/tile_grid.h"
#include "features/bundles/data/bundle_providers.h"
#include "features/bundles/presentation/bundle_card.h"
#include "features/bundles/presentation/bundle_detail_screen.h"
#include "features/bundles/presentation/bundle_list_screen.h"
#include "features/bundles/presentation/bundle_price_block.h"
#include "features/bundles/presentation/bundle_screen_providers.h"
#include "features/favorites/presentation/favorite_card.h"
#include "features/favorites/presentation/favorites_screen.h"
#include "features/home/presentation/home_tile.h"
#include "l10n/s.h"
#include "support/app_screen_fixture.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

#include <mutex>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace tst_bundle_screens {

namespace {

// A line as the server nests it: the catalogue item carries group, name and price.
Json serverLine(const QString &itemId, const QString &name, qint64 qty, double price)
{
    // The item id stands twice, on the line and inside the nested item. The group sits only in the
    // nested item, so a reader of this JSON has to take the line's type from there.
    return Json { { "catalogItemId", itemId.toStdString() }, { "qty", qty },
        { "catalogItem",
            { { "id", itemId.toStdString() }, { "group", "monuments" },
                { "name", name.toStdString() }, { "basePrice", price } } } };
}

// Builds an active bundle with a single line of 1 x 1000, whose item id is derived from the
// bundle's: "b1" gets "p-b1". No total is sent, so prices on the screens have to come from the
// line.
Json serverBundle(const QString &id, const QString &code, const QString &name,
    const std::function<void(Json &)> &tweak = {})
{
    Json json { { "id", id.toStdString() }, { "code", code.toStdString() },
        { "name", name.toStdString() }, { "active", true },
        { "items", Json::array({ serverLine(u"p-"_s + id, u"Стела"_s, 1, 1000) }) },
        { "createdAt", "2026-01-10T09:00:00.000Z" }, { "updatedAt", "2026-01-10T09:00:00.000Z" } };
    // The tweak runs last, so it can overwrite a default or add a field. The check is needed
    // because calling an empty std::function throws.
    if (tweak)
        tweak(json);
    return json;
}

// Four bundles, each with a part in some test: b2 has a discount and more tags than a card shows,
// b3 has two spaces in a row in its name for the untrimmed search, and b4 is inactive. They are
// not in name order, so a sorted list can be told from an unsorted one.
Json standardBundles()
{
    return Json::array({
        serverBundle(u"b1"_s, u"BND_001"_s, u"Стандарт"_s),
        serverBundle(u"b2"_s, u"BND_002"_s, u"Премиум"_s,
            [](Json &b) {
                b["discountPercent"] = 10;
                b["tags"] = Json::array({ "хит", "гранит", "vip", "скидка", "новинка" });
            }),
        serverBundle(u"b3"_s, u"BND_003"_s, u"Семейный  двойной"_s),
        serverBundle(u"b4"_s, u"BND_004"_s, u"Старый"_s, [](Json &b) { b["active"] = false; }),
    });
}

// A line for widgets built without a server. The type decides the icon in the line table, and an
// absent discount is kept apart from 0.0 so that both can be tried.
BundleLineItem line(qint64 quantity, double unitPrice, std::optional<double> discount,
    const QString &type = u"product"_s)
{
    return { .itemId = u"i"_s,
        .itemType = type,
        .itemName = u"Плита"_s,
        .quantity = quantity,
        .unitPrice = unitPrice,
        .discount = discount };
}

// The three amounts are stored as given, with no check that they agree. Tests use this to pass a
// total that differs from the lines, or a discount without a discounted price. The items stay
// empty unless the caller fills them.
CatalogBundle bundle(double total, std::optional<double> discount, std::optional<double> discounted)
{
    return { .id = u"b"_s,
        .code = u"BND"_s,
        .name = u"Комплект"_s,
        .totalPrice = total,
        .discountPercent = discount,
        .discountedPrice = discounted,
        .createdAt = DateTime::utc(2026, 1, 1),
        .updatedAt = DateTime::utc(2026, 1, 1) };
}

} // namespace

// QtTest runs init() before and cleanup() after each test function and each data row, so a row
// starts again from the standard bundles and fresh routes. Slots ending in _data supply the rows
// for the slot of the same name.
class TestBundleScreens : public QObject
{
    Q_OBJECT

    AppScreenFixture m_app;
    // Guards m_bundles. Both are shared pointers because the route handlers keep copies of them,
    // so the data lives as long as a handler that reads it.
    std::shared_ptr<std::mutex> m_lock = std::make_shared<std::mutex>();
    std::shared_ptr<Json> m_bundles = std::make_shared<Json>();

    // Replaces what the routes answer from the next request on. A screen already showing bundles
    // does not change until something makes it read again, such as invalidating
    // catalogBundlesProvider.
    void serve(Json bundles)
    {
        std::lock_guard guard(*m_lock);
        *m_bundles = std::move(bundles);
    }

    // The bundles as the server keeps them: the list answers the active ones in one page.
    void serveRoutes()
    {
        const auto lock = m_lock;
        const auto bundles = m_bundles;
        // Copies the whole list under the lock, so a handler can walk its copy after the lock is
        // released, even if serve() replaces the original meanwhile.
        const auto snapshot = [lock, bundles] {
            std::lock_guard guard(*lock);
            return *bundles;
        };
        // The query is ignored: a search gets the same active bundles as a plain read. Tests that
        // expect fewer cards after a search therefore exercise the filtering in the app.
        m_app.backend->on(u"GET"_s, u"/api/catalog/bundles"_s, [snapshot](const RecordedRequest &) {
            Json items = Json::array();
            for (const Json &b : snapshot())
                if (b["active"].get<bool>())
                    items.push_back(b);
            // Counted after the filter, so the total matches the items sent: 3 for the standard
            // bundles, not 4.
            const auto total = items.size();
            return FakeReply::json(
                Json { { "items", items }, { "total", total }, { "page", 1 }, { "pages", 1 } });
        });
        // The pattern captures one path segment as the id. Unlike the list, this route does not
        // look at the active flag, so b4 would be answered here.
        m_app.backend->on(u"GET"_s, QRegularExpression(u"/api/catalog/bundles/([^/]+)"_s),
            [snapshot](const RecordedRequest &request) {
                for (const Json &b : snapshot())
                    if (QString::fromStdString(b["id"].get<std::string>())
                        == request.captures.value(0))
                        return FakeReply::json(b);
                return FakeReply::json(Json { { "message", "not found" } }, 404);
            });
    }

    // Options are taken by value, so filling in the routes does not touch the caller's object.
    // Replies that must hold for the first read have to be registered before this call.
    void start(const QString &location, AppScreenFixture::Options options = {})
    {
        // Bare pages stand in for the create and edit screens, so a test can follow a link there
        // and check the location. A caller that passes its own routes replaces this default
        // completely.
        if (!options.routes)
            options.routes = AppScreenFixture::barePages({ u"bundles-create"_s, u"bundle-edit"_s });
        m_app.start(location, options);
    }

    QWidget *window() const { return m_app.view->window(); }
    BundleListScreen *list() const { return m_app.view->findChild<BundleListScreen *>(); }
    BundleDetailScreen *detail() const { return m_app.view->findChild<BundleDetailScreen *>(); }
    // Counts the list requests since the backend began recording. Tests take the number before an
    // action and compare the difference, so the reads made while opening the page do not matter.
    int listReads() const
    {
        return int(m_app.requests(u"GET"_s, u"/api/catalog/bundles"_s).size());
    }

    // Waits until the list shows cards or an empty-state title, and returns null if neither comes
    // in time. The screen is looked up again on each poll because it may not exist yet or may be
    // replaced. An error page meets neither condition, so failureAndRetry() waits on the state
    // view instead.
    BundleListScreen *loadedList() const
    {
        BundleListScreen *screen = nullptr;
        const bool shown = waitUntil([&] {
            screen = list();
            return screen && (!screen->cards().isEmpty() || !screen->emptyTitle().isEmpty());
        });
        return shown ? screen : nullptr;
    }

    // Needs both the body and a visible menu button, since the menu stays hidden when loading
    // fails. isVisibleTo() asks whether the button is hidden within the screen, whatever the state
    // of the widgets around the screen. Returns null on timeout.
    BundleDetailScreen *loadedDetail() const
    {
        BundleDetailScreen *screen = nullptr;
        const bool shown = waitUntil([&] {
            screen = detail();
            return screen && screen->body() && screen->menuButton()->isVisibleTo(screen);
        });
        return shown ? screen : nullptr;
    }

    // Names in the order of cards(), so comparing the result checks sorting as well as content. A
    // list screen must exist, because list() is used without a null check.
    QStringList shownNames() const
    {
        QStringList names;
        for (const BundleCard *card : list()->cards())
            names << card->nameText();
        return names;
    }

    // The search applied in the shared filters, not the text in the field. The two differ while a
    // typed text is waiting for its delay, and nullopt means no search.
    std::optional<QString> search() const
    {
        return m_app.container->read(bundleFiltersProvider).search;
    }

    // Searched from the window rather than the detail screen. It is null when there is no such
    // dialog, so callers wait for it after asking to delete.
    InWindowDialog *deleteDialog() const
    {
        return window()->findChild<InWindowDialog *>(u"bundle-delete-dialog"_s);
    }

private Q_SLOTS:
    // The routes are in place before a test starts. A test that registers the same route again
    // relies on its own reply taking over.
    void init()
    {
        m_app.init();
        serve(standardBundles());
        serveRoutes();
    }

    // Tests such as priceBlock(), card() and lineTable() build widgets directly and never call
    // start(), so stop() depends on there being a container.
    void cleanup()
    {
        if (m_app.container)
            m_app.stop();
    }

    // ---- List ----

    // The active bundles by name; the inactive one is never listed.
    void listsActiveBundlesByName()
    {
        start(u"/bundles"_s);
        QVERIFY(loadedList());
        // The backend sends b1, b2, b3, which is Стандарт, Премиум, Семейный. The expected order
        // is different, so it can only come from sorting by name in the app.
        QCOMPARE(
            shownNames(), (QStringList { u"Премиум"_s, u"Семейный  двойной"_s, u"Стандарт"_s }));
    }

    // The home page's tile leads here.
    void homeTileOpensList()
    {
        start(u"/home"_s);
        HomeTile *tile = nullptr;
        // The tile is found by its object name, which is the route it opens. Waiting for
        // visibility matters because the mouse click below needs a widget that is on screen.
        QVERIFY(waitUntil([&] {
            tile = m_app.view->findChild<HomeTile *>(u"/bundles"_s);
            return tile && tile->isVisible();
        }));
        QTest::mouseClick(tile, Qt::LeftButton);
        QVERIFY(loadedList());
        QCOMPARE(shownNames().size(), 3);
    }

    // Three quick keys change the search once, 400 ms after the last, and read the list once;
    // the text is not trimmed, so spaces are a search of their own.
    void searchWaitsForQuiet()
    {
        start(u"/bundles"_s);
        BundleListScreen *screen = loadedList();
        QVERIFY(screen);
        const int reads = listReads();
        QLineEdit *field = screen->searchField();
        field->setFocus();
        // Each pause is shorter than the 400 ms delay. The keys fall at 0, 300 and 600 ms, so a
        // delay that did not restart would fire at 400 ms and the check after the loop would find
        // a search.
        for (const QString &key : { u"0"_s, u"0"_s, u"3"_s }) {
            QTest::keyClicks(field, key);
            m_app.clock->advance(300ms);
        }
        QCOMPARE(search(), std::nullopt);
        // The loop ended 300 ms after the last key. Adding 99 gives 399 ms, still quiet, and one
        // more reaches 400 ms, which pins the delay from both sides.
        m_app.clock->advance(99ms);
        QCOMPARE(search(), std::nullopt);
        m_app.clock->advance(1ms);
        QCOMPARE(search(), std::optional(u"003"_s));
        QVERIFY(waitUntil([&] { return shownNames() == QStringList { u"Семейный  двойной"_s }; }));
        // One read more than before, although three keys were typed.
        QCOMPARE(listReads(), reads + 1);

        // Two spaces would become an empty search if trimmed. Kept as typed, they match only the
        // bundle with a double space in its name.
        field->clear();
        QTest::keyClicks(field, u"  "_s);
        m_app.clock->advance(400ms);
        QCOMPARE(search(), std::optional(u"  "_s));
        QVERIFY(waitUntil([&] { return shownNames() == QStringList { u"Семейный  двойной"_s }; }));

        // Clearing applies at once and drops the pending search.
        QTest::keyClicks(field, u"x"_s);
        // The "x" is still waiting here, as the clock has not moved since it was typed. The clear
        // action must already show for the text in the field, before any search is applied.
        QVERIFY(screen->clearAction()->isVisible());
        screen->clearAction()->trigger();
        QCOMPARE(search(), std::nullopt);
        QVERIFY(!screen->clearAction()->isVisible());
        QVERIFY(waitUntil([&] { return shownNames().size() == 3; }));
        // Goes well past the 400 ms. A pending "x" that survived the clearing would be applied
        // here and make the next check fail.
        m_app.clock->advance(1s);
        QCOMPARE(search(), std::nullopt);
    }

    // Leaving the list with a search and coming back shows the same text and list.
    void searchSurvivesLeaving()
    {
        start(u"/bundles"_s);
        QVERIFY(loadedList());
        QTest::keyClicks(list()->searchField(), u"002"_s);
        m_app.clock->advance(400ms);
        QVERIFY(waitUntil([&] { return shownNames() == QStringList { u"Премиум"_s }; }));
        m_app.router->go(u"/favorites"_s);
        // The old list must be gone before going back. Otherwise its own field would still hold
        // the text, and the test would not show that a newly built list restores it from the
        // filters.
        QVERIFY(waitUntil([&] { return list() == nullptr; }));
        m_app.router->go(u"/bundles"_s);
        QVERIFY(loadedList());
        QCOMPARE(list()->searchField()->text(), u"002"_s);
        QCOMPARE(shownNames(), QStringList { u"Премиум"_s });
    }

    // The rows sit on both sides of each limit: up to 600 gives one column, 601 to 900 two, and
    // 901 three.
    void columnsByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("480") << 480 << 1;
        QTest::newRow("600") << 600 << 1;
        QTest::newRow("601") << 601 << 2;
        QTest::newRow("900") << 900 << 2;
        QTest::newRow("901") << 901 << 3;
    }
    void columnsByWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        start(u"/bundles"_s);
        QVERIFY(loadedList());
        // The window around the list (rail or bottom bar) differs by width: aim at the list.
        QScrollArea *area = list()->scrollArea();
        // Resizes the view by what the list still lacks. If the view is 1000 wide, the list 920
        // and the target 600, the view becomes 680. That may change what stands around the list
        // and so its width, hence up to three passes.
        for (int attempt = 0; attempt < 3 && area->width() != width; ++attempt) {
            m_app.view->resize(m_app.view->width() + width - area->width(), 800);
            QApplication::processEvents();
        }
        QCOMPARE(area->width(), width);
        QCOMPARE(list()->grid()->columns(), columns);
        // There are three cards, so the test works in both directions: with two columns, cards 0
        // and 1 must share the first row and card 2 must not.
        const QList<BundleCard *> cards = list()->cards();
        // The cards of the first row stand side by side, 1.6 times as wide as high.
        for (int i = 0; i < cards.size(); ++i)
            QCOMPARE(cards[i]->y() == cards[0]->y(), i < columns);
        // Sizes are whole pixels, so the ratio is rarely exact. A card of 320 x 201 gives 1.592,
        // which is within the tolerance.
        QVERIFY(qAbs(cards[0]->width() / double(cards[0]->height()) - 1.6) < 0.02);
    }

    // With a search: "nothing found" and a reset that shows everything at once. Without:
    // "no bundles yet" and a way to the first one. In the language of the screen.
    void emptyStates_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("nothingFound");
        QTest::addColumn<QString>("noBundles");
        QTest::newRow("ru") << QLocale(QLocale::Russian) << u"Ничего не найдено"_s
                            << u"Пока нет комплектов"_s;
        QTest::newRow("en") << QLocale(QLocale::English) << u"Nothing found"_s
                            << u"No bundles yet"_s;
        QTest::newRow("nl") << QLocale(QLocale::Dutch) << u"Niets gevonden"_s
                            << u"Nog geen pakketten"_s;
    }
    void emptyStates()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, nothingFound);
        QFETCH(QString, noBundles);
        start(u"/bundles"_s, { .locale = locale });
        BundleListScreen *screen = loadedList();
        QVERIFY(screen);
        QTest::keyClicks(screen->searchField(), u"zzz"_s);
        m_app.clock->advance(400ms);
        QVERIFY(waitUntil([&] { return screen->emptyTitle() == nothingFound; }));
        QVERIFY(screen->resetButton()->isVisible());
        QVERIFY(!screen->createFirstButton()->isVisible());
        screen->resetButton()->click();
        // The clock is not advanced after the click, so this passes only if the reset skips the
        // search delay.
        QCOMPARE(search(), std::nullopt);
        QVERIFY(waitUntil([&] { return shownNames().size() == 3; }));

        // Emptying the server's list changes nothing on screen by itself. Invalidating the
        // provider causes the read that brings the other empty state.
        serve(Json::array());
        m_app.container->invalidate(catalogBundlesProvider);
        QVERIFY(waitUntil([&] { return screen->emptyTitle() == noBundles; }));
        QVERIFY(!screen->resetButton()->isVisible());
        screen->createFirstButton()->click();
        QCOMPARE(m_app.router->location(), u"/bundles/create"_s);
    }

    // A failing server without a cached copy: the error text and a retry that reads again.
    void failureAndRetry()
    {
        // Registered before start(), so the very first read fails and there are no earlier cards
        // to fall back on.
        m_app.backend->on(u"GET"_s, u"/api/catalog/bundles"_s,
            FakeReply::json(Json { { "message", "boom" } }, 403));
        start(u"/bundles"_s);
        QVERIFY(waitUntil(
            [&] { return list() && list()->stateView()->state() == StateView::State::Error; }));
        const QString title = list()->stateView()->title();
        QVERIFY2(title.startsWith(u"Ошибка загрузки: "_s), qPrintable(title));
        // The class name of the exception must not leak into the text the user reads.
        QVERIFY(!title.contains(u"BackendApiException"_s));
        const int reads = listReads();
        list()->stateView()->retryButton()->click();
        QVERIFY(waitUntil([&] { return listReads() == reads + 1; }));
    }

    void failedReloadKeepsTheCards_data()
    {
        QTest::addColumn<bool>("offline"); // the server cannot be reached, or answers 500
        QTest::newRow("server error") << false;
        QTest::newRow("server unreachable") << true;
    }

    // A reload the server fails is answered from this device's copy: the cards stay on
    // screen, with no failure page and nothing above them.
    void failedReloadKeepsTheCards()
    {
        QFETCH(bool, offline);
        start(u"/bundles"_s);
        BundleListScreen *screen = loadedList();
        QVERIFY(screen);
        const QStringList names = shownNames();
        QCOMPARE(names.size(), 3);
        auto *failed = requireChild<ReloadFailureBanner>(screen, u"bundle-list-reload-failed"_s);

        // The failure is set up only after a successful load, since that load is what leaves a
        // copy on the device to answer from.
        if (offline)
            m_app.backend->stopListening();
        else
            m_app.backend->on(u"GET"_s, u"/api/catalog/bundles"_s,
                FakeReply::json(Json { { "message", "сбой" } }, 500));
        m_app.container->invalidate(catalogBundlesProvider);
        // Old cards also stay while a reload is running, so the checks below would pass too early.
        // They count only once loading has ended and scrolling is unlocked.
        QTRY_VERIFY(!m_app.container->read(catalogBundlesProvider).isLoading());
        QTRY_VERIFY(!screen->scrollLocked());
        QCOMPARE(shownNames(), names);
        QVERIFY(screen->cards().first()->isVisible());
        QVERIFY(!screen->stateView()->isVisible());
        QVERIFY(!failed->isVisible());
    }

    // A reload keeps the old cards on screen, still, until the answer is in.
    void reloadKeepsCardsStill()
    {
        start(u"/bundles"_s);
        BundleListScreen *screen = loadedList();
        QVERIFY(screen);
        // The gate holds the reply back until it is opened, which makes the state during a reload
        // observable. The reply has one bundle instead of three, so old and new content cannot be
        // confused.
        auto gate = std::make_shared<FakeGate>();
        m_app.backend->on(u"GET"_s, u"/api/catalog/bundles"_s,
            FakeReply::json(Json { { "items", Json::array({ standardBundles()[0] }) },
                                { "total", 1 }, { "page", 1 }, { "pages", 1 } })
                .heldBy(gate));
        screen->findChild<QToolButton *>(u"bundle-list-refresh"_s)->click();
        // One waiting request proves that the reload has reached the backend. Only then do the
        // three cards and the locked scrolling say something about a reload in progress.
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        QCOMPARE(shownNames().size(), 3);
        QVERIFY(screen->scrollLocked());
        gate->open();
        QVERIFY(waitUntil([&] { return shownNames() == QStringList { u"Стандарт"_s }; }));
        QVERIFY(!screen->scrollLocked());
    }

    // Scrolled to its end at the usual window sizes, the list shows its last card's price
    // clear of the add button, which floats its margin inside the page's corner.
    void lastPriceClearOfTheAddButton_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::newRow("1280x720") << QSize(1280, 720);
        QTest::newRow("1600x1000") << QSize(1600, 1000);
        QTest::newRow("narrow") << QSize(700, 720);
    }
    void lastPriceClearOfTheAddButton()
    {
        QFETCH(QSize, window);
        // Ten bundles make the content higher than the viewport at the tested sizes. The wait for
        // a scroll range above 0 confirms it before scrolling to the end.
        Json many = Json::array();
        for (int i = 1; i <= 10; ++i)
            many.push_back(serverBundle(u"b%1"_s.arg(i), u"BND_%1"_s.arg(i), u"Комплект %1"_s.arg(i)));
        serve(many);
        start(u"/bundles"_s);
        m_app.view->resize(window);
        BundleListScreen *screen = loadedList();
        QVERIFY(screen);
        QTRY_COMPARE(screen->cards().size(), 10);
        QScrollArea *area = screen->scrollArea();
        QScrollBar *bar = area->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        auto *add = requireChild<QPushButton>(screen, "bundle-list-add");
        // Button, viewport and prices have different parents, so their rectangles are mapped to
        // the screen's coordinates before they are compared.
        const QRect button(add->mapTo(screen, QPoint()), add->size());
        const QRect view(area->viewport()->mapTo(screen, QPoint()), area->viewport()->size());
        // QRect::bottom() is one less than top plus height, but on both sides, so the difference
        // is the true gap. A view ending at 719 needs a button ending at 703.
        QCOMPARE(view.bottom() - button.bottom(), 16);
        QVERIFY(add->height() >= 56);
        for (BundleCard *card : screen->cards()) {
            const QRect price(card->price()->mapTo(screen, QPoint()), card->price()->size());
            if (card == screen->cards().last())
                QVERIFY2(view.contains(price), qPrintable(card->nameText()));
            // Cards scrolled out of view keep their coordinates and could overlap the button on
            // paper. Only a price whose centre lies in the viewport must stay clear of it.
            QVERIFY2(!price.intersects(button) || !view.contains(price.center()),
                qPrintable(card->nameText()));
        }
        const QRect last(screen->cards().last()->mapTo(screen, QPoint()), screen->cards().last()->size());
        QVERIFY(!last.intersects(button));
    }

    // ---- Card and price ----

    // The price shows the discount only above 0; without a discounted price the total is
    // the price. Whole roubles, halves away from zero, no grouping.
    void priceBlock_data()
    {
        // An invalid QVariant stands for an absent value.
        QTest::addColumn<double>("total");
        QTest::addColumn<QVariant>("discount");
        QTest::addColumn<QVariant>("discounted");
        QTest::addColumn<QString>("struck");
        QTest::addColumn<QString>("badge");
        // In the expected texts the thousands are separated by U+00A0, a no-break space. An
        // ordinary space would fail the comparison although it looks the same.
        QTest::addColumn<QString>("price");
        QTest::newRow("no discount")
            << 1500.4 << QVariant() << QVariant() << QString() << QString() << u"1\u00A0500 BYN"_s;
        // With a discount of 0 the discounted price of 2000 is ignored and the total is shown:
        // 2998.5 rounds up to 2999, with nothing struck out and no badge.
        QTest::newRow("zero discount") << 2998.5 << QVariant(0.0) << QVariant(2000.0) << QString()
                                       << QString() << u"2\u00A0999 BYN"_s;
        // The badge and the struck total still appear. The price repeats the total of 12000, as
        // the block does not work out 10% itself.
        QTest::newRow("discount, no discounted price")
            << 12000.0 << QVariant(10.0) << QVariant() << u"12\u00A0000 BYN"_s << u"-10%"_s
            << u"12\u00A0000 BYN"_s;
        // 7.5 is a half and rounds away from zero to 8 in the badge. The price is the discounted
        // value as passed in, 11100.
        QTest::newRow("discount") << 12000.0 << QVariant(7.5) << QVariant(11100.0) << u"12\u00A0000 BYN"_s
                                  << u"-8%"_s << u"11\u00A0100 BYN"_s;
    }
    void priceBlock()
    {
        QFETCH(double, total);
        QFETCH(QVariant, discount);
        QFETCH(QVariant, discounted);
        QFETCH(QString, struck);
        QFETCH(QString, badge);
        QFETCH(QString, price);
        const auto optional = [](const QVariant &value) {
            return value.isValid() ? std::optional(value.toDouble()) : std::nullopt;
        };
        const CatalogBundle shown = bundle(total, optional(discount), optional(discounted));
        // Both sizes must give the same three texts, so the size may change the look but not the
        // wording or rounding.
        for (const BundlePriceBlock::Size size :
            { BundlePriceBlock::Size::Card, BundlePriceBlock::Size::Screen }) {
            BundlePriceBlock block(shown, size);
            QCOMPARE(block.struckText(), struck);
            QCOMPARE(block.badgeText(), badge);
            QCOMPARE(block.priceText(), price);
        }
    }

    // A card: code, number of lines, the first three tags, the inactive mark, in two languages.
    void card()
    {
        CatalogBundle b = bundle(100, std::nullopt, std::nullopt);
        b.items = { line(1, 50, std::nullopt), line(1, 50, std::nullopt) };
        b.tags = { u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s };
        b.active = false;
        BundleCard ru(b, S::of(QLocale(QLocale::Russian)));
        QCOMPARE(ru.codeText(), u"Код: BND"_s);
        QCOMPARE(ru.countText(), u"2 позиций"_s);
        QCOMPARE(ru.tagTexts(), (QStringList { u"a"_s, u"b"_s, u"c"_s }));
        QVERIFY(ru.showsInactiveMark());
        // A bundle without lines or tags: the count is written as 0 rather than left out, and the
        // tag list is empty.
        BundleCard en(bundle(100, std::nullopt, std::nullopt), S::of(QLocale(QLocale::English)));
        QCOMPARE(en.codeText(), u"Code: BND"_s);
        QCOMPARE(en.countText(), u"0 items"_s);
        QVERIFY(en.tagTexts().isEmpty());
        QVERIFY(!en.showsInactiveMark());
    }

    // ---- Card screen ----

    // Lines: "-" for no or a zero discount, totals in whole roubles; the closing row shows the
    // stored total even where it differs from the rows. Server lines carry the item's group:
    // only the services' group is a service.
    void lineTable()
    {
        // The rows add up to 2998.5 + 2700 + 40 + 5 = 5743.5. The stored 9999 is far from that, so
        // a closing row that summed the lines would be noticed.
        CatalogBundle b = bundle(9999, std::nullopt, std::nullopt);
        b.items = { line(3, 999.5, std::nullopt), line(2, 1500, 10.0, u"service"_s),
            line(1, 40, 0.0, u"monuments"_s), line(1, 5, std::nullopt, u"services"_s) };
        BundleLineTable table(b);
        // Four lines and the closing row.
        QCOMPARE(table.rowCount(), 5);
        const auto row = [&](int r) {
            QStringList cells;
            for (int c = 0; c < BundleLineTable::ColumnCount; ++c)
                cells << table.cellText(r, c);
            return cells.join(u" | "_s);
        };
        // The price 999.5 is shown as 1000, but the total is taken from the unrounded value: 3 x
        // 999.5 = 2998.5, shown as 2999. Multiplying the rounded price would give 3000.
        QCOMPARE(row(0), u"inventory_2 | Плита | 3 | 1\u00A0000 BYN | - | 2\u00A0999 BYN"_s);
        // 2 x 1500 less 10% is 2700. Both "service" here and "services" in row 3 get the "build"
        // icon, while "product" and "monuments" get "inventory_2".
        QCOMPARE(row(1), u"build | Плита | 2 | 1\u00A0500 BYN | 10% | 2\u00A0700 BYN"_s);
        QCOMPARE(row(2), u"inventory_2 | Плита | 1 | 40 BYN | - | 40 BYN"_s);
        QCOMPARE(row(3), u"build | Плита | 1 | 5 BYN | - | 5 BYN"_s);
        QCOMPARE(row(4), u" | ИТОГО |  |  |  | 9\u00A0999 BYN"_s);
    }

    // All five tags, three pictures to page through; a bundle without pictures, lines or
    // description shows the placeholders and no description.
    void detailSections()
    {
        serve(Json::array({
            serverBundle(u"b2"_s, u"BND_002"_s, u"Премиум"_s,
                [](Json &b) {
                    b["discountPercent"] = 10;
                    b["description"] = "Гранит и установка";
                    b["images"] = Json::array(
                        { "https://img/1.jpg", "https://img/2.jpg", "https://img/3.jpg" });
                    b["tags"] = Json::array({ "хит", "гранит", "vip", "скидка", "новинка" });
                }),
            serverBundle(u"b5"_s, u"BND_005"_s, u"Пустой"_s,
                [](Json &b) {
                    b["items"] = Json::array();
                    // An empty description is treated like a missing one, so the description
                    // widget must not be created at all.
                    b["description"] = "";
                }),
        }));
        start(u"/bundles/b2"_s);
        BundleDetailScreen *screen = loadedDetail();
        QVERIFY(screen);
        QVERIFY(screen->gallery());
        QCOMPARE(screen->gallery()->count(), 3);
        QCOMPARE(screen->tagTexts(),
            (QStringList { u"хит"_s, u"гранит"_s, u"vip"_s, u"скидка"_s, u"новинка"_s }));
        QCOMPARE(screen->priceBlock()->badgeText(), u"-10%"_s);
        // The JSON holds neither a total nor a discounted price. The line gives 1 x 1000, and 10%
        // off leaves 900.
        QCOMPARE(screen->priceBlock()->priceText(), u"900 BYN"_s);
        QVERIFY(screen->body()->findChild<QWidget *>(u"bundle-detail-description"_s));
        QCOMPARE(requireChild<QLabel>(screen->body(), u"bundle-lines-heading"_s)->text(),
            u"Состав комплекта (1 позиций)"_s);

        m_app.router->go(u"/bundles/b5"_s);
        // For a moment the old card may still be found, and it would satisfy loadedDetail().
        // Waiting for the new id first makes sure the checks below look at b5; the earlier screen
        // pointer must not be used after this.
        QVERIFY(waitUntil([&] { return detail() && detail()->bundleId() == u"b5"_s; }));
        screen = loadedDetail();
        QVERIFY(screen);
        QVERIFY(!screen->gallery());
        QVERIFY(screen->body()->findChild<QWidget *>(u"bundle-no-images"_s));
        QVERIFY(screen->body()->findChild<QWidget *>(u"bundle-no-lines"_s));
        QVERIFY(!screen->lineTable());
        QVERIFY(!screen->body()->findChild<QWidget *>(u"bundle-detail-description"_s));
        QVERIFY(screen->tagTexts().isEmpty());
    }

    // A bundle the server does not know: the error and a retry, no menu.
    void detailFailure()
    {
        start(u"/bundles/nope"_s);
        // The detail route finds no bundle with this id and answers 404. loadedDetail() cannot be
        // used here because it waits for the menu button, which has to stay hidden.
        QVERIFY(waitUntil(
            [&] { return detail() && detail()->stateView()->state() == StateView::State::Error; }));
        QVERIFY(detail()->stateView()->title().startsWith(u"Ошибка загрузки: "_s));
        QVERIFY(!detail()->menuButton()->isVisibleTo(detail()));
    }

    // Offline: two presses queue one DELETE and drop the cached copy; no request; back on the
    // list, which reads again, with the notice.
    void deleteOffline()
    {
        const CatalogBundle cached = [] {
            CatalogBundle b = bundle(500, std::nullopt, std::nullopt);
            b.id = u"b9"_s;
            b.name = u"Офлайн"_s;
            return b;
        }();
        // The bundle is put into the local store while the app is being prepared, so an offline
        // list has something to show from its first read.
        start(u"/bundles"_s,
            { .online = false, .prepare = [cached](ProviderContainer &container) {
                 const auto local = container.read(bundleLocalDatasourceProvider);
                 runTask(local->cacheBundle(local->wipeGuard(), cached.id, cached.toJson()));
             } });
        QVERIFY(loadedList());
        QCOMPARE(shownNames(), QStringList { u"Офлайн"_s });
        list()->cards().first()->activated();
        BundleDetailScreen *screen = loadedDetail();
        QVERIFY(screen);
        screen->menuButton()->click();
        auto *menu = window()->findChild<PopupMenu *>(u"bundle-detail-actions"_s);
        QVERIFY(menu);
        QCOMPARE(menu->texts(), (QStringList { u"Редактировать"_s, u"Удалить"_s }));
        // Emits the menu's signal with the entry's key, "delete", which does not depend on the
        // language, unlike the texts checked above.
        QMetaObject::invokeMethod(menu, [menu] { Q_EMIT menu->chosen(u"delete"_s); });
        QVERIFY(waitUntil([&] { return deleteDialog(); }));
        QCOMPARE(deleteDialog()->title(), u"Удалить комплект?"_s);
        auto *confirm = requireChild<QPushButton>(deleteDialog(), u"bundle-delete-confirm"_s);
        // Pressed twice without running the event loop in between. The second press must not queue
        // another row, which the comparison of the whole queue below would reveal.
        confirm->click();
        confirm->click();
        QVERIFY(waitUntil([&] { return latestSnackText(window()) == u"Комплект удален"_s; }));
        QVERIFY(waitUntil([&] { return detail() == nullptr && list(); }));
        // The cached bundle was the only one, so the empty title shows that the list has read
        // again after the copy was dropped.
        QVERIFY(waitUntil([&] { return list()->emptyTitle() == u"Пока нет комплектов"_s; }));

        const auto database = m_app.container->read(appDatabaseProvider);
        QStringList queued;
        // Flattens each row to operation, type, id and payload, with "-" for an absent payload.
        // Comparing the full list checks the number of queued rows as well as their content.
        for (const OfflineQueueData &row : runTask(database->getPendingOperations()))
            queued << row.operation + u' ' + row.entityType + u' '
                    + row.entityId.value_or(QString()) + u' ' + row.payload.value_or(u"-"_s);
        QCOMPARE(queued, QStringList { u"DELETE catalog_bundle b9 -"_s });
        const auto local = m_app.container->read(bundleLocalDatasourceProvider);
        QCOMPARE(runTask(local->getCachedBundle(u"b9"_s)), std::nullopt);
        QVERIFY(m_app.backend->requests(u"DELETE"_s, u"/api/catalog/bundles/b9"_s).isEmpty());
    }

    // Online: a refusal keeps the card open with "Ошибка: " and a readable text; success
    // leaves it for the list.
    void deleteOnline_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("notice");
        QTest::newRow("deleted") << 200 << u"Комплект удален"_s;
        // Only the start of the notice is fixed, which is why the test compares with startsWith().
        // The text after it may vary, but must not contain the server's "boom".
        QTest::newRow("failed") << 500 << u"Ошибка: "_s;
    }
    void deleteOnline()
    {
        QFETCH(int, status);
        QFETCH(QString, notice);
        m_app.backend->on(u"DELETE"_s, u"/api/catalog/bundles/b1"_s,
            FakeReply::json(
                status == 200 ? Json::object() : Json { { "message", "boom" } }, status));
        start(u"/bundles"_s);
        QVERIFY(loadedList());
        // The card is pushed over an open list, so there is a list to return to when the deletion
        // succeeds.
        m_app.router->push(u"/bundles/b1"_s);
        BundleDetailScreen *screen = loadedDetail();
        QVERIFY(screen);
        screen->showDeleteDialog();
        QVERIFY(waitUntil([&] { return deleteDialog(); }));
        requireChild<QPushButton>(deleteDialog(), u"bundle-delete-confirm"_s)->click();
        QVERIFY(waitUntil([&] { return latestSnackText(window()).startsWith(notice); }));
        QVERIFY(!latestSnackText(window()).contains(u"boom"_s));
        QCOMPARE(m_app.backend->requests(u"DELETE"_s, u"/api/catalog/bundles/b1"_s).size(), 1);
        // One check for both rows: with 200 the card must go away, with 500 it must still be
        // there.
        QVERIFY(waitUntil([&] { return (detail() == nullptr) == (status == 200); }));
        // The dialog may already be destroyed or merely hidden; either counts as closed.
        QVERIFY(!deleteDialog() || !deleteDialog()->isVisible());
    }

    // A bundle among the favourites opens its card.
    void favouriteBundleOpensCard()
    {
        // The favourite has its own id, "f-1", and refers to the bundle by itemId "b2". The card
        // that opens must use the latter, which the check of bundleId() confirms.
        m_app.backend->on(u"GET"_s, u"/api/favorites"_s,
            FakeReply::json(Json::array({ Json { { "id", "f-1" }, { "userId", "u-1" },
                { "itemId", "b2" }, { "itemType", "bundle" }, { "itemName", "Премиум" },
                { "itemImage", nullptr }, { "addedAt", "2026-01-15T12:00:00.000Z" } } })));
        start(u"/favorites"_s);
        FavoriteCard *card = nullptr;
        QVERIFY(waitUntil([&] {
            auto *screen = m_app.view->findChild<FavoritesScreen *>();
            card = screen && !screen->cards().isEmpty() ? screen->cards().first() : nullptr;
            return card != nullptr;
        }));
        // Clicks at a fixed point inside the card; without a position QTest would click its
        // centre.
        QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(120, 20));
        BundleDetailScreen *screen = loadedDetail();
        QVERIFY(screen);
        QCOMPARE(screen->bundleId(), u"b2"_s);
        QCOMPARE(
            requireChild<QLabel>(screen->body(), u"bundle-detail-name"_s)->text(), u"Премиум"_s);
    }
};

// The class is declared in a .cpp with Q_OBJECT, so its generated meta-object code has to be
// included at the end, after the class definition.
LAPIDOR_TEST_MAIN(TestBundleScreens)
} // namespace tst_bundle_screens
#include "tst_bundle_screens.moc"
