/*
 * Tests the paging behind the catalog list without any widgets: catalogLoadMoreProvider runs on
 * the real repository and client against a FakeBackend. A test describes pages as family numbers,
 * serve() turns them into replies, firstBatch() waits for the provider's first state and
 * loadMore() on its notifier appends to it. The checks then compare the families listed, the pages
 * requested and the counters. A gate can hold back one page, which lets a test look at the state
 * or change the filters in the middle of an append.
 */
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_exception.h"
#include "core/storage/secure_storage_keys.h"
#include "features/catalog/data/catalog_repository_impl.h"
#include "features/catalog/data/catalog_repository_providers.h"
#include "features/catalog/presentation/catalog_load_more.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/no_retry.h"
#include "support/run_task.h"

#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_catalog_load_more {

namespace {

const QString token = u"access-1"_s;

// One page as the server answers it: the family number of each item, "total" and "pages".
struct PageSpec
{
    // A number may repeat within a page or across pages; the list is expected to show each family
    // once.
    QList<int> families;
    // Tests also use -1 here, which the notifier must not take over as a total.
    qint64 total = 0;
    int pages = 1;
};
using PageScript = QList<PageSpec>;

// Item n of a page belongs to family f by its code "PM-<f>-<page><n>"; its id tells page and
// place, so the test sees which one of a family was kept.
Json itemJson(int page, int index, int family)
{
    // For page 1, index 19 and family 20 the id is "p1i19" and the code "PM-20-119".
    const QString id = u"p%1i%2"_s.arg(page).arg(index);
    return Json { { "id", id }, { "code", u"PM-%1-%2%3"_s.arg(family).arg(page).arg(index) },
        { "group", "monuments-single" }, { "name", id }, { "uom", "pcs" }, { "basePrice", 100.0 },
        { "createdAt", "2024-01-01T00:00:00.000Z" }, { "updatedAt", "2024-01-02T00:00:00.000Z" } };
}

// Pages past the end of the script repeat its last page.
Json pageJson(const PageScript &script, int page)
{
    // Pages count from 1 and the script must not be empty. With a script of two pages, page 7
    // gives min(7, 2) - 1 = 1, the second entry, while the ids still carry page 7.
    const PageSpec &spec = script[std::min<qsizetype>(page, script.size()) - 1];
    Json items = Json::array();
    for (int i = 0; i < spec.families.size(); ++i)
        items.push_back(itemJson(page, i, spec.families[i]));
    return Json { { "items", items }, { "total", spec.total }, { "pages", spec.pages } };
}

// Both ends are included; an end below the start gives an empty list.
QList<int> range(int from, int to)
{
    QList<int> numbers;
    for (int n = from; n <= to; ++n)
        numbers << n;
    return numbers;
}

// The family number of each listed item.
QList<int> familiesOf(const QList<CatalogItem> &items)
{
    // Takes the part between the first and second dash, so "PM-20-119" gives 20.
    QList<int> families;
    for (const CatalogItem &item : items)
        families << item.code.section(u'-', 1, 1).toInt();
    return families;
}

QList<int> requestedPages(const FakeBackend &backend)
{
    // In order of arrival and with repeats, so a comparison shows skipped pages and pages asked
    // for twice. A missing page number becomes 0.
    QList<int> pages;
    for (const RecordedRequest &request : backend.requests(u"GET"_s, u"/api/catalog/items"_s))
        pages << request.queryValue(u"page"_s).value_or(u"0"_s).toInt();
    return pages;
}

} // namespace

} // namespace tst_catalog_load_more
// The macro specialises a Qt template and has to stand at global scope, which is why the namespace
// is closed and opened again around it.
Q_DECLARE_METATYPE(tst_catalog_load_more::PageScript)
namespace tst_catalog_load_more {
using OptionalPage = std::optional<int>;
} // namespace tst_catalog_load_more
Q_DECLARE_METATYPE(tst_catalog_load_more::OptionalPage)
namespace tst_catalog_load_more {

class TestCatalogLoadMore : public QObject
{
    Q_OBJECT

private:
    // Serves the script; a request for heldPage waits at the gate, and one for failingPage
    // gets a 500. Requests with a material get the script's first page with family 900.
    void serve(PageScript script, int heldPage = 0, int failingPage = 0)
    {
        // The gate is copied in when serve() is called. A test may call serve() again to change
        // the answers for the requests that follow.
        m_backend->on(u"GET"_s, u"/api/catalog/items"_s,
            [script, heldPage, failingPage, gate = m_gate](const RecordedRequest &request) {
                const int page = request.queryValue(u"page"_s).value_or(u"1"_s).toInt();
                // Page numbers start at 1, so the default of 0 for failingPage and heldPage
                // matches no request.
                if (page == failingPage)
                    return FakeReply::json(Json { { "message", "boom" } }, 500);
                // Family 900 occurs in no script, so seeing it proves that the list was rebuilt
                // for the new filter.
                if (request.queryValue(u"material"_s))
                    return FakeReply::json(pageJson({ PageSpec { { 900 }, 1, 1 } }, 1));
                const FakeReply reply = FakeReply::json(pageJson(script, page));
                return page == heldPage ? reply.heldBy(gate) : reply;
            });
    }

