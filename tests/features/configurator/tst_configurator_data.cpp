/*
 * Checks the configurator's catalogue data and the picker sheet that shows it. Provider tests
 * answer HTTP requests from a fake backend and then look at both the result and the requests sent;
 * rule tests call the sorting functions directly with lists of items; picker tests put ready lists
 * in place of the providers and work the real sheet. init() prepares the folder, the clock and the
 * backend, but each test that needs a container starts it itself, after deciding on its replies
 * and overrides. Results arrive asynchronously, so tests wait through runTask, waitUntil or QTRY_
 * macros before they compare.
 */
#include "core/utils/app_assets.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/state_view.h"
#include "features/catalog/presentation/catalog_cache_invalidation.h"
#include "features/configurator/data/configurator_catalog_providers.h"
#include "features/configurator/presentation/catalog_picker_sheet.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_stela_forms.h"
#include "support/no_retry.h"
#include "support/run_task.h"
#include "support/signed_in_overrides.h"
#include "support/widget_helpers.h"

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

// Lets PickerKind be a column of a data table. The macro has to stand outside any namespace, hence
// the full name.
Q_DECLARE_METATYPE(lapidor::PickerKind)

namespace tst_configurator_data {

namespace {

// The backend demands it and the signed-in overrides are given it; both take it from here so that
// they agree.
const QString token = u"access-1"_s;

using PriceMap = QMap<QString, double>;

// A catalogue item as the server would send it. The id is made of code and group, so two items
// with the same code and group share an id as well, and an empty name is filled in from the code.
Json itemJson(const QString &code, const QString &group, double price = 10,
    const QString &name = QString(), const QStringList &images = {})
{
    return Json { { "id", u"id-"_s + code + u"-"_s + group }, { "code", code }, { "group", group },
        { "name", name.isEmpty() ? u"Позиция "_s + code : name }, { "uom", "pcs" },
        { "basePrice", price }, { "images", images }, { "createdAt", "2024-01-01T00:00:00.000Z" },
        { "updatedAt", "2024-01-02T00:00:00.000Z" } };
}

// Goes through the JSON, so the items in the rule and picker tests have passed the same parsing as
// those from the backend.
CatalogItem item(const QString &code, const QString &group, double price = 10,
    const QString &name = QString())
{
    return CatalogItem::fromJson(itemJson(code, group, price, name));
}

// One page of the items as the server cuts it, by the request's page and page size.
FakeReply pageOf(const QList<Json> &items, const RecordedRequest &request)
{
    // A request without a page means the first one, and numbers below 1 are raised to 1.
    const int page = std::max(1, request.queryValue(u"page"_s).value_or(u"1"_s).toInt());
    const int pageSize = request.queryValue(u"pageSize"_s).value_or(u"20"_s).toInt();
    Json list = Json::array();
    // Page 2 of 301 items at 300 a page runs from index 300 up to min(301, 600), which is one
    // item; a page past the end comes out empty. The casts give std::min two arguments of one
    // type.
    for (qsizetype i = qsizetype(page - 1) * pageSize; i < std::min(items.size(), qsizetype(page) * pageSize); ++i)
        list.push_back(items.at(i));
    // Rounds up: 1500 items give 1799 / 300 = 5 pages, 1501 give 1800 / 300 = 6.
    const int pages = int((items.size() + pageSize - 1) / pageSize);
    return FakeReply::json(Json { { "items", list }, { "total", items.size() }, { "page", page },
        { "pageSize", pageSize }, { "pages", pages } });
}

// Keeps the order, so comparing the codes checks the order of the list too.
QStringList codesOf(const QList<CatalogItem> &items)
{
    QStringList codes;
    for (const CatalogItem &i : items)
        codes << i.code;
    return codes;
}

// Every form of a shipped outline file: an object with a list of at least 3 number pairs.
void checkOutlineFile(const QString &path)
{
    const QMap<QString, Json> entries = configuratorJsonAsset(path);
    // Without this an empty map would pass, as the loop below would have nothing to check.
    QVERIFY2(!entries.isEmpty(), qPrintable(path));
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const Json &entry = it.value();
        QVERIFY2(entry.is_object() && entry.contains("pts") && entry["pts"].is_array(),
            qPrintable(it.key()));
        int pairs = 0;
        for (const Json &point : entry["pts"]) {
            // The type checks come before the reads, because get<double>() throws on a value that
            // is not a number. x must lie within -0.5 to 0.5 and y within 0 to 1, bounds included.
            if (point.is_array() && point.size() >= 2 && point[0].is_number() && point[1].is_number()
                && point[0].get<double>() >= -0.5 && point[0].get<double>() <= 0.5
                && point[1].get<double>() >= 0 && point[1].get<double>() <= 1)
                ++pairs;
        }
        // Good points are counted and compared with the whole list, so one bad point fails the
        // form even when three others are fine.
        QVERIFY2(pairs >= 3 && pairs == int(entry["pts"].size()), qPrintable(it.key()));
        // The aspect may be left out, but one that is given has to be a positive number.
        if (entry.contains("aspect"))
            QVERIFY2(entry["aspect"].is_number() && entry["aspect"].get<double>() > 0, qPrintable(it.key()));
    }
}

// In the viewport's coordinates, so a click at this point must be sent to the viewport and not to
// the view.
QPoint centreOfRow(QListView *view, int row)
{
    return view->visualRect(view->model()->index(row, 0)).center();
}

} // namespace

