/*
 * Runs a real CatalogItemList inside a window and checks its columns, footer, placeholders, error
 * view, filter chips, keyboard focus, paging and remembered scroll offset. A test first builds a
 * ProviderContainer through useFixed, useNotifier or useBackend, then calls open(), which creates
 * the list on that container. With useFixed the paged state comes straight from the test; with
 * useBackend it travels through the real repository and client to a FakeBackend. Container, client
 * and tests share one FakeClock, so delays end when a test advances it. Expected texts are the
 * Russian ones the user sees.
 */
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "core/utils/errors.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/chip.h"
#include "core/widgets/network_image.h"
#include "core/widgets/snack_bar.h"
#include "features/catalog/data/catalog_repository_impl.h"
#include "features/catalog/data/catalog_repository_providers.h"
#include "features/catalog/presentation/catalog_error_text.h"
#include "features/catalog/presentation/catalog_item_card.h"
#include "features/catalog/presentation/catalog_item_list.h"
#include "features/catalog/presentation/catalog_list_header.h"
#include "features/catalog/presentation/catalog_list_tile.h"
#include "features/catalog/presentation/catalog_load_more.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/favorites/data/favorites_providers.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/no_retry.h"
#include "support/widget_helpers.h"

#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace tst_catalog_item_list {

namespace {

// The fake backend demands this token and the fake secure store hands it to the client, so both
// sides have to use the same constant.
const QString token = u"access-1"_s;

using OptionalReal = std::optional<double>;

// The number shows up in the id, the code and the price, so a test can tell which item a widget
// holds: item 1 costs 1001 and is later expected as "1 001 BYN".
CatalogItem demoItem(int n)
{
    CatalogItem item;
    item.id = u"item-%1"_s.arg(n);
    item.code = u"PM-%1"_s.arg(n);
    item.group = u"monuments"_s;
    item.name = u"Памятник %1"_s.arg(n);
    item.uom = u"шт"_s;
    item.basePrice = 1000 + n;
    return item;
}

// The total is independent of the number of items, which lets a test show 20 items out of 57.
CatalogLoadMoreState stateOf(int count, qint64 total, bool hasMore, bool loadingMore = false)
{
    CatalogLoadMoreState state;
    for (int i = 1; i <= count; ++i)
        state.items.append(demoItem(i));
    state.total = total;
    state.hasMore = hasMore;
    state.isLoadingMore = loadingMore;
    // A next page is set only together with hasMore, so a state for the last page carries none.
    if (hasMore)
        state.nextPage = 2;
    return state;
}

// The list's value, fixed by the test.
class FixedLoadMore : public CatalogLoadMoreNotifier
{
public:
    using Build = std::function<CatalogLoadMoreState()>;
    // The function runs on every build of the provider, not once, so a counter captured in it sees
    // reloads and a test can answer differently the second time.
    explicit FixedLoadMore(Build build) : m_build(std::move(build)) {}
    // An exception thrown by the function leaves through the coroutine's task, which is how a test
    // makes the list fail to load.
    QCoro::Task<CatalogLoadMoreState> build(Ref &) override { co_return m_build(); }

private:
    Build m_build;
};

// Answers after a second of the (fake) clock.
class SlowLoadMore : public CatalogLoadMoreNotifier
{
public:
    QCoro::Task<CatalogLoadMoreState> build(Ref &ref) override
    {
        // The clock is taken from the ref before the coroutine suspends; the shared pointer in the
        // coroutine's frame keeps it alive during the wait.
        std::shared_ptr<Clock> clock = ref.read(clockProvider);
        co_await clock->delay(std::chrono::seconds(1));
        co_return stateOf(5, 5, false);
    }
};

// The family number makes both id and code unique, so twenty such items count as twenty entries in
// the list.
Json itemJson(int family)
{
    return Json { { "id", u"id-%1"_s.arg(family) }, { "code", u"PM-%1"_s.arg(family) },
        { "group", "monuments" }, { "name", u"Памятник %1"_s.arg(family) }, { "uom", "pcs" },
        { "basePrice", 100.0 }, { "createdAt", "2024-01-01T00:00:00.000Z" },
        { "updatedAt", "2024-01-02T00:00:00.000Z" } };
}

// Page p holds families p*100 .. p*100+19; five pages.
Json pageJson(int page)
{
    // Page 1 holds 100 to 119 and page 2 holds 200 to 219, so no family repeats across pages and
    // the shown count grows by the full 20. The total of 100 matches five such pages.
    Json items = Json::array();
    for (int i = 0; i < 20; ++i)
        items.push_back(itemJson(page * 100 + i));
    return Json { { "items", items }, { "total", 100 }, { "pages", 5 } };
}

QList<int> requestedPages(const FakeBackend &backend)
{
    // A request without a page number is listed as 0, so it cannot pass for page 1 in a
    // comparison.
    QList<int> pages;
    // The cards' variant look-ups ask the same path for one family.
    for (const RecordedRequest &request : backend.requests(u"GET"_s, u"/api/catalog/items"_s))
        if (!request.queryValue(u"productFamily"_s))
            pages << request.queryValue(u"page"_s).value_or(u"0"_s).toInt();
    return pages;
}

} // namespace

