/*
 * Checks that one call to invalidateCatalogItemCaches() makes everything derived from a catalogue
 * item fresh again. The tests go from the list of targets, through the rebuilding of each one, to
 * the values that open screens see. A fake backend answers with an item whose price is read anew
 * for each reply; storing another price stands for a change on the server. A test that needs
 * providers calls startContainer() itself, after init() has set up the backend and after any
 * overrides of its own are ready.
 */
#include "core/async/clock.h"
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/database_connection.h"
#include "core/offline/providers/connectivity_providers.h"
#include "core/offline/providers/database_providers.h"
#include "core/state/consumer.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "features/catalog/data/catalog_meta_providers.h"
#include "features/catalog/presentation/catalog_cache_invalidation.h"
#include "features/catalog/presentation/catalog_load_more.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/comparison_providers.h"
#include "features/configurator/data/configurator_catalog_providers.h"
#include "features/favorites/data/favorites_providers.h"
#include "features/services/data/catalog_backed_service_repository.h"
#include "features/services/data/service_providers.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_connectivity.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"
#include "support/signed_in_overrides.h"
#include "support/widget_helpers.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <map>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_catalog_cache_invalidation {

namespace {

const QString token = u"access-1"_s;
// The item route in init() spells this id out in its path, so the two have to change together.
const QString itemId = u"i1"_s;

// Stands for a screen's notifier that writes items: its Ref is the one the write refreshes
// through.
class ItemWriter : public Notifier<int>
{
public:
    // The value is of no interest; the test only fetches the notifier to get at its ref().
    int build(Ref &) override { return 0; }
};
const NotifierProvider<ItemWriter> itemWriterProvider {
    [] { return std::make_shared<ItemWriter>(); }, "itemWriterProvider"
};

// Keeps the order of the targets, so comparing the names checks the order of the list as well.
QStringList namesOf(const std::vector<CatalogCacheTarget> &targets)
{
    QStringList names;
    for (const CatalogCacheTarget &target : targets)
        names << QString::fromLatin1(target.name);
    return names;
}

// What becomes of the service list cache during an invalidation: the container's own hook is left
// in place, reading the hook throws, calling it throws, or it works and counts the call.
enum class Hook { None, ReadFails, ClearFails, Clears };

} // namespace

} // namespace tst_catalog_cache_invalidation
// Has to stand at global scope, hence the break in the namespace. It allows a Hook in a table
// column.
Q_DECLARE_METATYPE(tst_catalog_cache_invalidation::Hook)
namespace tst_catalog_cache_invalidation {

class TestCatalogCacheInvalidation : public QObject
{
    Q_OBJECT

private:
    // Holds the database file of the container. It is new for each test and row, so nothing stored
    // offline carries over.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeBackend> m_backend;
    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<ProviderContainer> m_container;
    // The price the server currently has. It is atomic, so the reply handlers may read it on
    // whatever thread the backend runs them.
    std::shared_ptr<std::atomic<int>> m_price;
    int m_clears = 0;

    // Reads the price at the time of the call. The reply handlers call it for each request, so a
    // stored price shows in the next answer without new routes.
    Json itemJson() const
    {
        return Json { { "id", itemId }, { "code", "PM-1-1" }, { "group", "monuments-single" },
            { "name", "Стела" }, { "uom", "шт" }, { "basePrice", double(m_price->load()) },
            { "productFamily", "PM-1" }, { "createdAt", "2024-01-01T00:00:00.000Z" },
            { "updatedAt", "2024-01-02T00:00:00.000Z" } };
    }

    // Adds the test's own overrides after those for a signed-in user with the fake backend, the
    // fake clock and a database in the temporary directory.
    void startContainer(std::vector<Override> extra = {})
    {
        std::vector<Override> overrides
            = signedInBackendOverrides(*m_backend, token, m_clock, m_dir->filePath(u"lapidor.db"_s));
        for (Override &o : extra)
            overrides.push_back(std::move(o));
        // The callback gives no delay for any failure, so a failed provider is not tried again by
        // itself. Extra builds would upset the counted warnings and the generations that the tests
        // compare.
        m_container = std::make_unique<ProviderContainer>(std::move(overrides),
            [](int, const std::exception_ptr &) -> std::optional<std::chrono::milliseconds> {
                return std::nullopt;
            });
    }