class TestConfiguratorData : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeBackend> m_backend;
    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<ProviderContainer> m_container;

    // Needs the folder, clock and backend from init(). The overrides go in through the
    // constructor, so a test gathers its own first and hands them over in extra.
    void startContainer(std::vector<Override> extra = {})
    {
        std::vector<Override> overrides
            = signedInBackendOverrides(*m_backend, token, m_clock, m_dir->filePath(u"lapidor.db"_s));
        for (Override &o : extra)
            overrides.push_back(std::move(o));
        m_container = std::make_unique<ProviderContainer>(std::move(overrides), noRetry);
    }

    // The picker's lists given directly.
    void startWithLists(const QList<CatalogItem> &models, const QList<CatalogItem> &services = {})
    {
        // With both lists given, the picker gets its models and services without a request to the
        // backend.
        startContainer({ configuratorModelsProvider.overrideWithValue(models),
            landscapingServicesProvider.overrideWithValue(services) });
    }

    // Groups are mixed on purpose: a filtered list has to drop the others and keep this order. For
    // one person that leaves PM-11-1, PM-61-2, PM-12-3; for two it leaves PM-41-1, PM-42-1.
    static QList<CatalogItem> models()
    {
        return { item(u"PM-11-1"_s, u"monuments-single"_s, 500.5, u"Стела «Классика»"_s),
            item(u"PM-41-1"_s, u"monuments-double"_s, 900, u"Памятник двойной «Семейный»"_s),
            item(u"PM-61-2"_s, u"monuments-exclusive"_s, 2400, u"Памятник «Лебедь»"_s),
            item(u"PM-12-3"_s, u"monuments-single"_s, 450, u"Стела «Арка»"_s),
            item(u"PM-42-1"_s, u"monuments-double"_s, 950, u"Памятник двойной «Арка»"_s) };
    }