    // Needs the client that init() makes. The container gets its own repository, so nothing loaded
    // in one is known to another.
    std::unique_ptr<ProviderContainer> makeContainer()
    {
        auto repository = std::make_shared<CatalogRepositoryImpl>(
            std::make_shared<CatalogBackendDatasource>(m_client, m_clock), nullptr, true, m_clock);
        return std::make_unique<ProviderContainer>(
            std::vector<Override> {
                clockProvider.overrideWithValue(m_clock),
                catalogRepositoryProvider.overrideWithValue(repository),
                currentTenantIdProvider.overrideWithValue(u"tenant-1"_s),
            },
            &noRetry);
    }

    // Waits until the provider has a value and returns it. After a filter change the same call
    // waits for the rebuilt list.
    static CatalogLoadMoreState firstBatch(ProviderContainer &container)
    {
        return runTask(container.read(catalogLoadMoreProvider.future()));
    }

    std::unique_ptr<FakeBackend> m_backend;
    std::shared_ptr<FakeGate> m_gate;
    std::shared_ptr<FakeClock> m_clock;
    std::shared_ptr<BackendApiClient> m_client;

private Q_SLOTS:
    // The backend comes first because the client takes its address, and the store must hold the
    // token the backend demands before the first request goes out.
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_backend->requireBearerToken(token);
        m_backend->on(u"GET"_s, u"/api/catalog/groups"_s, FakeReply::json(Json::array()));
        // A new gate for every test, as cleanup() leaves the old one open.
        m_gate = std::make_shared<FakeGate>();
        auto store = std::make_shared<FakeSecureStore>();
        store->set(storagekeys::backendAccessToken, token);
        m_clock = std::make_shared<FakeClock>();
        m_client = std::make_shared<BackendApiClient>(m_backend->baseUrl(), store, m_clock);
    }

    void cleanup()
    {
        // Comes first so that a reply still held, for example after a failed check, is let go
        // before the backend is destroyed.
        m_gate->open();
        // Fails a test that sent requests nobody had prepared an answer for, even when its own
        // checks passed.
        QCOMPARE(m_backend->unexpectedRequests(), QStringList());
        m_client.reset();
        m_backend.reset();
    }

    void firstBatch_data()
    {
        QTest::addColumn<PageScript>("script");
        QTest::addColumn<QList<int>>("families");
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("hasMore");
        QTest::addColumn<OptionalPage>("nextPage");

        // Page 1 brings 18 families, short of 20, so page 2 is fetched as well. Its seven new ones
        // make 25 and none is cut off; the repeats of 3 are dropped. The total is the one the
        // later page reported.
        QTest::newRow("page crossing 20 families is taken whole")
            << PageScript { { range(1, 18) + QList<int> { 1, 2 }, 100, 9 },
                   { range(19, 25) + QList<int>(13, 3), 90, 9 } }
            << range(1, 25) << QList<int> { 1, 2 } << qint64(90) << true << OptionalPage(3);
        // From page 2 on the script repeats family 1, so the batch never reaches 20. It gives up
        // after 12 pages with a single item, yet more is still on offer from page 13.
        QTest::newRow("12 pages of known families end the batch")
            << PageScript { { { 1 }, 30, 99 }, { { 1, 1 }, 30, 99 } } << QList<int> { 1 }
            << range(1, 12) << qint64(30) << true << OptionalPage(13);
        // Ten families and ten more reach 20 on page 2; its -1 leaves the 57 of page 1 standing.
        QTest::newRow("a negative total keeps the known one")
            << PageScript { { range(1, 10), 57, 9 }, { range(11, 20), -1, 9 } } << range(1, 20)
            << QList<int> { 1, 2 } << qint64(57) << true << OptionalPage(3);
        // Only two families out of a total of 3 are listed, but page 1 of 1 is the last, so the
        // page count decides and not the total.
        QTest::newRow("the last page ends the batch whatever the counters")
            << PageScript { { { 4, 4, 5 }, 3, 1 } } << QList<int> { 4, 5 } << QList<int> { 1 }
            << qint64(3) << false << OptionalPage();
        // No earlier total exists to fall back on, so the state starts from 0.
        QTest::newRow("a negative total on the first page counts 0")
            << PageScript { { { 1 }, -1, 1 } } << QList<int> { 1 } << QList<int> { 1 } << qint64(0)
            << false << OptionalPage();
    }

