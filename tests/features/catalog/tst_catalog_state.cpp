#include "core/async/shared_future.h"
#include "core/auth/auth_providers.h"
#include "core/state/providers.h"
#include "features/catalog/data/catalog_meta_providers.h"
#include "features/catalog/data/catalog_repository_providers.h"
#include "features/catalog/domain/catalog_family.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "support/no_retry.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"
#include "support/qtest_catalog.h"

#include <QtTest>

#include <functional>
#include <stdexcept>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;
using lapidor::test::runTask;
using lapidor::test::waitUntil;

namespace tst_catalog_state {

using FiltersChange = std::function<CatalogFilters(const CatalogFilters &)>;
} // namespace tst_catalog_state
Q_DECLARE_METATYPE(tst_catalog_state::FiltersChange)
namespace tst_catalog_state {

namespace {

CatalogItem makeItem(const QString &id, const QString &group, const QString &code = {})
{
    CatalogItem item;
    item.id = id;
    item.code = code.isEmpty() ? id : code;
    item.group = group;
    item.name = id;
    item.uom = u"pcs"_s;
    return item;
}

// Every field away from its initial value.
CatalogFilters everyFilterSet()
{
    CatalogFilters filters;
    filters.groupSlugs = { u"monuments"_s };
    filters.tags = { u"hit"_s };
    filters.search = u"ste"_s;
    filters.material = u"granite"_s;
    filters.priceMin = 100.0;
    filters.priceMax = 900.0;
    filters.inStock = true;
    filters.stoneNames = { u"Габбро"_s };
    filters.purposes = { u"Мужской"_s };
    filters.sortBy = CatalogSortMode::priceAsc;
    return filters;
}

QStringList idsOf(const QList<CatalogItem> &items)
{
    QStringList ids;
    for (const CatalogItem &item : items)
        ids << item.id;
    return ids;
}

// Answers from lists set by the test; variant counts wait until the test settles them.
class FakeCatalogRepository final : public CatalogRepository
{
public:
    QList<CatalogItem> items; // every getItems answer, in this order
    QList<CatalogGroup> groups;
    QList<std::pair<int, CatalogItemsQuery>> itemQueries;
    QStringList itemReads;
    int groupReads = 0;
    QStringList countLookups; // in start order
    QList<std::pair<QString, Completer<int>>> pendingCounts;

    QCoro::Task<CatalogCursorResponse> getItems(int pageSize, CatalogItemsQuery query) override
    {
        itemQueries.append({ pageSize, query });
        co_return CatalogCursorResponse { .items = items, .total = items.size() };
    }
    QCoro::Task<CatalogItem> getItem(QString id) override
    {
        itemReads << id;
        for (const CatalogItem &item : items) {
            if (item.id == id)
                co_return item;
        }
        throw std::runtime_error("Item " + id.toStdString() + " not found");
    }
    QCoro::Task<QList<CatalogGroup>> getGroups() override
    {
        ++groupReads;
        co_return QList<CatalogGroup>(groups);
    }
    QCoro::Task<QList<CatalogItem>> getVariantSiblings(QString familyCode) override
    {
        QList<CatalogItem> family;
        for (const CatalogItem &item : items) {
            if (catalogFamilyKey(item) == familyCode.toLower())
                family << item;
        }
        co_return family;
    }
    QCoro::Task<int> getVariantCount(QString familyCode) override
    {
        countLookups << familyCode;
        Completer<int> gate;
        pendingCounts.append({ familyCode, gate });
        co_return co_await gate.future();
    }

    // Settles the oldest pending look-up of the code; a negative count fails it.
    void settleCount(const QString &code, int count)
    {
        for (qsizetype i = 0; i < pendingCounts.size(); ++i) {
            if (pendingCounts[i].first != code)
                continue;
            Completer<int> gate = pendingCounts.takeAt(i).second;
            if (count < 0)
                gate.completeError(std::make_exception_ptr(std::runtime_error("lookup failed")));
            else
                gate.complete(count);
            return;
        }
        QFAIL(qPrintable(u"no pending look-up of "_s + code));
    }
    void failAllPending()
    {
        while (!pendingCounts.isEmpty()) {
            Completer<int> gate = pendingCounts.takeFirst().second;
            gate.completeError(std::make_exception_ptr(std::runtime_error("test ended")));
        }
    }