    // The price of the item as the comparison shows it, or -1 before it has one.
    double comparedPrice()
    {
        // Reads the provider directly, independent of the observers. The -1 cannot be mistaken for
        // either price used here, 100 or 150.
        const AsyncValue<QList<CatalogItem>> value = m_container->read(comparisonItemsProvider);
        return value.hasValue() && !value.value().isEmpty() ? value.value().first().basePrice : -1;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_clock = std::make_shared<FakeClock>();
        m_price = std::make_shared<std::atomic<int>>(100);
        m_clears = 0;
        m_backend = std::make_unique<FakeBackend>();
        m_backend->requireBearerToken(token);
        // Everything else the catalogue's lists ask is answered empty or plainly.
        m_backend->on(u"GET"_s, QRegularExpression(u"/api/.*"_s), FakeReply::json(Json::object()));
        // Groups and favourites are read as lists, so the plain object that the general route
        // gives would not do for them.
        m_backend->on(u"GET"_s, u"/api/catalog/groups"_s, FakeReply::json(Json::array()));
        m_backend->on(u"GET"_s, u"/api/favorites"_s, FakeReply::json(Json::array()));
        m_backend->on(u"GET"_s, u"/api/favorites/check"_s, FakeReply::json(Json { { "favorite", true } }));
        const auto item = [this] { return itemJson(); };
        // A function and not a fixed reply, so that the item is made when the request comes in.
        // The single page tells the list that there is nothing more to load.
        m_backend->on(u"GET"_s, u"/api/catalog/items"_s, [item](const RecordedRequest &) {
            return FakeReply::json(Json { { "items", Json::array({ item() }) }, { "total", 1 },
                { "page", 1 }, { "pageSize", 20 }, { "pages", 1 } });
        });
        m_backend->on(u"GET"_s, u"/api/catalog/items/i1"_s,
            [item](const RecordedRequest &) { return FakeReply::json(item()); });
    }

    void cleanup()
    {
        // Lets events that are already queued run while the container and the backend still exist.
        QCoreApplication::processEvents();
        // The container goes first, since its providers use the backend and the database file in
        // the directory.
        m_container.reset();
        m_backend.reset();
        m_dir.reset();
    }

    // Without an id only the shared targets are listed; with one, the item's own three follow
    // them. The order is pinned because the checks below address entries by position.
    void listsTargetsInOrder()
    {
        const QStringList common { u"catalogLoadMoreProvider"_s, u"catalogGroupsProvider"_s,
            u"catalogMetaProvider"_s, u"catalogGroupCountsProvider"_s,
            u"catalogVariantCountsProvider"_s, u"catalogVariantsProvider"_s,
            u"catalogSimilarItemsProvider"_s, u"comparisonItemsProvider"_s,
            u"catalogServicesProvider"_s, u"catalogServicesFilteredProvider"_s,
            u"configuratorModelsProvider"_s, u"fenceModelsProvider"_s,
            u"landscapingServicesProvider"_s, u"blgWorksProvider"_s, u"medallionPricesProvider"_s,
            u"favoritesProvider"_s };
        QCOMPARE(namesOf(catalogItemCacheProviders(std::nullopt)), common);

        const std::vector<CatalogCacheTarget> withId = catalogItemCacheProviders(itemId);
        const QStringList itemOnly { u"catalogItemProvider"_s, u"catalogServiceProvider"_s,
            u"isFavoriteProvider"_s };
        QCOMPARE(namesOf(withId), common + itemOnly);

        // Each entry is exactly one provider or one family; the item's are its own members.
        for (const CatalogCacheTarget &target : withId)
            QVERIFY2((target.provider == nullptr) != (target.family == nullptr), target.name);
        // The fixed positions 5, 6 and 9 are those of the names in the common list above. A family
        // as target covers all its members, whichever arguments they were made with.
        QCOMPARE(withId[5].family, static_cast<const FamilyBase *>(&catalogVariantsProvider));
        QCOMPARE(withId[6].family, static_cast<const FamilyBase *>(&catalogSimilarItemsProvider));
        QCOMPARE(
            withId[9].family, static_cast<const FamilyBase *>(&catalogServicesFilteredProvider));
        // The item's own targets start right after the common ones, at index 16.
        const size_t first = size_t(common.size());
        // Addresses are compared, so this also relies on the family giving the same provider
        // object each time it is asked with the same id.
        QCOMPARE(withId[first].provider,
            static_cast<const ProviderBase *>(&catalogItemProvider(itemId)));
        QCOMPARE(withId[first + 1].provider,
            static_cast<const ProviderBase *>(&catalogServiceProvider(itemId)));
        QCOMPARE(withId[first + 2].provider,
            static_cast<const ProviderBase *>(&isFavoriteProvider(itemId)));
    }