private Q_SLOTS:
    // No container here, because its overrides differ from test to test.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_clock = std::make_shared<FakeClock>();
        m_backend = std::make_unique<FakeBackend>();
        m_backend->requireBearerToken(token);
    }

    void cleanup()
    {
        // Lets work already queued finish while the container and the backend still exist.
        QCoreApplication::processEvents();
        // The container goes first, since its overrides were made from the backend and from a
        // database path inside the folder.
        m_container.reset();
        m_backend.reset();
        m_dir.reset();
    }

    // The works list reads services in pages of 300, at most 5: a catalogue of exactly 1500
    // is read whole, one more is cut.
    void worksListReadsPagesOf300_data()
    {
        QTest::addColumn<int>("services");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("truncated");
        // The first reply says there are 2 pages, so a second request fetches the one item left
        // over.
        QTest::newRow("301: two pages") << 301 << 2 << false;
        // 5 × 300 fills the limit exactly. The reply gives 5 pages in all, so nothing was cut and
        // the flag stays false.
        QTest::newRow("1500: five pages, the last says no more") << 1500 << 5 << false;
        // The reply gives 6 pages. The sixth is not requested, and the flag has to say so.
        QTest::newRow("1501: cut after five pages") << 1501 << 5 << true;
    }

    void worksListReadsPagesOf300()
    {
        QFETCH(int, services);
        QFETCH(int, requests);
        QFETCH(bool, truncated);
        QList<Json> items;
        // The codes must all differ, because the works are kept by code and a repeated one would
        // make the result smaller than the number of items.
        for (int i = 0; i < services; ++i)
            items << itemJson(u"BLG-%1"_s.arg(i + 1, 4, 10, QLatin1Char('0')), u"services"_s);
        // The list is copied into the handler, so it does not depend on the test's local variable.
        m_backend->on(u"GET"_s, u"/api/catalog/items"_s,
            [items](const RecordedRequest &request) { return pageOf(items, request); });
        startContainer();

        const BlgWorkList works = runTask(m_container->read(blgWorksProvider.future()), 60000);
        QCOMPARE(works.truncated, truncated);
        // For 1501 services 1500 works come back: the item on page 6 is missing.
        QCOMPARE(works.works.size(), std::min(services, 1500));
        const QList<RecordedRequest> sent = m_backend->requests(u"GET"_s, u"/api/catalog/items"_s);
        QCOMPARE(sent.size(), requests);
        for (int i = 0; i < sent.size(); ++i) {
            QCOMPARE(sent[i].queryValue(u"groups"_s), u"services"_s);
            QCOMPARE(sent[i].queryValue(u"pageSize"_s), u"300"_s);
            QCOMPARE(sent[i].queryValue(u"active"_s), u"true"_s);
            // Pages are asked for in order, one request each. A first request that leaves the page
            // out is accepted too.
            QCOMPARE(sent[i].queryValue(u"page"_s).value_or(u"1"_s), QString::number(i + 1));
        }
    }

    void worksCodes_data()
    {
        QTest::addColumn<QList<CatalogItem>>("items");
        // The alias is needed for QFETCH: a map type written out there would be split into two
        // macro arguments at its comma.
        QTest::addColumn<PriceMap>("works"); // code → price
        // Each rejected code breaks one condition: lower case, a letter before the prefix, no
        // hyphen.
        QTest::newRow("only BLG- in capitals at the start")
            << QList<CatalogItem> { item(u"BLG-21"_s, u"services"_s, 5), item(u"blg-22"_s, u"services"_s),
                   item(u"XBLG-23"_s, u"services"_s), item(u"BLG23"_s, u"services"_s) }
            << PriceMap { { u"BLG-21"_s, 5 } };
        QTest::newRow("a later item of a code wins")
            << QList<CatalogItem> { item(u"BLG-01"_s, u"services"_s, 5), item(u"BLG-01"_s, u"services"_s, 7) }
            << PriceMap { { u"BLG-01"_s, 7 } };
    }

    void worksCodes()
    {
        QFETCH(QList<CatalogItem>, items);
        QFETCH(PriceMap, works);
        // Reduced to prices, since the price is what tells two items of one code apart.
        PriceMap prices;
        const QMap<QString, CatalogItem> map = blgWorksFrom(items);
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            prices.insert(it.key(), it.value().basePrice);
        QCOMPARE(prices, works);
    }

    void medallionCodes_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<double>("lastKeyPrice"); // items cost 100, 101, ... in order
        // "M5" lacks the hyphen, "MM-1" has two letters, "К-01" another letter and "М-" nothing
        // after the hyphen. The last key left is М-05, second in the list, hence 101.
        QTest::newRow("trimmed, either alphabet and case; the rest skipped")
            << QStringList { u" m-03 "_s, u"М-05"_s, u"M5"_s, u"MM-1"_s, u"К-01"_s, u"М-"_s }
            << QStringList { u"М-03"_s, u"М-05"_s } << 101.0;
        // The three are priced 100, 101 and 102 in order, so 102 under the single Cyrillic key
        // shows that the last one replaced the others.
        QTest::newRow("m-07, Latin M-07 and Cyrillic М-07 are one key; the last wins")
            << QStringList { u"m-07"_s, u"M-07"_s, u"М-07"_s } << QStringList { u"М-07"_s } << 102.0;
        // Only the leading letter is made a capital; the "a" at the end stays small.
        QTest::newRow("lower-case Cyrillic м, the rest kept as written")
            << QStringList { u"м-10a"_s } << QStringList { u"М-10a"_s } << 100.0;
    }

    void medallionCodes()
    {
        QFETCH(QStringList, codes);
        QFETCH(QStringList, keys);
        QFETCH(double, lastKeyPrice);
        QList<CatalogItem> items;
        // The price marks the item's place in the list, which is how the test sees which of
        // several equal codes won.
        for (int i = 0; i < codes.size(); ++i)
            items << item(codes[i], u"accessories-medallions"_s, 100 + i);
        const QMap<QString, double> prices = medallionPricesFrom(items);
        // QMap gives its keys sorted, so the expected lists are written in sorted order, not in
        // the order of the codes.
        QCOMPARE(prices.keys(), keys);
        QCOMPARE(prices.value(keys.last()), lastKeyPrice);
    }

    // The group first; the search "медальон" only when the group gives no code; a failed group
    // read fails the prices without a search.
    void medallionPricesFallBackToSearch_data()
    {
        QTest::addColumn<QList<Json>>("inGroup");
        QTest::addColumn<QList<Json>>("found");
        QTest::addColumn<int>("groupStatus");
        QTest::addColumn<int>("searches");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("missing");
        const QList<Json> coded { itemJson(u"М-01"_s, u"accessories-medallions"_s, 125) };
        // In the right group but with a code that gives no medallion key, so the group read
        // succeeds and still yields nothing.
        const QList<Json> uncoded { itemJson(u"AK-43-1"_s, u"accessories-medallions"_s, 95) };
        const QList<Json> elsewhere { itemJson(u"M-07"_s, u"other"_s, 335) };
        QTest::newRow("from the group") << coded << elsewhere << 200 << 0 << QStringList { u"М-01"_s } << false;
        // The Latin M-07 found in another group comes out under its Cyrillic key, so search
        // results go through the same rule as the group's.
        QTest::newRow("the group has none: the search")
            << uncoded << elsewhere << 200 << 1 << QStringList { u"М-07"_s } << false;
        // The search finds no code either. That is not an error: the list is empty and marked as
        // missing.
        QTest::newRow("none anywhere") << uncoded << uncoded << 200 << 1 << QStringList {} << true;
        // The search would have had an answer here, so zero searches shows that the failure was
        // not covered up by the fallback. No list comes back, so keys and missing are not compared
        // in this row.
        QTest::newRow("the group read fails") << coded << elsewhere << 400 << 0 << QStringList {} << false;
    }

    void medallionPricesFallBackToSearch()
    {
        QFETCH(QList<Json>, inGroup);
        QFETCH(QList<Json>, found);
        QFETCH(int, groupStatus);
        QFETCH(int, searches);
        QFETCH(QStringList, keys);
        QFETCH(bool, missing);
        m_backend->on(u"GET"_s, u"/api/catalog/items"_s,
            [inGroup, found, groupStatus](const RecordedRequest &request) {
                // Both kinds of request go to one address. The search text tells them apart and
                // has to be tested first, or a failing group status would hit the search as well.
                if (request.queryValue(u"search"_s) == u"медальон"_s)
                    return pageOf(found, request);
                if (groupStatus != 200)
                    return FakeReply::json(Json { { "message", "Неверный запрос" } }, groupStatus);
                return pageOf(inGroup, request);
            });
        startContainer();

        std::optional<MedallionPriceList> prices;
        bool failed = false;
        // A failed provider throws out of runTask. It is caught and noted, so that one test body
        // serves both outcomes.
        try {
            prices = runTask(m_container->read(medallionPricesProvider.future()));
        } catch (const std::exception &) {
            failed = true;
        }
        QCOMPARE(failed, groupStatus != 200);
        // Read again without waiting: the state the provider is left in must report the failure
        // just as the future did.
        QCOMPARE(priceLoadFailed(m_container->read(medallionPricesProvider)), failed);
        const QList<RecordedRequest> sent = m_backend->requests(u"GET"_s, u"/api/catalog/items"_s);
        // The group is asked before anything else, whatever comes after.
        QCOMPARE(sent.first().queryValue(u"groups"_s), u"accessories-medallions"_s);
        QCOMPARE(sent.first().queryValue(u"pageSize"_s), u"50"_s);
        int searched = 0;
        for (const RecordedRequest &request : sent) {
            if (request.queryValue(u"search"_s)) {
                ++searched;
                // The search goes over the whole catalogue; with the group still set it could not
                // find the medallion filed elsewhere.
                QVERIFY(!request.queryValue(u"groups"_s));
                QCOMPARE(request.queryValue(u"pageSize"_s), u"50"_s);
            }
        }
        QCOMPARE(searched, searches);
        // Empty when the group read failed, so there is nothing to compare in that case.
        if (prices) {
            QCOMPARE(prices->prices.keys(), keys);
            QCOMPARE(prices->missing, missing);
        }
    }

    // A saved item reaches whoever listens through the catalogue's invalidation; the lists stay
    // after their last reader has gone.
    void invalidationReachesListeners()
    {
        // Shared with the reply handler, so a new price takes effect from the next request on;
        // atomic, so it does not matter which thread runs the handler.
        auto price = std::make_shared<std::atomic<int>>(180);
        m_backend->on(u"GET"_s, u"/api/catalog/items"_s, [price](const RecordedRequest &request) {
            return pageOf({ itemJson(u"BLG-18"_s, u"services"_s, price->load()) }, request);
        });
        startContainer();

        // Read once with nobody listening: kept all the same.
        QCOMPARE(runTask(m_container->read(landscapingServicesProvider.future())).size(), 1);
        // Gives a cleanup of unused providers the chance to run; without it the check below would
        // prove little.
        QCoreApplication::processEvents();
        QVERIFY(m_container->find(landscapingServicesProvider));

        // No price in this test is -1, so 180 can only have come through the listener.
        double seen = -1;
        ProviderSubscription listening = m_container->listen(blgWorksProvider,
            [&seen](const AsyncValue<BlgWorkList> &value) {
                // While reloading, a value may still carry the old data, so only one that has
                // finished loading is taken.
                if (const BlgWorkList *works = value.valueOrNull(); works && !value.isLoading())
                    seen = works->works.value(u"BLG-18"_s).basePrice;
            },
            true);
        QVERIFY(waitUntil([&] { return seen == 180; }));

        // The price has to change before the invalidation, or the reload could fetch the old one
        // again.
        price->store(200);
        invalidateCatalogItemCaches(*m_container);
        QVERIFY(waitUntil([&] { return seen == 200; }));
        // The services list, read earlier with nobody listening, must have been renewed too and
        // not just the works.
        QCOMPARE(runTask(m_container->read(landscapingServicesProvider.future())).first().basePrice, 200.0);
    }

    void shippedOutlinesParse_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("forms") << u"assets/web3d/forms.json"_s;
        QTest::newRow("contours") << u"assets/web3d/contours.json"_s;
    }

    void shippedOutlinesParse()
    {
        QFETCH(QString, path);
        // The checks sit in a helper that returns early on failure; nothing follows the call, so
        // no later step runs on a broken file.
        checkOutlineFile(path);
    }

    // The contours cover the development catalogue's model families; the overlay's entries
    // replace the shipped ones of their key and add the others.
    void contoursTakeTheOverlay()
    {
        // A triangle, the smallest outline the shape rule accepts.
        const Json form { { "pts", Json::array({ Json::array({ -0.5, 0 }), Json::array({ 0.5, 0 }),
                                       Json::array({ 0, 1 }) }) } };
        // One key that ships and one that does not, so replacing and adding are both tried.
        const auto shared = std::make_shared<FixedSharedStelaFormStore>(
            QMap<QString, Json> { { u"PM-11"_s, form }, { u"NEW-1"_s, form } });
        startContainer({ stelaFormsSyncProvider.overrideWithValue(memoryStelaFormsSync(
            std::make_shared<MemoryLocalStelaForms>(), shared)) });
        // Read straight from the asset, past the provider, so it serves as the measure without the
        // overlay.
        const QMap<QString, Json> shipped = configuratorJsonAsset(u"assets/web3d/contours.json"_s);
        for (const QString &family : { u"PM-11"_s, u"PM-24"_s, u"PM-41"_s, u"PM-45"_s, u"PM-61"_s, u"PM-65"_s })
            QVERIFY2(shipped.contains(family), qPrintable(family));

        const QMap<QString, Json> contours = runTask(m_container->read(stelaContoursProvider.future()));
        QCOMPARE(contours.value(u"PM-11"_s), form);
        QCOMPARE(contours.value(u"NEW-1"_s), form);
        // A key the overlay does not mention keeps its shipped outline.
        QCOMPARE(contours.value(u"PM-12"_s), shipped.value(u"PM-12"_s));
        // Two entries were laid over but only one is new: PM-11 takes the place of its namesake,
        // NEW-1 adds one.
        QCOMPARE(contours.size(), shipped.size() + 1);
    }

    void decorManifestRule_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("names");
        // The name is the file's own, without folders and ending, so a picture in a sub-folder
        // loses the sub-folder's name.
        QTest::newRow("under the decor folder, sub-folders too")
            << QStringList { u"assets/web3d/decor/angel.png"_s, u"assets/web3d/decor/sub/doves.png"_s }
            << QStringList { u"angel"_s, u"doves"_s };
        // One condition fails in each path: ending in capitals, another ending, a folder that
        // merely begins alike, a decor folder in another place, and a path that does not start at
        // assets.
        QTest::newRow("only .png in lower case, only that folder")
            << QStringList { u"assets/web3d/decor/rose.PNG"_s, u"assets/web3d/decor/rose.jpg"_s,
                   u"assets/web3d/decorx/a.png"_s, u"assets/web3d/tex/decor/b.png"_s,
                   u"web3d/decor/c.png"_s }
            << QStringList {};
    }

    void decorManifestRule()
    {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, names);
        QStringList got = decorNamesFrom(paths).values();
        // A set has no fixed order, so the names are sorted before they meet the expected list.
        got.sort();
        QCOMPARE(got, names);
    }

    // The manifest lists what the build ships: the outline files and the decor pictures.
    void shippedDecorFromTheManifest()
    {
        const QStringList manifest = appAssetManifest();
        QVERIFY(manifest.contains(u"assets/web3d/forms.json"_s));
        QVERIFY(manifest.contains(u"assets/web3d/contours.json"_s));
        startContainer();
        // Read through the provider, so this covers the way from the manifest to the names and not
        // the naming rule alone.
        const QSet<QString> decor = runTask(m_container->read(decorAssetsProvider.future()));
        for (const QString &name : { u"cross_orthodox"_s, u"angel"_s, u"candle"_s, u"rose"_s })
            QVERIFY2(decor.contains(name), qPrintable(name));
        const QMap<QString, Json> forms = runTask(m_container->read(stelaFormsProvider.future()));
        QVERIFY(forms.size() >= 3);
    }

    // One person: single and exclusive models; two to four: double ones.
    void pickerGroupsFollowPersonCount_data()
    {
        QTest::addColumn<int>("persons");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("codes");
        // In the order of models(), exclusive between the two single ones, because the sheet must
        // not regroup them.
        const QStringList singles { u"PM-11-1"_s, u"PM-61-2"_s, u"PM-12-3"_s };
        const QStringList doubles { u"PM-41-1"_s, u"PM-42-1"_s };
        QTest::newRow("1") << 1 << u"Модели — одиночные"_s << singles;
        QTest::newRow("2") << 2 << u"Модели — двойные"_s << doubles;
        QTest::newRow("4") << 4 << u"Модели — двойные"_s << doubles;
    }

    void pickerGroupsFollowPersonCount()
    {
        QFETCH(int, persons);
        QFETCH(QString, title);
        QFETCH(QStringList, codes);
        startWithLists(models());
        // A local made after the container, so it is gone before cleanup() resets what it refers
        // to.
        CatalogPickerSheet sheet(*m_container, stelaModelPickerSettings(persons));
        // The list reaches the sheet asynchronously, even one given by an override, so the test
        // waits for the view to switch.
        QTRY_COMPARE(sheet.view(), CatalogPickerSheet::View::Items);
        QCOMPARE(requireChild<QLabel>(&sheet, u"picker-title"_s)->text(), title);
        QCOMPARE(codesOf(sheet.shownItems()), codes);
    }

    // Typing filters once, 250 ms after the last key; Enter at once; the clear button shows
    // while a query is in force and empties it at once.
    void pickerSearch()
    {
        startWithLists(models());
        CatalogPickerSheet sheet(*m_container, stelaModelPickerSettings(1));
        sheet.resize(480, 700);
        // Shown because the checks below use isVisible(), which is false for the children of a
        // window not on screen.
        sheet.show();
        QTRY_COMPARE(sheet.view(), CatalogPickerSheet::View::Items);
        QLineEdit *search = sheet.searchField();

        typeText(search, u"pm-"_s);
        // 200 ms after "pm-", then 200 ms after "12": 400 ms in all, yet the second typing started
        // the pause afresh, so nothing is applied until 50 ms more have passed.
        m_clock->advance(std::chrono::milliseconds(200));
        typeText(search, u"12"_s);
        m_clock->advance(std::chrono::milliseconds(200));
        QCOMPARE(sheet.shownItems().size(), 3); // nothing applied yet
        QVERIFY(!sheet.clearAction()->isVisible());
        m_clock->advance(std::chrono::milliseconds(50));
        QCOMPARE(sheet.query(), u"pm-12"_s);
        // Typed in small letters and found in capitals, so case does not count.
        QCOMPARE(codesOf(sheet.shownItems()), QStringList { u"PM-12-3"_s });
        QVERIFY(sheet.clearAction()->isVisible());

        // By name, trimmed, on Enter.
        retypeText(search, u"  «классика» "_s);
        // The clock stands still here, so it is Enter alone that applies the text. "Классика" is
        // in the name and not in the code, which shows that names are searched as well.
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(codesOf(sheet.shownItems()), QStringList { u"PM-11-1"_s });

        retypeText(search, u"нет такого"_s);
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(sheet.view(), CatalogPickerSheet::View::NothingFound);
        QCOMPARE(requireChild<QLabel>(&sheet, u"picker-note"_s)->text(), u"Ничего не найдено"_s);
        // The field has to stay, or there would be no way to change a query that finds nothing.
        QVERIFY(search->isVisible());

        // Only spaces: every item, and the clear button stays.
        retypeText(search, u"   "_s);
        QTest::keyClick(search, Qt::Key_Return);
        QCOMPARE(sheet.shownItems().size(), 3);
        // Spaces filter nothing out, but they are a query in force all the same, so there is still
        // something to clear.
        QVERIFY(sheet.clearAction()->isVisible());

        // Left without Enter and without time passing, so the pause is still running when the
        // clear button is pressed.
        retypeText(search, u"арка"_s);
        sheet.clearAction()->trigger();
        QCOMPARE(search->text(), QString());
        QCOMPARE(sheet.query(), QString());
        QVERIFY(!sheet.clearAction()->isVisible());
        // Four times the pause. Clearing must have called off the pending query, or "арка" would
        // now cut the list down.
        m_clock->advance(std::chrono::seconds(1)); // the typed text is not applied later
        QCOMPARE(sheet.shownItems().size(), 3);
    }

    // A group without items says so without heading or search, whatever was typed; a failed
    // list shows the failure and "Повторить" loads it again.
    void pickerEmptyAndFailed()
    {
        // Counts the loads across calls: the first finds 0 and throws, the one after the retry
        // returns the item.
        auto attempts = std::make_shared<int>(0);
        startContainer({ landscapingServicesProvider.overrideWith(
                             [attempts](Ref &) -> QCoro::Task<QList<CatalogItem>> {
                                 if ((*attempts)++ == 0)
                                     throw std::runtime_error("connection refused");
                                 co_return QList<CatalogItem> { item(u"SV-1"_s, u"services"_s, 40,
                                     u"Укладка плитки"_s) };
                             }),
            fenceModelsProvider.overrideWithValue({}) });

        CatalogPickerSheet fences(*m_container, fenceModelPickerSettings());
        QTRY_COMPARE(fences.view(), CatalogPickerSheet::View::Empty);
        QCOMPARE(requireChild<QLabel>(&fences, u"picker-note"_s)->text(), u"Пусто в каталоге"_s);
        // isHidden() and not isVisible(): this sheet is never shown, so its children would all be
        // invisible, whereas isHidden() tells those hidden on purpose.
        QVERIFY(fences.searchField()->isHidden());
        QVERIFY(requireChild<QLabel>(&fences, u"picker-title"_s)->isHidden());
        // An empty group stays empty and does not turn into "nothing found", which is kept for
        // lists that have items.
        fences.applyQuery(u"ограда"_s);
        QCOMPARE(fences.view(), CatalogPickerSheet::View::Empty);

        CatalogPickerSheet services(*m_container, landscapingServicePickerSettings());
        services.resize(480, 600);
        services.show();
        QTRY_COMPARE(services.view(), CatalogPickerSheet::View::Error);
        QCOMPARE(services.stateView()->title(), u"Не удалось загрузить каталог."_s);
        // The cause thrown above is for the program; the user gets the fixed title and no
        // technical text.
        QVERIFY(!services.stateView()->text().contains(u"connection refused"_s));
        QVERIFY(services.itemView()->isHidden());
        // A real click, so the button's connection to the reload is tested along with it.
        QTest::mouseClick(services.stateView()->retryButton(), Qt::LeftButton);
        QTRY_COMPARE(services.view(), CatalogPickerSheet::View::Items);
        QCOMPARE(codesOf(services.shownItems()), QStringList { u"SV-1"_s });
        QCOMPARE(requireChild<QLabel>(&services, u"picker-title"_s)->text(), u"Услуги благоустройства"_s);
    }

    // The sheet hands back the item clicked, Enter's item, or none when dismissed; a single
    // model for several persons asks first.
    void pickerReturnsThePick_data()
    {
        QTest::addColumn<int>("persons");
        QTest::addColumn<QString>("how"); // click, enter, escape
        QTest::addColumn<QString>("picked"); // empty: none
        QTest::newRow("click, one person") << 1 << u"click"_s << u"PM-11-1"_s;
        // The second tile for one person is PM-61-2, since the double model between the two is
        // filtered out.
        QTest::newRow("enter on the second tile") << 1 << u"enter"_s << u"PM-61-2"_s;
        QTest::newRow("dismissed") << 1 << u"escape"_s << QString();
        QTest::newRow("double model, two persons") << 2 << u"click"_s << u"PM-41-1"_s;
    }

    void pickerReturnsThePick()
    {
        QFETCH(int, persons);
        QFETCH(QString, how);
        QFETCH(QString, picked);
        startWithLists(models());
        QWidget window;
        window.resize(800, 700);
        window.show();
        // Notes each time the picker asks to reduce the persons, with the count it was given.
        auto asked = std::make_shared<QList<int>>();
        // The task is kept and awaited at the end, because the test has to work the open sheet in
        // between.
        auto task = pickModel(&window, *m_container, PickerKind::model, persons,
            [asked](int count) -> QCoro::Task<bool> {
                // Refuses, so a pick that asked when it should not would be noticed twice: by the
                // entry here and by the refusal.
                asked->append(count);
                co_return false;
            });
        BottomSheet *sheet = nullptr;
        // The assignment inside the condition keeps the sheet as soon as it turns up among the
        // window's children.
        QVERIFY(waitUntil([&] { return (sheet = window.findChild<BottomSheet *>()) != nullptr; }));
        auto *body = requireChild<CatalogPickerSheet>(sheet, u"catalog-picker-sheet"_s);
        QTRY_COMPARE(body->view(), CatalogPickerSheet::View::Items);
        QListView *view = body->itemView();
        // Items in the model are not enough: until the view is laid out a tile has no width, and
        // the click would have no place to go.
        QTRY_VERIFY(view->visualRect(view->model()->index(0, 0)).width() > 0);
        if (how == u"click"_s) {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centreOfRow(view, 0));
        } else if (how == u"enter"_s) {
            // Enter goes to the current item, so the second row is made current first; row 0 would
            // not tell it apart from the click case.
            view->setFocus();
            view->setCurrentIndex(view->model()->index(1, 0));
            QTest::keyClick(view, Qt::Key_Return);
        } else {
            // Sent to the search field, so Escape must close the sheet from there too.
            QTest::keyClick(body->searchField(), Qt::Key_Escape);
        }
        const std::optional<CatalogItem> result = runTask(std::move(task));
        // No pick and the empty string of the data row meet as equal here.
        QCOMPARE(result ? result->code : QString(), picked);
        // Each row has either one person or a double model, so no question is due.
        QVERIFY(asked->isEmpty());
    }

    // Only a stela model outside the double groups, picked while there are several persons,
    // asks to go down to one person.
    void pickerAsksBeforeReducingPersons_data()
    {
        QTest::addColumn<PickerKind>("kind");
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("persons");
        QTest::addColumn<bool>("asks");
        // The question needs three things at once: a stela model, a group that is not double, and
        // more than one person. Each row expecting false takes away one of them.
        QTest::newRow("single model, two persons") << PickerKind::model << u"monuments-single"_s << 2 << true;
        QTest::newRow("exclusive model, four persons") << PickerKind::model << u"monuments-exclusive"_s << 4 << true;
        QTest::newRow("double model, two persons") << PickerKind::model << u"monuments-double"_s << 2 << false;
        QTest::newRow("single model, one person") << PickerKind::model << u"monuments-single"_s << 1 << false;
        QTest::newRow("fence model, two persons") << PickerKind::fence << u"fences-granite"_s << 2 << false;
    }

    void pickerAsksBeforeReducingPersons()
    {
        QFETCH(PickerKind, kind);
        QFETCH(QString, group);
        QFETCH(int, persons);
        QFETCH(bool, asks);
        // Asks the rule directly, without a sheet. The code is the same in all rows, so the answer
        // can depend only on kind, group and persons.
        QCOMPARE(pickReducesPersons(kind, item(u"X-1"_s, group), persons), asks);
    }
};

LAPIDOR_TEST_MAIN(TestConfiguratorData)
} // namespace tst_configurator_data
#include "tst_configurator_data.moc"