    QCoro::Task<CatalogItem> createItem(CreateCatalogItemDto) override { throw unused(); }
    QCoro::Task<CatalogItem> createItemWithId(QString, CreateCatalogItemDto) override
    {
        throw unused();
    }
    QCoro::Task<CatalogItem> updateItem(QString, Json) override { throw unused(); }
    QCoro::Task<void> deleteItem(QString) override { throw unused(); }
    QString generateItemId() const override { return u"generated"_s; }

private:
    static std::logic_error unused() { return std::logic_error("not used by these tests"); }
};

class TenantNotifier : public Notifier<std::optional<QString>>
{
public:
    std::optional<QString> build(Ref &) override { return u"tenant-a"_s; }
};
inline const NotifierProvider<TenantNotifier> testTenantProvider {
    [] { return std::make_shared<TenantNotifier>(); }, "testTenantProvider"
};

QCoro::Task<CatalogMeta> failingMeta()
{
    throw std::runtime_error("summary unavailable");
    co_return CatalogMeta {};
}

QCoro::Task<CatalogMeta> knownMeta()
{
    CatalogMeta meta;
    meta.materials = QStringList { u"granite"_s };
    meta.stoneNames = QStringList { u"Габбро"_s, u"Дымовский"_s };
    meta.tags = QStringList { u"hit"_s };
    meta.groupCounts = { { u"monuments"_s, 12 } };
    co_return meta;
}

} // namespace

class TestCatalogState : public QObject
{
    Q_OBJECT

private:
    std::shared_ptr<FakeCatalogRepository> m_repository;

    // A container over the fake repository and a test organisation; failures are not retried.
    std::unique_ptr<ProviderContainer> makeContainer(std::vector<Override> extra = {})
    {
        std::vector<Override> overrides {
            catalogRepositoryProvider.overrideWithValue(m_repository),
            currentTenantIdProvider.overrideWith(
                [](Ref &ref) { return ref.watch(testTenantProvider); }),
        };
        overrides.insert(overrides.end(), extra.begin(), extra.end());
        return std::make_unique<ProviderContainer>(std::move(overrides), &test::noRetry);
    }

private Q_SLOTS:
    void init() { m_repository = std::make_shared<FakeCatalogRepository>(); }
    void cleanup()
    {
        // Lets drains still waiting on a look-up finish, so nothing outlives the test.
        m_repository->failAllPending();
        m_repository.reset();
    }

    void filtersCopyWith_data()
    {
        QTest::addColumn<FiltersChange>("change");
        QTest::addColumn<CatalogFilters>("expected");

        const CatalogFilters base = everyFilterSet();

        QTest::newRow("nothing given: equal, tags included")
            << FiltersChange([](const CatalogFilters &f) { return f.copyWith({}); }) << base;

        CatalogFilters noMaterial = base;
        noMaterial.material.reset();
        QTest::newRow("materialOrNull giving none clears it") << FiltersChange(
            [](const CatalogFilters &f) {
                return f.copyWith(
                    { .materialOrNull = []() -> std::optional<QString> { return {}; } });
            }) << noMaterial;

        CatalogFilters priced = base;
        priced.priceMin.reset();
        priced.priceMax = 500.0;
        priced.inStock = false;
        QTest::newRow("price bounds and in-stock replaced by their functions") << FiltersChange(
            [](const CatalogFilters &f) {
                return f.copyWith({
                    .priceMinOrNull = []() -> std::optional<double> { return {}; },
                    .priceMaxOrNull = []() -> std::optional<double> { return 500.0; },
                    .inStockOrNull = []() -> std::optional<bool> { return false; },
                });
            }) << priced;

        CatalogFilters listed = base;
        listed.groupSlugs = {};
        listed.stoneNames = { u"Дымовский"_s, u"Капустинский"_s };
        listed.purposes = {};
        listed.search = u"плита"_s;
        listed.sortBy = CatalogSortMode::newest;
        QTest::newRow("lists, sort and search set directly; tags kept") << FiltersChange(
            [](const CatalogFilters &f) {
                return f.copyWith({
                    .groupSlugs = QStringList {},
                    .stoneNames = QStringList { u"Дымовский"_s, u"Капустинский"_s },
                    .purposes = QStringList {},
                    .sortBy = CatalogSortMode::newest,
                    .searchOrNull = []() -> std::optional<QString> { return u"плита"_s; },
                });
            }) << listed;
    }