    // However the service list cache fares, every provider and every member of a family that
    // is listed is built anew.
    void invalidatesEveryTarget_data()
    {
        QTest::addColumn<Hook>("hook");
        QTest::addColumn<int>("clears");
        // The 0 here only means that the test's counter is not connected: the container's own hook
        // is in use and does not touch it.
        QTest::newRow("the container's service repository") << Hook::None << 0;
        QTest::newRow("reading the service repository fails") << Hook::ReadFails << 0;
        QTest::newRow("clearing the service list cache fails") << Hook::ClearFails << 0;
        QTest::newRow("service list cache cleared") << Hook::Clears << 1;
    }

    // Watches each target, notes the generation of each, invalidates once and expects each
    // generation to have risen. The two thrown errors must neither leave the call nor stop it from
    // reaching the remaining targets.
    void invalidatesEveryTarget()
    {
        QFETCH(Hook, hook);
        std::vector<Override> overrides;
        int *cleared = &m_clears;
        switch (hook) {
        case Hook::None:
            break;
        case Hook::ReadFails:
            // Throws while the provider is being built, so the invalidation never gets a function
            // to call. In the next case it gets one, and the call itself throws.
            overrides.push_back(catalogServiceCacheClearProvider.overrideWith(
                [](Ref &) -> CatalogServiceCacheClear { throw std::runtime_error("no services"); }));
            break;
        case Hook::ClearFails:
            overrides.push_back(catalogServiceCacheClearProvider.overrideWithValue(
                [] { throw std::runtime_error("cache locked"); }));
            break;
        case Hook::Clears:
            overrides.push_back(
                catalogServiceCacheClearProvider.overrideWithValue([cleared] { ++*cleared; }));
            break;
        }
        startContainer(std::move(overrides));
        // The item is a monument: the card of a service refuses it, once per build.
        for (int build = 0; build < 2; ++build)
            QTest::ignoreMessage(QtWarningMsg,
                "service-repo: item is not a service (item=i1, group=monuments-single, "
                "expected=services)");

        // Every target watched, the families through one member each.
        const CatalogSimilarItemsKey similarKey { u"monuments-single"_s, itemId };
        // Keeps the subscriptions until the end of the test. Without them the providers would have
        // no listener to keep them alive and to have them rebuilt.
        std::vector<ProviderSubscription> subscriptions;
        auto loading = std::make_shared<std::vector<bool>>();
        // Each watched provider gets its own slot, addressed by index because the vector still
        // grows. A slot starts as loading and is cleared by the listener; values that have no
        // loading state clear it at their first call.
        const auto watch = [&](const auto &p) {
            const size_t slot = loading->size();
            loading->push_back(true);
            subscriptions.push_back(m_container->listen(
                p,
                [loading, slot](const auto &value) {
                    if constexpr (requires { value.isLoading(); })
                        (*loading)[slot] = value.isLoading();
                    else
                        (*loading)[slot] = false;
                },
                true));
        };
        watch(catalogLoadMoreProvider);
        watch(catalogGroupsProvider);
        watch(catalogMetaProvider);
        watch(catalogGroupCountsProvider);
        watch(catalogVariantCountsProvider);
        // A family cannot be listened to as a whole, so one member stands for it; memberOf below
        // has to name the same member.
        watch(catalogVariantsProvider(u"PM-1"_s));
        watch(catalogSimilarItemsProvider(similarKey));
        watch(comparisonItemsProvider);
        watch(catalogServicesProvider);
        watch(catalogServicesFilteredProvider(ServiceFilters()));
        watch(configuratorModelsProvider);
        watch(fenceModelsProvider);
        watch(landscapingServicesProvider);
        watch(blgWorksProvider);
        watch(medallionPricesProvider);
        watch(favoritesProvider);
        watch(catalogItemProvider(itemId));
        watch(catalogServiceProvider(itemId));
        watch(isFavoriteProvider(itemId));
        // Leads from a family in the target list to its watched member. A family newly added to
        // the targets has to be added here and watched above, or at() throws.
        const std::map<const FamilyBase *, const ProviderBase *> memberOf {
            { &catalogVariantsProvider, &catalogVariantsProvider(u"PM-1"_s) },
            { &catalogSimilarItemsProvider, &catalogSimilarItemsProvider(similarKey) },
            { &catalogServicesFilteredProvider,
                &catalogServicesFilteredProvider(ServiceFilters()) },
        };
        // Settled first, so that no answer is still on its way when they are thrown away.
        QVERIFY(waitUntil([loading] { return std::ranges::none_of(*loading, std::identity()); }));

        const std::vector<CatalogCacheTarget> targets = catalogItemCacheProviders(itemId);
        std::vector<const ProviderBase *> watched;
        std::vector<quint64> before;
        for (const CatalogCacheTarget &target : targets) {
            watched.push_back(target.provider ? target.provider : memberOf.at(target.family));
            // A target that nobody built has no element, so a missing watch() call shows here
            // under the target's name.
            QVERIFY2(m_container->find(*watched.back()), target.name);
            before.push_back(m_container->find(*watched.back())->generation());
        }

        invalidateCatalogItemCaches(*m_container, itemId);

        // Nothing is awaited between the call and this check: the new builds must have begun by
        // now, even if their answers are still to come.
        for (size_t i = 0; i < targets.size(); ++i) {
            const auto element = m_container->find(*watched[i]);
            QVERIFY2(element && element->generation() > before[i], targets[i].name);
        }
        QFETCH(int, clears);
        QCOMPARE(m_clears, clears);
        // The rebuilt providers have sent new requests; waiting for them keeps answers from
        // arriving during the teardown.
        QVERIFY(waitUntil([loading] { return std::ranges::none_of(*loading, std::identity()); }));
    }