class TestCatalogItemList : public QObject
{
    Q_OBJECT

    QTemporaryDir m_images;
    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<ProviderContainer> m_container;
    // Owns the list through Qt's parent link. Resetting it destroys the list as well, which the
    // offset test uses to act out leaving the screen.
    std::unique_ptr<QWidget> m_window;
    // Not an owner: the pointer is stale once m_window is reset, and open() sets it again.
    CatalogItemList *m_list = nullptr;

    // A container whose paged list is the given notifier's.
    void useNotifier(std::function<std::shared_ptr<CatalogLoadMoreNotifier>()> make)
    {
        // The overrides replace what would otherwise need a server, a key store or a shared image
        // cache. The &noRetry argument matters to tests that count builds, since an automatic
        // second attempt would upset their numbers.
        m_container = std::make_unique<ProviderContainer>(
            std::vector<Override> {
                clockProvider.overrideWithValue(m_clock),
                secureStorageProvider.overrideWithValue(std::make_shared<FakeSecureStore>()),
                networkImageCacheDirProvider.overrideWithValue(m_images.path()),
                catalogLoadMoreProvider.overrideWith(std::move(make)),
                isFavoriteProvider.overrideWith([](const QString &) {
                    // Every heart reads as not set, so the cards send no favourites requests of
                    // their own.
                    return FutureProvider<bool>::Builder(
                        [](Ref &) -> QCoro::Task<bool> { co_return false; });
                }),
            },
            &noRetry);
    }

    // A container whose paged list answers with what the test gives.
    void useFixed(FixedLoadMore::Build build)
    {
        // The function is copied into the factory and from there into each notifier made, so
        // whatever it captures by reference is shared between them.
        useNotifier([build] { return std::make_shared<FixedLoadMore>(build); });
    }

    // A container whose paged list reads the fake backend.
    void useBackend()
    {
        // The backend has to exist before the client, which takes its base URL. It stays in a
        // member because the container's repository keeps talking to it until cleanup().
        m_backend = std::make_unique<FakeBackend>();
        m_backend->requireBearerToken(token);
        // The groups are answered with an empty list, so the catalog can load without a test
        // having to care about them.
        m_backend->on(u"GET"_s, u"/api/catalog/groups"_s, FakeReply::json(Json::array()));
        auto store = std::make_shared<FakeSecureStore>();
        store->set(storagekeys::backendAccessToken, token);
        auto client = std::make_shared<BackendApiClient>(m_backend->baseUrl(), store, m_clock);
        // The repository is the real one; only the server, the store and the clock beneath it are
        // fakes, so paging tests cover the whole way from scroll bar to HTTP request.
        auto repository = std::make_shared<CatalogRepositoryImpl>(
            std::make_shared<CatalogBackendDatasource>(client, m_clock), nullptr, true, m_clock);
        m_container = std::make_unique<ProviderContainer>(
            std::vector<Override> {
                clockProvider.overrideWithValue(m_clock),
                secureStorageProvider.overrideWithValue(store),
                networkImageCacheDirProvider.overrideWithValue(m_images.path()),
                catalogRepositoryProvider.overrideWithValue(repository),
                currentTenantIdProvider.overrideWithValue(u"tenant-1"_s),
                isFavoriteProvider.overrideWith([](const QString &) {
                    return FutureProvider<bool>::Builder(
                        [](Ref &) -> QCoro::Task<bool> { co_return false; });
                }),
            },
            &noRetry);
    }