    void filtersCopyWith()
    {
        QFETCH(FiltersChange, change);
        QFETCH(CatalogFilters, expected);

        const CatalogFilters base = everyFilterSet();
        const CatalogFilters before = base;
        const CatalogFilters result = change(base);
        QCOMPARE(result, expected);
        QCOMPARE(qHash(result) == qHash(expected), true);
        QCOMPARE(base, before); // a copy: the original is untouched
    }

    void activeFilterCounts_data()
    {
        QTest::addColumn<FiltersChange>("change");
        QTest::addColumn<int>("extended");
        QTest::addColumn<int>("total");

        const auto with = [](FiltersChange f) { return f; };
        QTest::newRow("initial") << with([](const CatalogFilters &f) { return f; }) << 0 << 0;
        QTest::newRow("only sort newest") << with([](CatalogFilters f) {
            f.sortBy = CatalogSortMode::newest;
            return f;
        }) << 0 << 1;
        QTest::newRow("in-stock false counts nothing") << with([](CatalogFilters f) {
            f.inStock = false;
            return f;
        }) << 0 << 0;
        QTest::newRow("both price bounds count once") << with([](CatalogFilters f) {
            f.priceMin = 10.0;
            f.priceMax = 20.0;
            return f;
        }) << 1 << 1;
        QTest::newRow("upper bound alone") << with([](CatalogFilters f) {
            f.priceMax = 20.0;
            return f;
        }) << 1 << 1;
        QTest::newRow("search, groups and tags are not extended filters") << with(
            [](CatalogFilters f) {
                f.search = u"x"_s;
                f.groupSlugs = { u"g"_s };
                f.tags = { u"t"_s };
                return f;
            }) << 0 << 0;
        QTest::newRow("all five and a sort order") << with([](CatalogFilters f) {
            f.material = u"granite"_s;
            f.stoneNames = { u"Габбро"_s };
            f.priceMin = 0.0;
            f.purposes = { u"Детский"_s };
            f.inStock = true;
            f.sortBy = CatalogSortMode::priceDesc;
            return f;
        }) << 5 << 6;
    }

    void activeFilterCounts()
    {
        QFETCH(FiltersChange, change);
        QFETCH(int, extended);
        QFETCH(int, total);
        const CatalogFilters filters = change(CatalogFilters {});
        QCOMPARE(filters.activeExtendedFilterCount(), extended);
        QCOMPARE(filters.totalActiveFilterCount(), total);
    }

    void recordsTextForms()
    {
        CatalogFilters filters;
        filters.stoneNames = { u"Габбро"_s, u"Дымовский"_s };
        filters.priceMax = 1500.0;
        filters.inStock = false;
        QCOMPARE(filters.toString(),
            u"CatalogFilters(groupSlugs: [], tags: [], search: null, material: null, "
            "priceMin: null, priceMax: 1500.0, inStock: false, stoneNames: [Габбро, Дымовский], "
            "purposes: [], sortBy: CatalogSortMode.popular)"_s);
        const CatalogNav nav { .categorySlug = u"monuments"_s, .showAll = true };
        QCOMPARE(nav.toString(),
            u"CatalogNav(categorySlug: monuments, subcategoryTitle: null, showAll: true)"_s);
        QCOMPARE(toString(CatalogViewMode::list), u"CatalogViewMode.list"_s);

        // A set in-stock false differs from none, for equality and hash alike.
        CatalogFilters unset = filters;
        unset.inStock.reset();
        QVERIFY(!(unset == filters));
        QVERIFY(qHash(unset) != qHash(filters));
    }