    void firstBatch()
    {
        QFETCH(PageScript, script);
        QFETCH(QList<int>, families);
        QFETCH(QList<int>, pages);
        QFETCH(qint64, total);
        QFETCH(bool, hasMore);
        QFETCH(OptionalPage, nextPage);

        serve(script);
        auto container = makeContainer();
        const CatalogLoadMoreState state = firstBatch(*container);
        QCOMPARE(familiesOf(state.items), families);
        QCOMPARE(requestedPages(*m_backend), pages);
        QCOMPARE(state.total, total);
        QCOMPARE(state.hasMore, hasMore);
        QCOMPARE(state.nextPage, nextPage);
        QVERIFY(!state.isLoadingMore);
        // The first item met stands for its family.
        QCOMPARE(state.items.first().id, u"p1i0"_s);
    }

    void requestCarriesTheFilters()
    {
        serve({ { { 1 }, 1, 1 } });
        auto container = makeContainer();
        CatalogFilters filters;
        filters.groupSlugs = { u"monuments-single"_s, u"monuments-double"_s };
        filters.search = u"стела"_s;
        filters.stoneNames = { u"Габбро"_s };
        filters.priceMax = 900.0;
        filters.sortBy = CatalogSortMode::priceAsc;
        // The filters have to be set before the provider is first read; a batch already under way
        // would send its request without them.
        container->read(catalogFiltersProvider.notifier())->setState(filters);
        firstBatch(*container);

        const RecordedRequest request
            = m_backend->requests(u"GET"_s, u"/api/catalog/items"_s).first();
        // Comparing the list also fixes the order of the parameters. Group slugs are joined by a
        // comma, the price keeps a decimal as "900.0", and filters left unset, such as the lower
        // price, are not sent.
        QCOMPARE(request.query,
            (QList<QPair<QString, QString>> {
                { u"groups"_s, u"monuments-single,monuments-double"_s },
                { u"search"_s, u"стела"_s }, { u"active"_s, u"true"_s },
                { u"priceMax"_s, u"900.0"_s }, { u"stoneNames"_s, u"Габбро"_s },
                { u"sortBy"_s, toWire(CatalogSortMode::priceAsc) }, { u"page"_s, u"1"_s },
                { u"pageSize"_s, u"20"_s } }));
    }