    // Needs a container from one of the use... methods, since m_container is dereferenced here. It
    // can be called again after m_window.reset() to act out coming back to the screen with the
    // same container.
    CatalogItemList &open(int width = 800, int height = 600)
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(width, height);
        m_list = new CatalogItemList(*m_container, m_window.get());
        m_list->setGeometry(0, 0, width, height);
        m_window->show();
        m_window->activateWindow();
        // Keyboard focus works only in an active window. Failing to get one gives a warning and
        // not a failure, because many of the tests do not depend on focus.
        if (!QTest::qWaitForWindowActive(m_window.get()))
            qWarning("the test window did not become active");
        // Runs the events already queued, so that a list with a fixed state shows its items by the
        // time the caller looks at it.
        QCoreApplication::processEvents();
        return *m_list;
    }

    // Sizes the list so that its grid (inside the side space) is gridWidth wide.
    void setGridWidth(int gridWidth)
    {
        // What the scroll bar and frame take away from the list's width; it depends on the style,
        // so it is measured here and not assumed.
        const int chrome = m_list->width() - m_list->viewport()->width();
        m_list->resize(gridWidth + 2 * CatalogItemList::sideSpace + chrome, m_list->height());
        QCoreApplication::processEvents();
    }

    // Reads the provider and not the widget, so it still works after the window and its list are
    // gone.
    double rememberedOffset() const { return m_container->read(catalogScrollOffsetProvider); }

    QStringList chipTexts() const
    {
        QStringList texts;
        for (Chip *chip : m_list->header()->chips())
            texts << chip->text();
        return texts;
    }

    // Null when no snack bar is showing; the tests rely on that both to wait for one and to see it
    // disappear.
    SnackBar *snackBar() const
    {
        return latestSnack(m_window.get());
    }

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around every data row too, so a row never inherits time or
    // pending timers from the one before.
    void init() { m_clock = std::make_shared<FakeClock>(); }

    // The order matters: the list refers to the container and stores its scroll offset there while
    // being destroyed, so the window goes first. The backend goes last because the container's
    // client uses it.
    void cleanup()
    {
        m_window.reset();
        m_container.reset();
        m_backend.reset();
    }

    // The step from two to three columns is pinned exactly, between 600 and 601. The step to four
    // is only known to lie above 1024 and at or below 1100. A narrow 300 still gets two.
    void columnsFollowTheWidth_data()
    {
        QTest::addColumn<int>("gridWidth");
        QTest::addColumn<int>("columns");
        QTest::newRow("600") << 600 << 2;
        QTest::newRow("601") << 601 << 3;
        QTest::newRow("700") << 700 << 3;
        QTest::newRow("1024") << 1024 << 3;
        QTest::newRow("1100") << 1100 << 4;
        QTest::newRow("300") << 300 << 2;
    }

    void columnsFollowTheWidth()
    {
        QFETCH(int, gridWidth);
        QFETCH(int, columns);
        useFixed([] { return stateOf(30, 30, false); });
        // The window is wider than the widest grid tested, 1100 plus twice the side space, so the
        // list is not cut off by its parent.
        open(1400, 700);
        setGridWidth(gridWidth);
        QCOMPARE(m_list->columnCount(), columns);
        // The first row: side space 16, spacing 12, width to height 0.7.
        const QList<CatalogItemCard *> cards = m_list->visibleCards();
        QVERIFY(cards.size() >= columns);
        // Integer division drops the remainder. For a grid of 601 and three columns this is (601 -
        // 24) / 3 = 192, giving a height of qRound(192 / 0.7) = 274 and a third card at x = 16 + 2
        // * 204 = 424.
        const int cellWidth = (gridWidth - 12 * (columns - 1)) / columns;
        QCOMPARE(cards.first()->x(), 16);
        QCOMPARE(cards.first()->width(), cellWidth);
        QCOMPARE(cards.first()->height(), qRound(cellWidth / 0.7));
        QCOMPARE(cards.at(columns - 1)->y(), cards.first()->y());
        QCOMPARE(cards.at(columns - 1)->x(), 16 + (columns - 1) * (cellWidth + 12));
        // The cards come in reading order, so the one after the first row, if built, has to lie
        // lower.
        QVERIFY(cards.size() == columns || cards.at(columns)->y() > cards.first()->y());
    }

    // While more is loading the button stays in place but is disabled and busy. On the last page
    // it disappears, yet the text with the count remains.
    void footerFollowsTheState_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("hasMore");
        QTest::addColumn<bool>("loadingMore");
        QTest::addColumn<bool>("buttonShown");
        QTest::addColumn<bool>("buttonEnabled");
        QTest::addColumn<QString>("shownText");
        QTest::newRow("more pages") << 20 << true << false << true << true << u"Показано 20 из ≈57"_s;
        QTest::newRow("loading more") << 20 << true << true << true << false << u"Показано 20 из ≈57"_s;
        QTest::newRow("last page") << 7 << false << false << false << false << u"Показано 7 из ≈57"_s;
    }

    void footerFollowsTheState()
    {
        QFETCH(int, count);
        QFETCH(bool, hasMore);
        QFETCH(bool, loadingMore);
        useFixed([=] { return stateOf(count, 57, hasMore, loadingMore); });
        open();
        QCOMPARE(m_list->view(), CatalogItemList::View::Items);
        QCOMPARE(m_list->header()->countText(), u"Найдено: ≈57"_s);
        BusyButton *more = m_list->footerButton();
        // isVisibleTo asks whether the button itself is hidden within the list, whatever the state
        // of the window around it.
        QTEST(more->isVisibleTo(m_list), "buttonShown");
        if (more->isVisibleTo(m_list)) {
            QTEST(more->isEnabled(), "buttonEnabled");
            QCOMPARE(more->isBusy(), loadingMore);
        }
        QTEST(m_list->footerText(), "shownText");
    }

    // SlowLoadMore finishes only when the fake clock moves, so the loading view stays up for as
    // long as the checks need it.
    void placeholdersWhileTheFirstBatchLoads()
    {
        useNotifier([] { return std::make_shared<SlowLoadMore>(); });
        open();
        QCOMPARE(m_list->view(), CatalogItemList::View::Loading);
        QVERIFY(!m_list->header()->isVisible());
        QVERIFY(m_list->visibleCards().isEmpty());
        // Placeholders are painted and not built as cards, so only the pixels can prove them.
        // Point (5, 5) lies in the 16 pixel side space and serves as the background colour.
        const QImage placeholders = m_list->viewport()->grab().toImage();
        QVERIFY(placeholders.pixelColor(40, 80) != placeholders.pixelColor(5, 5)); // a grey card
        // Ends the notifier's delay; its state still has to reach the list through the event loop,
        // hence the wait below.
        m_clock->advance(1s);
        QVERIFY(waitUntil([&] { return m_list->view() == CatalogItemList::View::Items; }));
        QCOMPARE(m_list->visibleCards().size(), 5);
    }

    // Zero items with no further page is a view of its own: one label takes the place of the
    // cards, the button and the count.
    void emptyResultShowsNothingFound()
    {
        useFixed([] { return stateOf(0, 0, false); });
        open();
        QCOMPARE(m_list->view(), CatalogItemList::View::Empty);
        QVERIFY(requireChild<QLabel>(m_list, u"catalog-nothing-found"_s)->isVisible());
        QCOMPARE(requireChild<QLabel>(m_list, u"catalog-nothing-found"_s)->text(), u"Ничего не найдено"_s);
        QVERIFY(!m_list->footerButton()->isVisible());
        QVERIFY(!requireChild<QLabel>(m_list, u"catalog-shown"_s)->isVisible());
        QVERIFY(m_list->visibleCards().isEmpty());
    }

    void failureShowsTheCutTextAndRetries()
    {
        // Counts the builds: the first throws, the second succeeds. Ending on exactly 2 shows that
        // one click on retry causes one reload and that nothing reloaded by itself.
        int builds = 0;
        const QString longText = QString(250, u'ж');
        useFixed([&builds, longText]() -> CatalogLoadMoreState {
            if (++builds == 1)
                throw StateError(longText);
            return stateOf(3, 3, false);
        });
        open();
        QCOMPARE(m_list->view(), CatalogItemList::View::Error);
        // The 250 letters are cut to 200 and an ellipsis is added; the "Ошибка: " prefix does not
        // count towards the 200.
        QCOMPARE(m_list->errorText(), u"Ошибка: "_s + QString(200, u'ж') + u"…"_s);
        QTest::mouseClick(m_list->retryButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return m_list->view() == CatalogItemList::View::Items; }));
        QCOMPARE(builds, 2);
        QCOMPARE(m_list->visibleCards().size(), 3);
    }

    // The limit is 200 characters counted as code points, not UTF-16 units. 199 letters, a smile
    // and "b" make 201 characters, so the cut falls after the smile and keeps both of its halves.
    // 200 smiles are 400 units long and still stay whole.
    void errorTextIsCutOnCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString smile = u"😀"_s; // a surrogate pair
        QTest::newRow("200 stays") << QString(200, u'a') << QString(200, u'a');
        QTest::newRow("201 is cut") << QString(201, u'a') << QString(200, u'a') + u"…"_s;
        QTest::newRow("pair at the cut kept whole")
            << QString(199, u'a') + smile + u"b"_s << QString(199, u'a') + smile + u"…"_s;
        QTest::newRow("pairs count as one") << smile.repeated(200) << smile.repeated(200);
        // An unpaired surrogate followed by 200 letters makes 201 characters, so the half and 199
        // letters remain.
        QTest::newRow("lone half counts as one")
            << QString(QChar(0xD83D)) + QString(200, u'a') << QString(QChar(0xD83D)) + QString(199, u'a') + u"…"_s;
    }

    void errorTextIsCutOnCharacters()
    {
        QFETCH(QString, text);
        QTEST(shortErrorText(text), "shown");
    }

    void chipsShowTheExtendedFilters()
    {
        useFixed([] { return stateOf(4, 4, false); });
        open();
        // Filters are set through the provider and not the widget, so the test also shows that the
        // header listens to it.
        auto filters = m_container->read(catalogFiltersProvider.notifier());
        CatalogFilters one;
        // Search and groups are set on purpose: neither may produce a chip, so the material is the
        // only one, and with a single chip there is no "Сбросить все".
        one.search = u"кре"_s;
        one.groupSlugs = { u"monuments"_s };
        one.material = u"Гранит"_s;
        filters->setState(one);
        QCoreApplication::processEvents();
        QCOMPARE(chipTexts(), QStringList { u"Гранит"_s });

        CatalogFilters several = one;
        // The chips come in a fixed order, whatever the order of assignment: stone names,
        // material, price, purposes, stock. Sorting adds none.
        several.stoneNames = { u"Габбро"_s, u"Шанси"_s };
        several.priceMin = 1500.7;
        several.priceMax = 3000;
        several.purposes = { u"Двойной"_s };
        several.inStock = true;
        several.sortBy = CatalogSortMode::priceAsc;
        filters->setState(several);
        QCoreApplication::processEvents();
        QCOMPARE(chipTexts(),
            (QStringList { u"Габбро"_s, u"Шанси"_s, u"Гранит"_s, u"1\u00A0500 – 3\u00A0000 BYN"_s,
                u"Двойной"_s, u"В наличии"_s, u"Сбросить все"_s }));

        // Removing a stone name keeps the rest.
        QTest::mouseClick(m_list->header()->chips().at(0), Qt::LeftButton);
        QCoreApplication::processEvents();
        // Clicking a chip writes reduced filters back to the provider; comparing the whole value
        // shows that sorting, price and the rest were left alone.
        CatalogFilters expected = several;
        expected.stoneNames = { u"Шанси"_s };
        QCOMPARE(m_container->read(catalogFiltersProvider), expected);

        // "Сбросить все" keeps the search and the groups only.
        QTest::mouseClick(m_list->header()->chips().last(), Qt::LeftButton);
        QCoreApplication::processEvents();
        // Everything but search and groups is back at its default here, so the sort order has to
        // be reset too although it never had a chip.
        CatalogFilters reset;
        reset.search = u"кре"_s;
        reset.groupSlugs = { u"monuments"_s };
        QCOMPARE(m_container->read(catalogFiltersProvider), reset);
        QVERIFY(chipTexts().isEmpty());
    }

    void priceChipText_data()
    {
        QTest::addColumn<OptionalReal>("min");
        QTest::addColumn<OptionalReal>("max");
        QTest::addColumn<QString>("text");
        QTest::newRow("both, cut")
            << OptionalReal(1500.7) << OptionalReal(3000.99) << u"1\u00A0500 – 3\u00A0000 BYN"_s;
        QTest::newRow("upper only")
            << OptionalReal() << OptionalReal(2500.5) << u"до 2\u00A0500 BYN"_s;
        QTest::newRow("lower only") << OptionalReal(99.9) << OptionalReal()
                                    << u"от 99 BYN"_s;
    }

    void priceChipText()
    {
        QFETCH(OptionalReal, min);
        QFETCH(OptionalReal, max);
        QTEST(CatalogListHeader::priceChipText(min, max), "text");
        // Removing the price chip clears both bounds.
        CatalogFilters filters;
        filters.priceMin = min;
        filters.priceMax = max;
        // A chip carries in "without" the filters that remain once it is removed. Both price
        // bounds share one chip, so they are cleared together.
        const auto chips = CatalogListHeader::filterChips(filters);
        QCOMPARE(chips.size(), 1);
        QVERIFY(!chips.first().without.priceMin && !chips.first().without.priceMax);
    }

    void viewSwitchShowsRowsAndReusesWidgets()
    {
        useFixed([] { return stateOf(2000, 2000, false); });
        open(800, 600);
        QCOMPARE(m_list->columnCount(), 3);
        // Scrolling through 2,000 families reuses a few cards: those of the rows in view and
        // one row either side.
        QScrollBar *bar = m_list->verticalScrollBar();
        int most = m_list->widgetCount();
        for (int step = 0; step < 20; ++step) {
            // Half a page at a time makes rows enter and leave gradually, so the highest count is
            // taken while old and new rows overlap.
            bar->setValue(bar->value() + bar->pageStep() / 2);
            QCoreApplication::processEvents();
            most = qMax(most, m_list->widgetCount());
        }
        // At this size a card is roughly 350 pixels tall, so up to three rows show in part or
        // whole; with one more either side that is 15 cards. The limit of 18 leaves one row to
        // spare.
        QVERIFY2(most <= 6 * 3, qPrintable(QString::number(most)));
        const QList<CatalogItemCard *> cards = m_list->visibleCards();
        QVERIFY(!cards.isEmpty());
        // Twenty half pages move ten pages down, so the first card must by now hold a later item;
        // otherwise the low widget count would prove nothing.
        QVERIFY(cards.first()->item().id != u"item-1"_s);

        QTest::mouseClick(m_list->header()->listButton(), Qt::LeftButton);
        QVERIFY(m_container->read(catalogViewModeProvider) == CatalogViewMode::list);
        // The bar was left far down by the card view, and the checks below expect the list to
        // begin with item 1.
        bar->setValue(0);
        QCoreApplication::processEvents();
        const QList<CatalogListTile *> rows = m_list->visibleRows();
        QVERIFY(!rows.isEmpty());
        QVERIFY(m_list->visibleCards().isEmpty());
        QCOMPARE(rows.first()->item().id, u"item-1"_s);
        QCOMPARE(rows.first()->priceText(), u"1\u00A0001 BYN"_s);
        // The rows that fit into 600 pixels plus one at either end; a list that built all 2000
        // would fail here.
        QVERIFY(rows.size() <= 600 / CatalogListTile::rowHeight + 2);
    }

    // Focus must move on into cards that do not exist yet when Tab is pressed, so the list has to
    // build or scroll to the next row in time.
    void tabWalksThroughCardsBeyondTheBuiltOnes()
    {
        useFixed([] { return stateOf(200, 200, false); });
        open(800, 600);
        const QList<CatalogItemCard *> cards = m_list->visibleCards();
        cards.first()->setFocus(Qt::TabFocusReason);
        // Card, heart, compare and "Добавить в заказ" for every card.
        QString last;
        // Starting from the card of item 1, every fourth press reaches the next card: press 4 is
        // item 2 and press 160 is item 41.
        for (int press = 0; press < 4 * 40; ++press) {
            // The key goes to whichever widget has focus now, because reuse can move the focus to
            // a different widget between presses.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus && m_list->isAncestorOf(focus));
            // The cast succeeds for the card itself and not for the buttons inside it, so only
            // every fourth stop updates the last id.
            auto *card = qobject_cast<CatalogItemCard *>(focus);
            if (card)
                last = card->item().id;
        }
        QCOMPARE(last, u"item-41"_s);
        // The focused card is in view.
        QWidget *focus = QApplication::focusWidget();
        const QRect inViewport(focus->mapTo(m_list->viewport(), QPoint(0, 0)), focus->size());
        QVERIFY(m_list->viewport()->rect().intersects(inViewport));
    }

    void aBurstOfScrollEventsAppendsOnce()
    {
        useBackend();
        // Holds back the answer for page 2, which keeps the list in its loading state while the
        // test goes on scrolling.
        auto gate = std::make_shared<FakeGate>();
        m_backend->on(u"GET"_s, u"/api/catalog/items"_s, [gate](const RecordedRequest &request) {
            // Look-ups for a single family use the same path, so they are answered apart and with
            // nothing; they must not be held by the gate or be taken for a page.
            if (request.queryValue(u"productFamily"_s))
                return FakeReply::json(Json { { "items", Json::array() }, { "total", 0 }, { "pages", 1 } });
            const int page = request.queryValue(u"page"_s).value_or(u"1"_s).toInt();
            const FakeReply reply = FakeReply::json(pageJson(page));
            return page == 2 ? reply.heldBy(gate) : reply;
        });
        open(800, 600);
        QVERIFY(waitUntil([&] { return m_list->view() == CatalogItemList::View::Items; }));
        QCOMPARE(requestedPages(*m_backend), QList<int> { 1 });

        QScrollBar *bar = m_list->verticalScrollBar();
        for (int i = 0; i < 30; ++i) {
            // Alternates between the end and 50 pixels above it, because a scroll bar reports a
            // change only when its value differs from the last one.
            bar->setValue(bar->maximum() - (i % 2) * 50);
            QCoreApplication::processEvents();
        }
        QVERIFY(waitUntil([&] { return requestedPages(*m_backend) == QList<int> { 1, 2 }; }));
        QVERIFY(m_list->isLoadingMore());
        QVERIFY(m_list->footerButton()->isBusy());
        // A second burst while page 2 is still under way: it must not start another append.
        for (int i = 0; i < 10; ++i) {
            bar->setValue(bar->maximum() - (i % 2) * 50);
            QCoreApplication::processEvents();
        }
        gate->open();
        QVERIFY(waitUntil([&] { return m_list->footerText() == u"Показано 40 из ≈100"_s; }));
        // Checked again after the append, since a repeated request for page 2 or an early one for
        // page 3 could also have come during the second burst.
        QCOMPARE(requestedPages(*m_backend), (QList<int> { 1, 2 }));
        QVERIFY(!m_list->isLoadingMore());
        QVERIFY(!m_list->footerButton()->isBusy());
    }

    void failedAppendSaysSoAndKeepsTheItems()
    {
        useBackend();
        // Page 1 succeeds and any other page fails with a 500, so the list has items to keep when
        // the append goes wrong.
        m_backend->on(u"GET"_s, u"/api/catalog/items"_s, [](const RecordedRequest &request) {
            const int page = request.queryValue(u"page"_s).value_or(u"1"_s).toInt();
            return page == 1 ? FakeReply::json(pageJson(1))
                             : FakeReply::json(Json { { "message", "boom" } }, 500);
        });
        open(800, 600);
        QVERIFY(waitUntil([&] { return m_list->view() == CatalogItemList::View::Items; }));
        QTest::mouseClick(m_list->footerButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return snackBar() != nullptr; }));
        // The user sees the general text for a server failure; the "boom" from the reply's body
        // does not appear.
        QCOMPARE(snackBar()->text(),
            u"Не удалось загрузить ещё товары: Сервер временно не может выполнить запрос. "
            u"Повторите попытку позже."_s);
        QVERIFY(waitUntil([&] { return !m_list->isLoadingMore(); }));
        QCOMPARE(m_list->footerText(), u"Показано 20 из ≈100"_s);
        QVERIFY(m_list->footerButton()->isEnabled());
        // The message lasts about four seconds of the fake clock: still there at 3.9 s, gone at
        // 4.1 s.
        m_clock->advance(3900ms);
        QVERIFY(snackBar());
        m_clock->advance(200ms);
        QVERIFY(!snackBar());
    }

    void offsetIsRememberedAtMostEvery200Ms()
    {
        useFixed([] { return stateOf(200, 200, false); });
        open(800, 600);
        QScrollBar *bar = m_list->verticalScrollBar();
        // The first change starts a 200 ms wait and later ones do not restart it. The value 180,
        // set at 199 ms, is stored 1 ms later; with a restart it would have to wait until 399 ms.
        bar->setValue(100);
        bar->setValue(150);
        QCOMPARE(rememberedOffset(), 0.0);
        m_clock->advance(199ms);
        bar->setValue(180);
        QCOMPARE(rememberedOffset(), 0.0);
        m_clock->advance(1ms);
        // The last offset of the burst, once.
        QCOMPARE(rememberedOffset(), 180.0);
        bar->setValue(400);
        m_clock->advance(100ms);
        QCOMPARE(rememberedOffset(), 180.0);
        // Going away 100 ms later still stores the last offset.
        bar->setValue(420);
        // Destroying the list stores the waiting 420 at once. No 200 ms timer may remain, or it
        // would fire for a list that no longer exists.
        m_window.reset();
        QCOMPARE(rememberedOffset(), 420.0);
        QCOMPARE(m_clock->pendingTimers(200ms), 0);

        // The list starts where it was left.
        open(800, 600);
        QCOMPARE(m_list->verticalScrollBar()->value(), 420);
    }

    void resetGoesBackToTheTop()
    {
        useFixed([] { return stateOf(200, 200, false); });
        open(800, 600);
        QScrollBar *bar = m_list->verticalScrollBar();
        // Leaves an offset of 900 waiting to be stored, which the reset has to discard.
        bar->setValue(900);
        m_list->resetScrollAndReload();
        // The waiting offset is forgotten, 0 is stored at once.
        QCOMPARE(rememberedOffset(), 0.0);
        // The bar itself moves only once the event loop runs, so the stored offset and the visible
        // one differ for a moment.
        QCOMPARE(bar->value(), 900);
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), 0);
        // Far beyond the 200 ms wait, so a leftover write of 900 would show up here.
        m_clock->advance(1s);
        QCOMPARE(rememberedOffset(), 0.0);
    }

    void f5ReloadsTheList()
    {
        int builds = 0;
        useFixed([&builds] { ++builds; return stateOf(3, 3, false); });
        open();
        // Opening builds the state exactly once, which makes the 2 below proof of a single reload
        // by the key.
        QCOMPARE(builds, 1);
        m_list->setFocus();
        QTest::keyClick(m_list, Qt::Key_F5);
        QVERIFY(waitUntil([&] { return builds == 2; }));
    }
};

LAPIDOR_TEST_MAIN(TestCatalogItemList)
} // namespace tst_catalog_item_list
#include "tst_catalog_item_list.moc"