    void statesStartInitialAndSurviveLeaving()
    {
        auto container = makeContainer();
        QCOMPARE(container->read(catalogFiltersProvider), CatalogFilters {});
        QCOMPARE(container->read(catalogNavProvider), CatalogNav {});
        QCOMPARE(container->read(catalogScrollOffsetProvider), 0.0);
        QCOMPARE(toString(container->read(catalogViewModeProvider)), u"CatalogViewMode.grid"_s);
        QVERIFY(container->read(catalogVariantCountsProvider).isEmpty());

        const CatalogFilters filters
            = CatalogFilters {}.copyWith({ .sortBy = CatalogSortMode::newest });
        const CatalogNav nav { .categorySlug = u"monuments"_s,
            .subcategoryTitle = u"Вертикальные"_s };
        {
            // A screen watches the state, writes it and goes away.
            auto watching
                = container->listen(catalogFiltersProvider, [](const CatalogFilters &) {});
            auto watchingNav = container->listen(catalogNavProvider, [](const CatalogNav &) {});
            container->read(catalogFiltersProvider.notifier())->setState(filters);
            container->read(catalogNavProvider.notifier())->setState(nav);
            container->read(catalogScrollOffsetProvider.notifier())->setState(840.5);
        }
        container->runDisposeChecks();
        QCOMPARE(container->read(catalogFiltersProvider), filters);
        QCOMPARE(container->read(catalogNavProvider), nav);
        QCOMPARE(container->read(catalogScrollOffsetProvider), 840.5);
    }

    void invalidationResetsTenantState()
    {
        auto container = makeContainer();
        QList<CatalogFilters> heard;
        auto watching = container->listen(
            catalogFiltersProvider, [&heard](const CatalogFilters &next) { heard << next; });

        const CatalogFilters filters = CatalogFilters {}.copyWith(
            { .materialOrNull = []() -> std::optional<QString> { return u"granite"_s; } });
        container->read(catalogFiltersProvider.notifier())->setState(filters);
        container->read(catalogNavProvider.notifier())
            ->setState(CatalogNav { .categorySlug = u"fences"_s, .showAll = true });
        container->read(catalogScrollOffsetProvider.notifier())->setState(300.0);
        container->read(catalogViewModeProvider.notifier())->setState(CatalogViewMode::list);
        auto counts = container->read(catalogVariantCountsProvider.notifier());
        counts->request(u"PM-1"_s);
        QVERIFY(waitUntil([&] { return m_repository->countLookups.size() == 1; }));
        m_repository->settleCount(u"PM-1"_s, 3);
        QCOMPARE(container->read(catalogVariantCountsProvider).value(u"PM-1"_s), 3);

        // What sign-out does to these four.
        container->invalidate(catalogFiltersProvider);
        container->invalidate(catalogNavProvider);
        container->invalidate(catalogScrollOffsetProvider);
        container->invalidate(catalogVariantCountsProvider);

        QCOMPARE(heard, (QList<CatalogFilters> { filters, CatalogFilters {} })); // watched: at once
        QCOMPARE(container->read(catalogFiltersProvider), CatalogFilters {});
        QCOMPARE(container->read(catalogNavProvider), CatalogNav {});
        QCOMPARE(container->read(catalogScrollOffsetProvider), 0.0);
        QVERIFY(container->read(catalogVariantCountsProvider).isEmpty());
        QCOMPARE(toString(container->read(catalogViewModeProvider)), u"CatalogViewMode.list"_s);

        // The new counts notifier asks again; the old one is finished.
        counts->request(u"PM-2"_s);
        container->read(catalogVariantCountsProvider.notifier())->request(u"PM-1"_s);
        QVERIFY(waitUntil([&] { return m_repository->countLookups.size() == 2; }));
        QCOMPARE(m_repository->countLookups, (QStringList { u"PM-1"_s, u"PM-1"_s }));
    }

    void navReset()
    {
        auto container = makeContainer();
        auto nav = container->read(catalogNavProvider.notifier());
        nav->setState(
            CatalogNav { .categorySlug = u"monuments"_s, .subcategoryTitle = u"Кресты"_s });
        QList<CatalogNav> heard;
        auto watching = container->listen(
            catalogNavProvider, [&heard](const CatalogNav &next) { heard << next; });

        QCOMPARE(nav->reset(), CatalogNav {});
        QCOMPARE(container->read(catalogNavProvider), CatalogNav {});
        QCOMPARE(heard, QList<CatalogNav> { CatalogNav {} });
    }