    void loadMoreAppendsOnceAtATime()
    {
        // Page 2 brings two known families and 20 new ones.
        serve({ { range(1, 20), 60, 3 }, { QList<int> { 20, 1 } + range(21, 40), 60, 3 },
                  { range(41, 42), 61, 3 } },
            2);
        auto container = makeContainer();
        QCOMPARE(firstBatch(*container).nextPage, OptionalPage(2));
        auto notifier = container->read(catalogLoadMoreProvider.notifier());

        // The append runs up to the held page 2 and stays there; the task is kept so that the test
        // can finish it later.
        QCoro::Task<void> running = notifier->loadMore();
        QVERIFY(m_backend->waitForRequests(3)); // groups, page 1, page 2
        QVERIFY(container->read(catalogLoadMoreProvider).value().isLoadingMore);
        // The gate is still shut, so this call can only finish because it does not wait for page
        // 2.
        runTask(notifier->loadMore()); // returns at once: one append at a time
        m_gate->open();
        runTask(std::move(running));

        const CatalogLoadMoreState state = container->read(catalogLoadMoreProvider).value();
        QCOMPARE(familiesOf(state.items), range(1, 40));
        QCOMPARE(state.items[19].id, u"p1i19"_s); // family 20 keeps its first item
        QCOMPARE(requestedPages(*m_backend), (QList<int> { 1, 2 }));
        QCOMPARE(state.nextPage, OptionalPage(3));
        QVERIFY(!state.isLoadingMore);

        // The last page: nothing more to load afterwards.
        runTask(notifier->loadMore());
        // Page 3 is the last of 3, so nothing more is offered, and the total follows that page to
        // 61.
        QCOMPARE(container->read(catalogLoadMoreProvider).value().hasMore, false);
        QCOMPARE(container->read(catalogLoadMoreProvider).value().total, qint64(61));
        // With no further page this must end without a request, which the list of pages below
        // confirms.
        runTask(notifier->loadMore());
        QCOMPARE(requestedPages(*m_backend), (QList<int> { 1, 2, 3 }));
    }

    void failedAppendRestoresTheList()
    {
        // Nothing is held back here; page 2 fails with a 500.
        serve({ { range(1, 20), 60, 3 } }, 0, 2);
        auto container = makeContainer();
        const CatalogLoadMoreState before = firstBatch(*container);
        auto notifier = container->read(catalogLoadMoreProvider.notifier());
        bool failed = false;
        try {
            // The failure reaches the caller of loadMore() as an exception and does not turn the
            // provider's state into an error.
            runTask(notifier->loadMore());
        } catch (const BackendApiException &error) {
            failed = error.statusCode() == 500;
        }
        QVERIFY(failed);
        // The whole state is compared, so the loading mark is gone too and the next page is still
        // 2, ready for another try.
        QCOMPARE(container->read(catalogLoadMoreProvider).value(), before);

        // The retry still knows the families shown: the known ones on page 2 are not repeated.
        serve({ { range(1, 20), 60, 3 }, { QList<int> { 3, 7 } + range(21, 38), 60, 3 },
            { range(39, 40), 60, 3 } });
        // Page 2 adds 21 to 38, only 18 new families, so the same call goes on to page 3 for 39
        // and 40.
        runTask(notifier->loadMore());
        QCOMPARE(familiesOf(container->read(catalogLoadMoreProvider).value().items), range(1, 40));
    }

    void filterChangeDuringAppendWins()
    {
        serve({ { range(1, 20), 60, 3 }, { range(21, 40), 60, 3 } }, 2);
        auto container = makeContainer();
        // The listener stays for the rest of the test, so the provider is being watched when the
        // filters change beneath it.
        auto watching = container->listen(
            catalogLoadMoreProvider, [](const AsyncValue<CatalogLoadMoreState> &) {});
        firstBatch(*container);
        auto old = container->read(catalogLoadMoreProvider.notifier());
        QCoro::Task<void> running = old->loadMore();
        // Groups, page 1 and page 2 have arrived, so the append is certainly waiting at the gate
        // when the filters change.
        QVERIFY(m_backend->waitForRequests(3));

        // The field takes a function returning an optional, so leaving it out can be told from
        // setting the material to nothing.
        container->read(catalogFiltersProvider.notifier())
            ->setState(CatalogFilters {}.copyWith(
                { .materialOrNull = []() -> std::optional<QString> { return u"granite"_s; } }));
        // The new list loads while the old append is still held, since the gate applies to page 2
        // only.
        const CatalogLoadMoreState rebuilt = firstBatch(*container);
        QCOMPARE(familiesOf(rebuilt.items), QList<int> { 900 });

        m_gate->open();
        runTask(std::move(running)); // its batch is dropped, and so would be its failure
        // The late families 21 to 40 belong to the old filters and must not appear behind family
        // 900.
        QCOMPARE(container->read(catalogLoadMoreProvider).value(), rebuilt);
        // The second 1 is the rebuilt list's first page; the dropped append sends nothing further.
        QCOMPARE(requestedPages(*m_backend), (QList<int> { 1, 2, 1 }));
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestCatalogLoadMore)
} // namespace tst_catalog_load_more
#include "tst_catalog_load_more.moc"