    // The service lists are memoised for 30 seconds: the invalidation empties the memo of the
    // container's repository, so an open list shows the new price at once.
    void openServiceListShowsTheChange()
    {
        startContainer();
        QObject list;
        double listed = -1;
        // The observation belongs to the list object, as it would to a widget on screen.
        observe(&list, *m_container, catalogServicesProvider,
            [&listed](const AsyncValue<QList<CatalogService>> &value) {
                if (value.hasValue() && !value.value().isEmpty())
                    listed = value.value().first().price;
            });
        QVERIFY(waitUntil([&] { return listed == 100; }));
        // The concrete type is needed to look into the memo; through the interface its keys would
        // be out of reach.
        const auto repository = std::dynamic_pointer_cast<CatalogBackedServiceRepository>(
            m_container->read(serviceRepositoryProvider));
        QVERIFY(repository);
        QCOMPARE(repository->cachedListKeys(), QStringList { u"true|"_s });

        const auto listings
            = [this] { return m_backend->requests(u"GET"_s, u"/api/catalog/items"_s).size(); };
        const qsizetype asked = listings();
        m_price->store(150);
        // Rebuilt without emptying the memo, the list is answered without asking the server.
        const quint64 generation = m_container->find(catalogServicesProvider)->generation();
        // The open list is built on this family, so it is rebuilt along with it, but the
        // repository and its memo stay untouched.
        m_container->invalidate(catalogServicesFilteredProvider);
        // Waits for a newer generation too; the old list is already settled, so checking
        // isLoading() alone could succeed before anything happened.
        QVERIFY(waitUntil([&] {
            const auto element = m_container->find(catalogServicesProvider);
            return element && element->generation() > generation
                && !m_container->read(catalogServicesProvider).isLoading();
        }));
        // The server already has 150, yet the list shows 100 and no request was made. This proves
        // that the memo answered, so the change below must come from emptying it.
        QCOMPARE(listed, 100.0);
        QCOMPARE(listings(), asked);

        invalidateCatalogItemCaches(*m_container, itemId);
        QVERIFY(waitUntil([&] { return listed == 150; }));
        // The memo was filled again with the same key, so it was emptied and not switched off.
        QCOMPARE(repository->cachedListKeys(), QStringList { u"true|"_s });
    }