    void variantCountsBatchByFour()
    {
        auto container = makeContainer();
        auto counts = container->read(catalogVariantCountsProvider.notifier());
        QStringList codes;
        for (int i = 1; i <= 9; ++i)
            codes << u"F-%1"_s.arg(i);
        for (const QString &code : codes)
            counts->request(code);
        counts->request(u""_s);
        counts->request(u"F-2"_s); // already queued
        QVERIFY(m_repository->countLookups.isEmpty()); // nothing before the turn ends

        QVERIFY(waitUntil([&] { return m_repository->countLookups.size() == 4; }));
        QCOMPARE(m_repository->countLookups, codes.mid(0, 4));
        for (int i = 0; i < 4; ++i)
            m_repository->settleCount(codes[i], i + 1);
        // One new map per batch, and the next batch starts as soon as one ends.
        QCOMPARE(container->read(catalogVariantCountsProvider).size(), 4);
        QCOMPARE(m_repository->countLookups, codes.mid(0, 8));

        for (int i = 4; i < 8; ++i)
            m_repository->settleCount(codes[i], i == 5 ? -1 : i + 1);
        QCOMPARE(m_repository->countLookups, codes);
        m_repository->settleCount(codes[8], 9);

        const CatalogVariantCounts result = container->read(catalogVariantCountsProvider);
        CatalogVariantCounts expected;
        for (int i = 0; i < 9; ++i)
            expected.insert(codes[i], i == 5 ? 0 : i + 1); // F-6 failed: 0
        QCOMPARE(result, expected);

        // Asked codes, the failed one included, are not asked again; a new one starts a drain.
        counts->request(u"F-6"_s);
        counts->request(u"F-1"_s);
        counts->request(u"F-10"_s);
        QVERIFY(waitUntil([&] { return m_repository->countLookups.size() == 10; }));
        QCOMPARE(m_repository->countLookups.last(), u"F-10"_s);
        m_repository->settleCount(u"F-10"_s, 2);
        QCOMPARE(m_repository->countLookups.size(), 10);
    }

    void variantCountsDropResultsOfAGoneProvider()
    {
        auto container = makeContainer();
        auto counts = container->read(catalogVariantCountsProvider.notifier());
        counts->request(u"F-1"_s);
        counts->request(u"F-2"_s);
        QVERIFY(waitUntil([&] { return m_repository->countLookups.size() == 2; }));

        container->invalidate(catalogVariantCountsProvider);
        m_repository->settleCount(u"F-1"_s, 4);
        m_repository->settleCount(u"F-2"_s, 5);
        QVERIFY(container->read(catalogVariantCountsProvider).isEmpty());
        counts->request(u"F-3"_s); // the old notifier takes no more requests
        container->read(catalogVariantCountsProvider.notifier())->request(u"F-4"_s);
        QVERIFY(waitUntil([&] { return m_repository->countLookups.size() == 3; }));
        QCOMPARE(m_repository->countLookups.last(), u"F-4"_s);
    }

    void variantCountsWithoutRepository()
    {
        auto container = makeContainer({ catalogRepositoryProvider.overrideWith(
            [](Ref &) -> std::shared_ptr<CatalogRepository> {
                throw std::runtime_error("no database");
            }) });
        auto counts = container->read(catalogVariantCountsProvider.notifier());
        for (int i = 1; i <= 5; ++i)
            counts->request(u"F-%1"_s.arg(i));
        QVERIFY(
            waitUntil([&] { return container->read(catalogVariantCountsProvider).size() == 5; }));
        for (int i = 1; i <= 5; ++i)
            QCOMPARE(container->read(catalogVariantCountsProvider).value(u"F-%1"_s.arg(i), -1), 0);
    }

    void similarItems_data()
    {
        QTest::addColumn<int>("others");
        QTest::addColumn<int>("selfAt"); // the item's place in the server's page, -1 absent
        QTest::addColumn<int>("shown");

        QTest::newRow("eleven others, item absent: first ten") << 11 << -1 << 10;
        QTest::newRow("ten others and the item in the middle") << 10 << 4 << 10;
        QTest::newRow("the item alone") << 0 << 0 << 0;
        QTest::newRow("three others") << 3 << 1 << 3;
    }

    void similarItems()
    {
        QFETCH(int, others);
        QFETCH(int, selfAt);
        QFETCH(int, shown);
        QStringList expected;
        for (int i = 0; i < others; ++i) {
            m_repository->items << makeItem(u"other-%1"_s.arg(i), u"monuments"_s);
            if (expected.size() < 10)
                expected << u"other-%1"_s.arg(i);
        }
        if (selfAt >= 0)
            m_repository->items.insert(selfAt, makeItem(u"self"_s, u"monuments"_s));

        auto container = makeContainer();
        const auto similar = runTask(container->read(
            catalogSimilarItemsProvider(CatalogSimilarItemsKey { u"monuments"_s, u"self"_s })
                .future()));
        QCOMPARE(similar.size(), shown);
        QCOMPARE(idsOf(similar), expected);

        QCOMPARE(m_repository->itemQueries.size(), 1);
        const auto &[pageSize, query] = m_repository->itemQueries.first();
        QCOMPARE(pageSize, 11);
        QCOMPARE(query.groups, QStringList { u"monuments"_s });
        QCOMPARE(query.active, std::optional<bool>(true));
        QCOMPARE(query.sortBy, CatalogSortMode::popular);
        QCOMPARE(query.page, 1);
        QVERIFY(!query.searchPrefix && !query.material && query.tags.isEmpty());
    }

    void groupsFollowTheOrganisation()
    {
        m_repository->groups = { CatalogGroup { .id = u"monuments"_s, .name = u"Памятники"_s } };
        auto container = makeContainer();
        auto watching = container->listen(catalogGroupsProvider, [](const auto &) {});
        QCOMPARE(runTask(container->read(catalogGroupsProvider.future())), m_repository->groups);
        QCOMPARE(m_repository->groupReads, 1);

        container->read(testTenantProvider.notifier())->setState(u"tenant-b"_s);
        QVERIFY(waitUntil([&] { return m_repository->groupReads == 2; }));
        QCOMPARE(runTask(container->read(catalogGroupsProvider.future())), m_repository->groups);
    }

    void itemAndVariantsProviders()
    {
        m_repository->items = { makeItem(u"a"_s, u"monuments"_s, u"PM-12-2"_s),
            makeItem(u"b"_s, u"monuments"_s, u"PM-12-1"_s),
            makeItem(u"c"_s, u"monuments"_s, u"PM-13"_s) };
        auto container = makeContainer();

        QCOMPARE(runTask(container->read(catalogItemProvider(u"b"_s).future())).code, u"PM-12-1"_s);
        QCOMPARE(idsOf(runTask(container->read(catalogVariantsProvider(u"pm-12"_s).future()))),
            (QStringList { u"a"_s, u"b"_s }));
        QVERIFY(runTask(container->read(catalogVariantsProvider(u""_s).future())).isEmpty());

        // Unwatched members go away and load again on the next watch.
        container->runDisposeChecks();
        QVERIFY(!container->exists(catalogItemProvider(u"b"_s)));
        QVERIFY(!container->exists(catalogVariantsProvider(u"pm-12"_s)));
        runTask(container->read(catalogItemProvider(u"b"_s).future()));
        QCOMPARE(m_repository->itemReads, (QStringList { u"b"_s, u"b"_s }));

        // A failed read is the provider's error.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
            runTask(container->read(catalogItemProvider(u"missing"_s).future())));
    }

    void summaryProviders_data()
    {
        QTest::addColumn<bool>("summaryFails");
        QTest::newRow("summary known") << false;
        QTest::newRow("summary fails: empty values") << true;
    }

    void summaryProviders()
    {
        QFETCH(bool, summaryFails);
        using Builder = FutureProvider<CatalogMeta>::Builder;
        auto container = makeContainer({ catalogMetaProvider.overrideWith(summaryFails
                ? Builder([](Ref &) { return failingMeta(); })
                : Builder([](Ref &) { return knownMeta(); })) });

        const auto groupCounts = runTask(container->read(catalogGroupCountsProvider.future()));
        const auto stoneNames
            = runTask(container->read(catalogDistinctStoneNamesProvider.future()));
        const auto materials = runTask(container->read(catalogDistinctMaterialsProvider.future()));
        const auto tags = runTask(container->read(catalogDistinctTagsProvider.future()));
        if (summaryFails) {
            QVERIFY(groupCounts.isEmpty());
            QVERIFY(stoneNames.isEmpty() && materials.isEmpty() && tags.isEmpty());
        } else {
            QCOMPARE(groupCounts, (QMap<QString, qint64> { { u"monuments"_s, 12 } }));
            QCOMPARE(stoneNames, (QStringList { u"Габбро"_s, u"Дымовский"_s }));
            QCOMPARE(materials, QStringList { u"granite"_s });
            QCOMPARE(tags, QStringList { u"hit"_s });
        }
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestCatalogState)
} // namespace tst_catalog_state
#include "tst_catalog_state.moc"