    // After the item changed on the server, what screens watch shows it: through the
    // container, through a Ref, and through the container once the writing screen is gone.
    void watchedValuesShowTheChange_data()
    {
        QTest::addColumn<bool>("throughRef");
        QTest::addColumn<bool>("screenGone");
        QTest::newRow("container") << false << false;
        QTest::newRow("ref") << true << false;
        QTest::newRow("container after the screen is gone") << false << true;
    }

    // Two observers see the item in different ways: one through the comparison, one through the
    // item's own provider. Both must reach the new price, except that a screen already destroyed
    // gets no more updates.
    void watchedValuesShowTheChange()
    {
        QFETCH(bool, throughRef);
        QFETCH(bool, screenGone);
        startContainer();
        // The comparison starts out empty; without the item in it, gridPrice would never leave -1.
        m_container->read(comparisonProvider.notifier())->toggleItem(itemId);

        // The open comparison elsewhere, and the screen that writes the item.
        QObject grid;
        double gridPrice = -1;
        observe(&grid, *m_container, comparisonItemsProvider,
            [&gridPrice](const AsyncValue<QList<CatalogItem>> &value) {
                if (value.hasValue() && !value.value().isEmpty())
                    gridPrice = value.value().first().basePrice;
            });
        // Held by pointer so that the test can destroy it midway, which ends its observation.
        auto screen = std::make_unique<QObject>();
        double screenPrice = -1;
        observe(screen.get(), *m_container, catalogItemProvider(itemId),
            [&screenPrice](const AsyncValue<CatalogItem> &value) {
                if (value.hasValue())
                    screenPrice = value.value().basePrice;
            });
        // Both must have loaded the old price before it changes. Otherwise a late first load could
        // deliver 150 and pass for the effect of the invalidation.
        QVERIFY(waitUntil([&] { return gridPrice == 100 && screenPrice == 100; }));

        m_price->store(150);
        if (screenGone) {
            screen.reset();
            QCoreApplication::processEvents(); // its item provider goes with it
        }
        // A Ref and the container are separate ways into the same invalidation. The Ref comes from
        // a provider that has nothing to do with the item, so the refresh cannot rest on a
        // dependency between them.
        if (throughRef)
            invalidateCatalogItemCaches(
                m_container->read(itemWriterProvider.notifier())->ref(), itemId);
        else
            invalidateCatalogItemCaches(*m_container, itemId);

        QVERIFY(waitUntil([&] { return gridPrice == 150; }));
        if (screenGone) {
            // The last value the screen saw before it went; its callback must not have run since.
            QCOMPARE(screenPrice, 100.0);
        } else {
            QVERIFY(waitUntil([&] { return screenPrice == 150; }));
        }
        QCOMPARE(comparedPrice(), 150.0);
    }
};

LAPIDOR_TEST_MAIN(TestCatalogCacheInvalidation)
} // namespace tst_catalog_cache_invalidation
#include "tst_catalog_cache_invalidation.moc"
