/*
 * Checks how catalogue items become services and how the service repository lists, caches,
 * creates, updates and deletes them. An in-memory catalogue stands in for the real one: a test
 * fills its items, sets its failure flags, runs a repository task to the end, and then compares
 * the result with the requests and writes the fake has recorded. A fake clock drives the age of
 * cached lists, so expiry is tested without waiting. Many tests call the listing first just to put
 * a key in the cache, because whether that key survives a later operation is part of what they
 * check. One test goes through the providers instead, with the same fake and clock put in as
 * overrides.
 */
#include "core/async/shared_future.h"
#include "core/auth/auth_providers.h"
#include "core/state/providers.h"
#include "features/catalog/data/catalog_repository_providers.h"
#include "features/catalog/domain/catalog_repository.h"
#include "features/services/data/catalog_backed_service_repository.h"
#include "features/services/data/service_providers.h"
#include "features/services/domain/service_records.h"
#include "support/fake_clock.h"
#include "support/no_retry.h"
#include "support/qtest_json.h"
#include "support/run_task.h"
#include "support/widget_helpers.h"

#include <QtTest>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace tst_services_data {

namespace {

using ItemTweak = std::function<void(Json &)>;

// Both sides of a comparison travel in one value, so a data row can carry them in a single column.
struct ServicePair
{
    CatalogService a;
    CatalogService b;
};

// Given in UTC on purpose: the equality row that converts it to local time relies on the starting
// value being UTC.
const DateTime created = DateTime::utc(2026, 1, 1, 9);

// Base item for the tests. Its unit, price and code are what the rows without a tweak for them
// rely on: "pcs" leads to a fixed price type, 100.0 is the expected price, and the "SV-" prefix
// selects no category.
Json itemJson(const QString &id, const QString &name, const QString &group = u"services"_s)
{
    return Json { { "id", id }, { "code", "SV-" + id.toStdString() }, { "group", group },
        { "name", name }, { "uom", "pcs" }, { "basePrice", 100.0 },
        { "createdAt", created.toIso8601() }, { "updatedAt", created.toIso8601() } };
}

// The tweak edits the JSON before it is parsed, so odd input goes through the same
// CatalogItem::fromJson as normal input. An empty tweak leaves the base item as it is.
CatalogItem itemFrom(const QString &id, const QString &name, const ItemTweak &tweak = {})
{
    Json json = itemJson(id, name);
    if (tweak)
        tweak(json);
    return CatalogItem::fromJson(json);
}

// Turns a caught exception into one comparable text that includes its kind. The specific types are
// caught before std::exception, since a general handler placed first would take whatever derives
// from it and the prefix would be lost. The pointer must not be null, and an exception outside
// std::exception passes through to the caller.
QString failureText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ServiceArgumentError &e) {
        return u"ServiceArgumentError "_s + e.name() + u": "_s + e.reason();
    } catch (const StateError &e) {
        return u"StateError: "_s + e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

// The catalogue as the service repository sees it, held in memory: listings page through
// `listed`, one item is read from `stored`, and every request and write is kept.
class MemoryCatalog final : public CatalogRepository
{
public:
    // Separate from `stored`: paging reads this list and reading by id reads the map, so a test
    // that needs an item in both has to put it in both. Updates change just the map.
    QList<CatalogItem> listed;
    QMap<QString, CatalogItem> stored;
    // Appended on entry, before the gate and the failure check, so the size counts requests
    // started, including waiting and failed ones.
    QList<std::pair<int, CatalogItemsQuery>> pageRequests;
    // Counts attempts, failed reads included.
    int itemReads = 0;
    bool itemReadFails = false;
    bool listingFails = false;
    bool deleteFails = false;
    // This page says there is more but gives no next page number.
    std::optional<int> pageWithoutNext;
    // While set, listings wait for it to complete.
    std::shared_ptr<Completer<void>> gate;
    QList<std::pair<QString, Json>> updates;
    QList<CreateCatalogItemDto> creations;
    QStringList deletions;

    // Pages are numbered from 1. With 450 items and a page size of 200, page 3 starts at 400,
    // returns the last 50 and has hasMore false, since 600 is not below 450. The query's filters
    // are recorded but not applied, so any narrowing seen in a result was done by the repository.
    QCoro::Task<CatalogCursorResponse> getItems(int pageSize, CatalogItemsQuery query) override
    {
        pageRequests.append({ pageSize, query });
        // The local copy keeps the completer alive while this coroutine is suspended; a test may
        // reset `gate` right after completing it.
        if (const std::shared_ptr<Completer<void>> wait = gate)
            co_await wait->future();
        // Checked after the wait, so a held request can still fail and deliver that failure to
        // whoever is waiting on it.
        if (listingFails)
            throw StateError(u"Каталог недоступен"_s);
        CatalogCursorResponse response;
        const qsizetype start = qsizetype(query.page - 1) * pageSize;
        response.items = listed.mid(start, pageSize);
        response.total = listed.size();
        response.hasMore = start + pageSize < listed.size();
        // With no page chosen the optional is empty and differs from any number, so nextPage is
        // filled whenever more remains. For the chosen page hasMore stays true while nextPage
        // stays empty.
        if (response.hasMore && query.page != pageWithoutNext)
            response.nextPage = query.page + 1;
        co_return response;
    }
    // Fails for an unknown id and, when the flag is set, for a stored one too. The message
    // reappears in the expected texts of the update tests.
    QCoro::Task<CatalogItem> getItem(QString id) override
    {
        ++itemReads;
        if (itemReadFails || !stored.contains(id))
            throw StateError(u"Item "_s + id + u" not found in cache"_s);
        co_return stored.value(id);
    }
    // This and the other bodies that just throw contain no co_return, so they are plain functions:
    // the exception leaves at the call itself and not through the returned task.
    QCoro::Task<QList<CatalogGroup>> getGroups() override { throw unused(); }
    QCoro::Task<QList<CatalogItem>> getVariantSiblings(QString) override { throw unused(); }
    QCoro::Task<int> getVariantCount(QString) override { throw unused(); }
    // Builds the answer from the payload's own JSON plus the fields a catalogue would assign. The
    // new item is added to neither `listed` nor `stored`, so a test reads it from the returned
    // value or from `creations`.
    QCoro::Task<CatalogItem> createItem(CreateCatalogItemDto payload) override
    {
        creations.append(payload);
        Json json = payload.toJson();
        json["id"] = "created";
        json["createdAt"] = created.toIso8601();
        json["updatedAt"] = created.toIso8601();
        co_return CatalogItem::fromJson(json);
    }
    QCoro::Task<CatalogItem> createItemWithId(QString, CreateCatalogItemDto) override
    {
        throw unused();
    }
    // Merges at the top level only: a sent "attributes" object replaces the stored one whole. The
    // repository therefore has to send the attributes it wants kept along with the changed one. A
    // null is written as null and does not remove the key.
    QCoro::Task<CatalogItem> updateItem(QString id, Json changes) override
    {
        updates.append({ id, changes });
        Json json = stored.value(id).toJson();
        for (auto it = changes.begin(); it != changes.end(); ++it)
            json[it.key()] = it.value();
        CatalogItem updated = CatalogItem::fromJson(json);
        stored[id] = updated;
        co_return updated;
    }
    // The id is recorded before the failure check, so a failed deletion still shows as attempted.
    // The stored item is not removed.
    QCoro::Task<void> deleteItem(QString id) override
    {
        deletions.append(id);
        if (deleteFails)
            throw StateError(u"Нет связи"_s);
        co_return;
    }
    QString generateItemId() const override { return u"new"_s; }

private:
    // Makes an unexpected call show up as a test failure with a clear text instead of returning
    // made-up data.
    static std::logic_error unused()
    {
        return std::logic_error("not used by the service repository");
    }
};

} // namespace

} // namespace tst_services_data
// The macro specialises a Qt template and has to stand at global scope, which is why the namespace
// is closed before it and opened again after it.
Q_DECLARE_METATYPE(tst_services_data::ServicePair)
namespace tst_services_data {

// Qt Test runs the private slots as tests and takes the rows for a slot from the one with the same
// name plus `_data`. The class sits in a .cpp file and uses Q_OBJECT, so its .moc file has to be
// included at the end.
class TestServicesData : public QObject
{
    Q_OBJECT

private:
    // Shared with the repository, so a test can change the flags and items between calls and read
    // back what was recorded.
    std::shared_ptr<MemoryCatalog> m_catalog;
    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<CatalogBackedServiceRepository> m_repo;

    // Names get four digits padded with zeros, so sorting by text gives the numeric order: "Услуга
    // 0002" comes before "Услуга 0010", while unpadded "10" would come before "2". Ids are not
    // padded. Calling it again replaces the earlier items.
    void fillListing(int count)
    {
        m_catalog->listed.clear();
        for (int i = 0; i < count; ++i)
            m_catalog->listed << itemFrom(
                u"s%1"_s.arg(i), u"Услуга %1"_s.arg(i, 4, 10, QChar(u'0')));
    }

    // Without an argument it asks for active services with no search, which the cache keeps under
    // the key "true|".
    QList<CatalogService> list(ServiceListQuery query = { .active = true })
    {
        return runTask(m_repo->getServices(query));
    }

private Q_SLOTS:
    // Runs before each test and before each data row, so cached lists, recorded calls, failure
    // flags and clock time do not carry over from one row to the next.
    void init()
    {
        m_catalog = std::make_shared<MemoryCatalog>();
        m_clock = std::make_shared<FakeClock>();
        m_repo = std::make_unique<CatalogBackedServiceRepository>(m_catalog, m_clock);
    }

    // ---- Records ----

    void mapsItemsToServices_data()
    {
        // The tweak is applied to the base item before parsing, and the columns after it are the
        // expected service fields. An empty warning means that a "service-repo" warning fails the
        // row.
        QTest::addColumn<ItemTweak>("tweak");
        QTest::addColumn<QString>("category");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("priceType");
        QTest::addColumn<std::optional<double>>("duration");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QString>("warning");

        // The JSON is captured by value because the returned function runs later, in the test
        // slot, when the argument is long gone.
        const auto attributes
            = [](Json attrs) { return [attrs](Json &j) { j["attributes"] = attrs; }; };
        // Sets the fallbacks: with no attributes, tags or known code prefix the category is
        // "installation", and a unit other than "hour" gives "fixed".
        QTest::newRow("no attributes") << ItemTweak() << u"installation"_s << 100.0 << u"fixed"_s
                                       << std::optional<double>() << QStringList() << QString();
        QTest::newRow("unit hour without a price type")
            << ItemTweak([](Json &j) { j["uom"] = "hour"; }) << u"installation"_s << 100.0
            << u"hourly"_s << std::optional<double>() << QStringList() << QString();
        // The first tag that names a category wins, not simply the first tag: "гранит" is passed
        // over, "care" is taken, and "delivery" is not reached.
        QTest::newRow("first category tag") << ItemTweak([](Json &j) {
            j["tags"] = { "гранит", "care", "delivery" };
        }) << u"care"_s << 100.0 << u"fixed"_s
                                            << std::optional<double>() << QStringList()
                                            << QString();
        // Tags are matched by exact letter case, so "Care" names no category and the code decides.
        // The code prefix is matched regardless of case, so "blg-07" gives "landscaping".
        QTest::newRow("tag in another letter case, code BLG in lower case")
            << ItemTweak([](Json &j) {
                   j["tags"] = Json::array({ "Care" });
                   j["code"] = "blg-07";
               })
            << u"landscaping"_s << 100.0 << u"fixed"_s << std::optional<double>() << QStringList()
            << QString();
        // BLG counts only at the start of the code; elsewhere the category falls back to
        // "installation".
        QTest::newRow("BLG later in the code")
            << ItemTweak([](Json &j) { j["code"] = "SV-BLG"; }) << u"installation"_s << 100.0
            << u"fixed"_s << std::optional<double>() << QStringList() << QString();
        // A priceFrom of 0 is a present value, not a missing one, so the price is 0.0 and not
        // 150.0. A truth test on the number would get this wrong.
        QTest::newRow("priceFrom 0 wins over basePrice") << ItemTweak([](Json &j) {
            j["basePrice"] = 150.0;
            j["priceFrom"] = 0.0;
        }) << u"installation"_s << 0.0 << u"fixed"_s << std::optional<double>()
                                                         << QStringList() << QString();
        // Stored attributes win over the fallbacks, and the integer duration 2 is read as 2.0.
        QTest::newRow("stored attributes") << ItemTweak(
            attributes(Json { { "serviceCategory", "engraving" }, { "priceType", "perUnit" },
                { "duration", 2 }, { "linkedProductGroups", Json::array({ "Памятники" }) } }))
                                           << u"engraving"_s << 100.0 << u"perUnit"_s
                                           << std::optional<double>(2.0)
                                           << QStringList { u"Памятники"_s } << QString();
        // A text is not parsed when reading an item: the duration stays empty and a warning is
        // logged. Updates are more lenient and do accept a number written as text.
        QTest::newRow("duration as text")
            << ItemTweak(attributes(Json { { "duration", "2" } })) << u"installation"_s << 100.0
            << u"fixed"_s << std::optional<double>() << QStringList()
            << u"service-repo: unexpected attribute type at attributes.duration (item=a, "
               "expected=num, got=string)"_s;
        // Entries that are not strings are left out one by one and the rest kept: of three
        // entries, 5 and null go, hence total=3 and dropped=2.
        QTest::newRow("linked groups with dropped entries")
            << ItemTweak(attributes(Json { { "linkedProductGroups", { "Ограды", 5, nullptr } } }))
            << u"installation"_s << 100.0 << u"fixed"_s << std::optional<double>()
            << QStringList { u"Ограды"_s }
            << u"service-repo: schema drift in attributes.linkedProductGroups (item=a, total=3, "
               "dropped=2)"_s;
        // A lone string is not wrapped into a list of one; the result is an empty list and a
        // warning.
        QTest::newRow("linked groups not a list")
            << ItemTweak(attributes(Json { { "linkedProductGroups", "Ограды" } }))
            << u"installation"_s << 100.0 << u"fixed"_s << std::optional<double>() << QStringList()
            << u"service-repo: unexpected attribute type at attributes.linkedProductGroups "
               u"(item=a, "
               "expected=List, got=string)"_s;
        // Values outside the known sets pass through unchanged and without a warning, so data
        // written with newer codes is not altered by reading it.
        QTest::newRow("unknown category and price type kept")
            << ItemTweak(attributes(
                   Json { { "serviceCategory", "polishing" }, { "priceType", "daily" } }))
            << u"polishing"_s << 100.0 << u"daily"_s << std::optional<double>() << QStringList()
            << QString();
        // An empty string is still a string, so it is taken as the category and the fallback to
        // tags and code does not start.
        QTest::newRow("empty category kept")
            << ItemTweak(attributes(Json { { "serviceCategory", "" } })) << QString() << 100.0
            << u"fixed"_s << std::optional<double>() << QStringList() << QString();
        // A category that is not a string counts as absent after the warning, so the tag decides,
        // giving "delivery".
        QTest::newRow("category of another type falls back")
            << ItemTweak([](Json &j) {
                   j["tags"] = Json::array({ "delivery" });
                   j["attributes"] = Json { { "serviceCategory", 5 } };
               })
            << u"delivery"_s << 100.0 << u"fixed"_s << std::optional<double>() << QStringList()
            << u"service-repo: unexpected attribute type at attributes.serviceCategory (item=a, "
               "expected=String, got=integer)"_s;
    }

    void mapsItemsToServices()
    {
        QFETCH(ItemTweak, tweak);
        QFETCH(QString, warning);
        // Both branches are strict: an expected message that never arrives fails the test just as
        // an unexpected one does.
        if (warning.isEmpty())
            QTest::failOnWarning(QRegularExpression(u"service-repo"_s));
        else
            QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());

        // The id "a" is the one quoted as item=a in the expected warnings.
        const CatalogItem item = itemFrom(u"a"_s, u"Установка"_s, tweak);
        const CatalogService service = itemToService(item);
        QTEST(service.category, "category");
        QTEST(service.price, "price");
        QTEST(service.priceType, "priceType");
        QTEST(service.duration, "duration");
        QTEST(service.linkedProductGroups, "groups");
        // The rest is the item's own.
        QCOMPARE(service.id, item.id);
        QCOMPARE(service.code, item.code);
        QCOMPARE(service.unit, item.uom);
        QCOMPARE(service.tags, item.tags);
        QCOMPARE(service.createdAt, item.createdAt);
        QVERIFY(!service.deleted);
    }

    void equality_data()
    {
        QTest::addColumn<ServicePair>("pair");
        QTest::addColumn<bool>("equal");
        // Builds two records that differ only in what the two functions change. Side b is copied
        // before either function runs; copying later would carry the change to a over into b.
        const auto pair = [](const std::function<void(CatalogService &)> &first,
                              const std::function<void(CatalogService &)> &second) {
            ServicePair made;
            made.a.id = u"s1"_s;
            made.a.tags = { u"a"_s, u"b"_s };
            made.a.createdAt = created;
            made.a.updatedAt = created;
            made.b = made.a;
            first(made.a);
            second(made.b);
            return made;
        };
        const auto nothing = [](CatalogService &) {};
        QTest::newRow("same fields") << pair(nothing, nothing) << true;
        // Lists compare element by element, so order counts.
        QTest::newRow("tags in another order") << pair(nothing, [](CatalogService &s) {
            s.tags = { u"b"_s, u"a"_s };
        }) << false;
        // Assigning QString() fills the optional with an empty text, which is not the same as
        // having no description.
        QTest::newRow("empty description, none")
            << pair(nothing, [](CatalogService &s) { s.description = QString(); }) << false;
        // Plain == on doubles says NaN differs from itself. The record's equality treats NaN as
        // equal to NaN even with another sign bit, so a record still equals its own copy.
        QTest::newRow("prices NaN, of other bits")
            << pair([](CatalogService &s) { s.price = std::numeric_limits<double>::quiet_NaN(); },
                   [](CatalogService &s) { s.price = -std::numeric_limits<double>::quiet_NaN(); })
            << true;
        // The two zeros differ in their bits but compare equal, so the hash must not be taken from
        // the raw bits; the qHash check in the test covers that.
        QTest::newRow("price 0.0 and -0.0")
            << pair(nothing, [](CatalogService &s) { s.price = -0.0; }) << true;
        QTest::newRow("durations NaN")
            << pair([](CatalogService &s) { s.duration = std::nan("1"); },
                   [](CatalogService &s) { s.duration = std::nan("2"); })
            << true;
        // A NaN duration is a present value and stays distinct from an absent one.
        QTest::newRow("duration NaN, none")
            << pair([](CatalogService &s) { s.duration = std::nan("1"); }, nothing) << false;
        // DateTime equality takes in whether the value is UTC, not just the instant, so the
        // converted copy differs.
        QTest::newRow("same instant, not UTC")
            << pair(nothing, [](CatalogService &s) { s.createdAt = s.createdAt.toLocal(); })
            << false;
    }

    void equality()
    {
        QFETCH(ServicePair, pair);
        QFETCH(bool, equal);
        // Compared in both directions to show that equality is symmetric. Hashes are compared for
        // equal pairs only, since unequal records are free to share a hash.
        QCOMPARE(pair.a == pair.b, equal);
        QCOMPARE(pair.b == pair.a, equal);
        if (equal)
            QCOMPARE(qHash(pair.a), qHash(pair.b));
    }

    void textForms()
    {
        CatalogService service;
        service.id = u"s1"_s;
        service.code = u"SRV_CARE"_s;
        service.name = u"Уход за могилой"_s;
        service.category = u"care"_s;
        // An integer is assigned on purpose: the expected texts show 80.0, so a whole price keeps
        // its decimal part in both forms.
        service.price = 80;
        service.priceType = u"hourly"_s;
        service.unit = u"hour"_s;
        service.duration = 1.5;
        service.linkedProductGroups = { u"Памятники"_s, u"Ограды"_s };
        service.createdAt = created;
        service.updatedAt = created;
        const QString at = created.toIso8601();
        QCOMPARE(service.toString(),
            u"CatalogService(id: s1, code: SRV_CARE, name: Уход за могилой, description: null, "
            "category: care, price: 80.0, priceType: hourly, unit: hour, duration: 1.5, "
            "linkedProductGroups: [Памятники, Ограды], images: [], tags: [], active: true, "
            "deleted: false, createdAt: "_s
                + at + u", updatedAt: "_s + at + u")"_s);
        // Compares the dumped text and not the JSON values, so the order of the keys and the 80.0
        // notation are part of the check.
        QCOMPARE(jsonDumpString(service.toJson()),
            u"{\"id\":\"s1\",\"code\":\"SRV_CARE\",\"name\":\"Уход за "
            u"могилой\",\"description\":null,"
            "\"category\":\"care\",\"price\":80.0,\"priceType\":\"hourly\",\"unit\":\"hour\","
            "\"duration\":1.5,\"linkedProductGroups\":[\"Памятники\",\"Ограды\"],\"images\":[],"
            "\"tags\":[],\"active\":true,\"deleted\":false,\"createdAt\":\""_s
                + at + u"\",\"updatedAt\":\""_s + at + u"\"}"_s);

        // Fields left out here fix the defaults: null description and duration, empty lists, and
        // active true.
        CreateCatalogServiceDto dto { .code = u"C"_s,
            .name = u"N"_s,
            .category = u"care"_s,
            .price = 10,
            .priceType = u"fixed"_s,
            .unit = u"pcs"_s };
        QCOMPARE(dto.toString(),
            u"CreateCatalogServiceDto(code: C, name: N, description: null, category: care, "
            "price: 10.0, priceType: fixed, unit: pcs, duration: null, linkedProductGroups: [], "
            "images: [], tags: [], active: true)"_s);
        QCOMPARE(jsonDumpString(dto.toJson()),
            u"{\"code\":\"C\",\"name\":\"N\",\"description\":null,\"category\":\"care\","
            "\"price\":10.0,\"priceType\":\"fixed\",\"unit\":\"pcs\",\"duration\":null,"
            "\"linkedProductGroups\":[],\"images\":[],\"tags\":[],\"active\":true}"_s);
        CreateCatalogServiceDto same = dto;
        // The sum is exactly 10.0, so both DTOs hold the same price and must be equal with equal
        // hashes.
        same.price = -0.0 + 10;
        QCOMPARE(same, dto);
        QCOMPARE(qHash(same), qHash(dto));

        QCOMPARE(toString(ServiceCategory::photoCeramics), u"ServiceCategory.photoCeramics"_s);
        QCOMPARE(toString(PriceType::perUnit), u"PriceType.perUnit"_s);
        // The label and suffix functions take the stored text and not the enum, so they must cope
        // with unknown codes: an unknown category is shown as itself, an unknown price type gets
        // an empty suffix.
        QCOMPARE(serviceCategoryLabelOf(u"care"_s), u"Уход"_s);
        QCOMPARE(serviceCategoryLabelOf(u"polishing"_s), u"polishing"_s);
        QCOMPARE(priceTypeSuffixOf(u"hourly"_s), u"/ч"_s);
        QCOMPARE(priceTypeSuffixOf(u"perUnit"_s), u"/ед."_s);
        QCOMPARE(priceTypeSuffixOf(u"daily"_s), QString());

        // Filters: none and true are different keys; two starting values are one key.
        const ServiceFilters start;
        QCOMPARE(start, ServiceFilters());
        QCOMPARE(qHash(start), qHash(ServiceFilters()));
        // Each copyWith argument is a function. An empty one keeps the field, while one that
        // returns an empty optional sets the field to none. A plain optional could not tell these
        // two cases apart.
        const ServiceFilters all = start.copyWith({}, {}, [] { return std::optional<bool>(); });
        QVERIFY(all != start);
        // Exactly one of the two must be less than the other. If neither were, an ordered
        // container would take the two filters for the same key.
        QVERIFY((all < start) != (start < all));
        QCOMPARE(
            all.copyWith([] { return std::optional<QString>(u"care"_s); }).category, u"care"_s);
        // Changing the category must not bring `active` back to its starting value of true.
        QCOMPARE(
            all.copyWith([] { return std::optional<QString>(u"care"_s); }).active, std::nullopt);
        QCOMPARE(start.toString(), u"ServiceFilters(category: null, search: null, active: true)"_s);
    }

    void createWritesACatalogItem()
    {
        // The listing puts one key in the cache, so the empty cache at the end of the test proves
        // that creating cleared it.
        fillListing(1);
        list();
        // Hides the namespace constant of the same name for the rest of this test.
        const CatalogService created = runTask(m_repo->createService({ .code = u"SV-NEW"_s,
            .name = u"Доставка"_s,
            .category = u"delivery"_s,
            .price = 40,
            .priceType = u"perUnit"_s,
            .unit = u"м2"_s,
            .duration = 1.0,
            .linkedProductGroups = { u"Ограды"_s },
            .tags = { u"x"_s } }));

        QCOMPARE(m_catalog->creations.size(), 1);
        const CreateCatalogItemDto &item = m_catalog->creations.first();
        QCOMPARE(item.group, u"services"_s);
        // The catalogue unit is not the text that was passed in: "м2" is stored under the code
        // "pcs".
        QCOMPARE(item.uom, u"pcs"_s);
        QCOMPARE(item.basePrice, 40.0);
        // The service DTO has no field for the VAT rate or the minimum step, so the repository
        // fills both in.
        QCOMPARE(item.vatRate, 21.0);
        QCOMPARE(item.minStep, 1.0);
        QVERIFY(!item.priceFrom && !item.material && !item.inStock);
        // What a catalogue item has no field of its own for goes into the attributes, together
        // with the isService mark.
        QCOMPARE(*item.attributes,
            (Json { { "isService", true }, { "serviceCategory", "delivery" },
                { "priceType", "perUnit" }, { "duration", 1.0 },
                { "linkedProductGroups", Json::array({ "Ограды" }) } }));
        // The returned service is mapped from the created item, so it shows the stored unit "pcs"
        // and not the "м2" passed in.
        QCOMPARE(created.unit, u"pcs"_s);
        QCOMPARE(created.category, u"delivery"_s);
        QVERIFY(m_repo->cachedListKeys().isEmpty());
    }

    // ---- Providers ----

    // The list follows the filters; the card reads one service.
    void providersFollowTheFilters()
    {
        fillListing(3);
        // Only this item gets the "care" category; the other two fall back to "installation" and
        // drop out when the category filter is set.
        m_catalog->listed[1].attributes = Json { { "serviceCategory", "care" } };
        // The single-service provider reads by id from `stored`, so the item is copied there,
        // after its attributes are set.
        m_catalog->stored[u"s1"_s] = m_catalog->listed[1];
        // Replacing just the catalogue and the clock leaves the real filters, repository and list
        // provider in play. noRetry keeps a failed read from being repeated by the container.
        ProviderContainer container({ catalogRepositoryProvider.overrideWithValue(m_catalog),
                                        clockProvider.overrideWithValue(m_clock) },
            noRetry);
        const auto filters = container.read(serviceFiltersProvider.notifier());
        QStringList listed;
        ProviderSubscription subscription = container.listen(
            catalogServicesProvider,
            [&listed](const AsyncValue<QList<CatalogService>> &value) {
                // States without data, such as loading, are skipped, so `listed` keeps the last
                // delivered ids until new ones arrive.
                if (!value.hasValue())
                    return;
                listed.clear();
                for (const CatalogService &service : value.value())
                    listed << service.id;
            },
            true);
        QVERIFY(waitUntil([&] { return listed.size() == 3; }));
        QCOMPARE(m_catalog->pageRequests.last().second.active, true);

        filters->setActive(std::nullopt);
        // Each setter changes one field and keeps the others; the comparison after the three calls
        // would fail if one of them reset its neighbours.
        filters->setSearch(u"Ус"_s);
        filters->setCategory(u"care"_s);
        QCOMPARE(container.read(serviceFiltersProvider),
            (ServiceFilters { .category = u"care"_s, .search = u"Ус"_s, .active = std::nullopt }));
        // The fake catalogue returns all three items whatever the query, so getting just "s1"
        // shows that the category is applied on the service side.
        QVERIFY(waitUntil([&] { return listed == QStringList { u"s1"_s }; }));
        // An empty `active` reaches the catalogue as empty, not as true or false.
        QCOMPARE(m_catalog->pageRequests.last().second.active, std::nullopt);
        QCOMPARE(m_catalog->pageRequests.last().second.searchPrefix, u"Ус"_s);

        // Clears the category alone; the search text has to survive. reset() then brings back all
        // the starting values, including active true.
        filters->setCategory(std::nullopt);
        QCOMPARE(container.read(serviceFiltersProvider).search, u"Ус"_s);
        filters->reset();
        QCOMPARE(container.read(serviceFiltersProvider), ServiceFilters());
        QVERIFY(waitUntil([&] { return listed.size() == 3; }));

        // Sign-out or another organisation: the filters start again.
        container.read(serviceFiltersProvider.notifier())->setCategory(u"care"_s);
        invalidateTenantScopedProviders(container);
        // The provider is read anew after the invalidation, so the "care" category set just before
        // must be gone.
        QCOMPARE(container.read(serviceFiltersProvider), ServiceFilters());

        const CatalogService card
            = runTask(container.read(catalogServiceProvider(u"s1"_s).future()));
        // Comparing with the listed item works because `stored` holds a copy of it.
        QCOMPARE(card, itemToService(m_catalog->listed[1]));
    }

    // ---- Listing ----

    void listingsShareOneSeriesOfRequests()
    {
        fillListing(250); // two pages
        // Puts "Услуга 0249" first and "Услуга 0000" last, on the second page. A first result of
        // 0000 then requires sorting over both pages together, not page by page.
        m_catalog->listed.swapItemsAt(0, 249);
        // After the swap, index 0 holds s249, so that is the id expected from the category listing
        // below.
        m_catalog->listed[0].attributes = Json { { "serviceCategory", "care" } };

        const QList<CatalogService> first = list();
        QCOMPARE(m_catalog->pageRequests.size(), 2);
        QCOMPARE(first.size(), 250);
        QCOMPARE(first.first().name, u"Услуга 0000"_s); // by name, not as received
        const CatalogItemsQuery &query = m_catalog->pageRequests.first().second;
        // The first of the pair is the page size: 250 items at 200 per page make pages of 200 and
        // 50.
        QCOMPARE(m_catalog->pageRequests.first().first, 200);
        QCOMPARE(query.groups, QStringList { u"services"_s });
        QCOMPARE(query.active, true);
        QCOMPARE(m_catalog->pageRequests.last().second.page, 2);

        // Within 30 seconds the same key, and a category of it, reuse the list.
        m_clock->advance(29'999ms);
        QCOMPARE(list().size(), 250);
        // The category is not part of the cache key. It is applied to the cached list, so no
        // further request goes out.
        const QList<CatalogService> care = list({ .active = true, .category = u"care"_s });
        QCOMPARE(care.size(), 1);
        QCOMPARE(care.first().id, u"s249"_s);
        // An empty search text gives the same key as no search at all.
        QCOMPARE(list({ .active = true, .searchPrefix = QString() }).size(), 250);
        QCOMPARE(m_catalog->pageRequests.size(), 2);

        // This makes exactly 30,000 ms, and the list is already too old at that point: the limit
        // itself no longer counts as fresh. Both pages are fetched again, 2 + 2 = 4 requests.
        m_clock->advance(1ms);
        list();
        QCOMPARE(m_catalog->pageRequests.size(), 4);
        // The refreshed list takes the place of the old one under the same key. The key is the
        // active flag, a bar and the search text.
        QCOMPARE(m_repo->cachedListKeys(), QStringList { u"true|"_s });
    }

    void concurrentListingsShareTheFetch_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("answered") << false;
        QTest::newRow("failed") << true;
    }

    void concurrentListingsShareTheFetch()
    {
        QFETCH(bool, fails);
        fillListing(3);
        // Holds the first listing in flight; without it that listing could finish first and the
        // second would be served from the cache instead of joining the fetch.
        m_catalog->gate = std::make_shared<Completer<void>>();
        m_catalog->listingFails = fails;
        auto one = SharedFuture<QList<CatalogService>>::fromTask(m_repo->getServices({}));
        auto two = SharedFuture<QList<CatalogService>>::fromTask(m_repo->getServices({}));
        // Both listings have started by now, but just one request has reached the catalogue.
        QCOMPARE(m_catalog->pageRequests.size(), 1);
        m_catalog->gate->complete();
        // Reset so that the listing further down does not go through the gate. The waiting request
        // holds its own reference.
        m_catalog->gate.reset();
        QVERIFY(waitUntil([&] { return one.isDone() && two.isDone(); }));
        // The shared fetch hands its outcome to both callers, a failure included.
        QCOMPARE(one.hasError(), fails);
        QCOMPARE(two.hasError(), fails);
        if (!fails)
            QCOMPARE(two.peek()->size(), 3);
        // A failed list is not kept: the next listing asks again.
        m_catalog->listingFails = false;
        runTask(m_repo->getServices({}));
        // After a success the cached list answers and the count stays at 1; after a failure a
        // second request is needed.
        QCOMPARE(m_catalog->pageRequests.size(), fails ? 2 : 1);
    }

    void ninthKeyEvictsTheOldest()
    {
        fillListing(1);
        // Nine different search texts make nine keys for a cache that holds eight, so "Ус0" goes
        // and "Ус1" to "Ус8" stay.
        for (int i = 0; i < 9; ++i)
            list({ .active = true, .searchPrefix = u"Ус%1"_s.arg(i) });
        QStringList expected;
        for (int i = 1; i < 9; ++i)
            expected << u"true|Ус%1"_s.arg(i);
        // The keys are reported from oldest to newest, which the checks on first() and last()
        // below depend on.
        QCOMPARE(m_repo->cachedListKeys(), expected);

        // A reused key becomes the newest, so the next new key pushes out the one after it.
        list({ .active = true, .searchPrefix = u"Ус1"_s });
        // The reuse left the order 2 to 8, then 1. This new key therefore pushes out "Ус2", and
        // "Ус3" becomes the oldest. An empty `active` is written as "any" in the key.
        list({ .active = std::nullopt, .searchPrefix = u"Ус9"_s });
        QCOMPARE(m_repo->cachedListKeys().first(), u"true|Ус3"_s);
        QCOMPARE(m_repo->cachedListKeys().last(), u"any|Ус9"_s);
        // Nine first fetches plus one for "Ус9"; reusing "Ус1" cost none.
        QCOMPARE(m_catalog->pageRequests.size(), 10);
        // "Ус0" was pushed out earlier, so it has to be fetched again.
        list({ .active = true, .searchPrefix = u"Ус0"_s });
        QCOMPARE(m_catalog->pageRequests.size(), 11);
    }

    void listingStopsAtTheCap_data()
    {
        // The two rows stand on either side of the limit. After page 10 the fake reports more for
        // 2001 items, as 2000 is below 2001, but not for 2000. Only the first case loses an item
        // and warns.
        QTest::addColumn<int>("onServer");
        QTest::addColumn<bool>("warned");
        QTest::newRow("2001") << 2001 << true;
        QTest::newRow("exactly 2000") << 2000 << false;
    }

    void listingStopsAtTheCap()
    {
        QFETCH(int, onServer);
        QFETCH(bool, warned);
        fillListing(onServer);
        if (warned)
            QTest::ignoreMessage(QtWarningMsg,
                "service-repo: service list cut at 2000 items; the catalogue holds more");
        else
            QTest::failOnWarning(QRegularExpression(u"service list cut"_s));
        QCOMPARE(list().size(), 2000);
        // Ten pages of 200 reach the cap, and in neither row is an eleventh page requested.
        QCOMPARE(m_catalog->pageRequests.size(), 10);
    }

    void pageWithoutNextNumberEndsTheListing()
    {
        // Page 2 ends at 400 of 450, so it reports more but names no next page. The listing
        // returns what it has and does not guess the number, which could otherwise lead to asking
        // for the same page again.
        fillListing(450);
        m_catalog->pageWithoutNext = 2;
        QCOMPARE(list().size(), 400);
        QCOMPARE(m_catalog->pageRequests.size(), 2);
    }

    // ---- Change-only update ----

    void updateSendsOnlyChanges_data()
    {
        // An empty `sent` means that no write may happen at all, which is stricter than sending an
        // empty object.
        QTest::addColumn<Json>("changes");
        QTest::addColumn<std::optional<Json>>("sent");
        QTest::addColumn<QString>("warning");

        QTest::newRow("equal name")
            << Json { { "name", "Уход" } } << std::optional<Json>() << QString();
        // Values are compared after conversion: 150 equals the stored 150.0, and "м2" maps to the
        // stored "pcs". The unknown key "other" is ignored and does not cause a write.
        QTest::newRow("equal price given as an integer, unit mapped to the stored code")
            << Json { { "price", 150 }, { "unit", "м2" }, { "tags", Json::array({ "a" }) },
                   { "active", true }, { "other", 1 } }
            << std::optional<Json>() << QString();
        // The text is trimmed and its comma read as a decimal point, giving 12.5. priceFrom has to
        // be cleared in the same write, because it wins over basePrice and the old 150 would go on
        // being shown.
        QTest::newRow("decimal comma")
            << Json { { "price", " 12,5 " } }
            << std::optional<Json>(Json { { "basePrice", 12.5 }, { "priceFrom", nullptr } })
            << QString();
        // The unchanged tags are left out, and the expected fields follow the item's order and not
        // the order in which the changes were given.
        QTest::newRow("several fields in the item's order")
            << Json { { "active", false }, { "description", "Новое" }, { "code", "SV-2" },
                   { "images", Json::array({ "u1" }) }, { "tags", Json::array({ "a" }) } }
            << std::optional<Json>(Json { { "code", "SV-2" }, { "description", "Новое" },
                   { "images", Json::array({ "u1" }) }, { "active", false } })
            << QString();
        // The whole attributes object is sent although one entry changed, since the write replaces
        // it. "colour", which services know nothing of, must come through untouched.
        QTest::newRow("number coerced to a category")
            << Json { { "category", 5 } }
            << std::optional<Json>(Json { { "attributes",
                   { { "isService", true }, { "serviceCategory", "5" }, { "duration", 2.0 },
                       { "linkedProductGroups", Json::array({ "Ограды" }) },
                       { "colour", "red" } } } })
            << u"updateService: coerced category to String (item=a, got=integer)"_s;
        // A null duration removes the key from the attributes instead of storing a null.
        QTest::newRow("null duration removed, other attributes kept")
            << Json { { "duration", nullptr } }
            << std::optional<Json>(Json { { "attributes",
                   { { "isService", true }, { "serviceCategory", "care" },
                       { "linkedProductGroups", Json::array({ "Ограды" }) },
                       { "colour", "red" } } } })
            << QString();
        // The null entry is dropped with a warning and the update goes ahead; total=2 counts the
        // entries before dropping. Replaced attributes keep their place and a new one goes last.
        QTest::newRow("new groups with a dropped entry, price type added at the end")
            << Json { { "linkedProductGroups", { "Памятники", nullptr } },
                   { "priceType", "hourly" } }
            << std::optional<Json>(Json { { "attributes",
                   { { "isService", true }, { "serviceCategory", "care" }, { "duration", 2.0 },
                       { "linkedProductGroups", Json::array({ "Памятники" }) }, { "colour", "red" },
                       { "priceType", "hourly" } } } })
            << u"updateService: dropped 1 non-string entries from linkedProductGroups (item=a, total=2)"_s;
        // "2,0" is read as 2.0 and equals the stored 2, so nothing is written.
        QTest::newRow("duration text with a comma equal to the stored one")
            << Json { { "duration", "2,0" }, { "category", "care" } } << std::optional<Json>()
            << QString();
    }

    void updateSendsOnlyChanges()
    {
        QFETCH(Json, changes);
        QFETCH(std::optional<Json>, sent);
        QFETCH(QString, warning);
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());
        // priceFrom differs from basePrice on purpose: the service's current price is 150, and
        // that is what a new price is compared with.
        m_catalog->stored[u"a"_s] = itemFrom(u"a"_s, u"Уход"_s, [](Json &j) {
            j["basePrice"] = 100.0;
            j["priceFrom"] = 150.0;
            j["tags"] = Json::array({ "a" });
            j["attributes"]
                = Json { { "isService", true }, { "serviceCategory", "care" }, { "duration", 2 },
                      { "linkedProductGroups", Json::array({ "Ограды" }) }, { "colour", "red" } };
        });
        // Fills the cache with one key, so the checks below can tell whether the update cleared
        // it.
        fillListing(1);
        list();

        const CatalogService updated = runTask(m_repo->updateService(u"a"_s, changes));
        QCOMPARE(m_catalog->itemReads, 1);
        // Holds with and without a write: the caller gets the service mapped from the item as it
        // now stands.
        QCOMPARE(updated, itemToService(m_catalog->stored[u"a"_s]));
        if (!sent) {
            QVERIFY(m_catalog->updates.isEmpty());
            // With nothing written the cached list is still right and is kept; a write empties the
            // cache, because the edited service may appear under several keys.
            QCOMPARE(m_repo->cachedListKeys().size(), 1);
        } else {
            QCOMPARE(m_catalog->updates.size(), 1);
            QCOMPARE(m_catalog->updates.first().second, *sent);
            QVERIFY(m_repo->cachedListKeys().isEmpty());
        }
    }

    void updateRefusesMalformedValues_data()
    {
        QTest::addColumn<Json>("changes");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("warning");
        // A bad price is refused without a log line, while a bad duration logs a warning first;
        // that is why the price rows have an empty warning column.
        const QString price = u"ServiceArgumentError price: must be a number"_s;
        const QString duration = u"ServiceArgumentError duration: must be a number"_s;
        const QString durationWarning
            = u"updateService: unexpected value for duration (item=a, expected=num, got=string)"_s;
        QTest::newRow("list as a text")
            << Json { { "linkedProductGroups", "Ограды" } }
            << u"ServiceArgumentError linkedProductGroups: must be a list"_s
            << u"updateService: unexpected type for linkedProductGroups (item=a, expected=List, "
               "got=string)"_s;
        // Null is refused for the price, unlike the duration, where null means removal.
        QTest::newRow("price null") << Json { { "price", nullptr } } << price << QString();
        // Infinity, NaN and hexadecimal are forms that some number parsers accept, so each has a
        // row of its own. 1e999 is well formed but too large for a double.
        QTest::newRow("price inf") << Json { { "price", "inf" } } << price << QString();
        QTest::newRow("price nan") << Json { { "price", "NaN" } } << price << QString();
        QTest::newRow("price hex") << Json { { "price", "0x10" } } << price << QString();
        QTest::newRow("price overflowing") << Json { { "price", "1e999" } } << price << QString();
        QTest::newRow("price infinite number")
            << Json { { "price", std::numeric_limits<double>::infinity() } } << price << QString();
        QTest::newRow("duration inf")
            << Json { { "duration", "-inf" } } << duration << durationWarning;
        // Nothing is left after trimming, and that counts as malformed, not as a request to remove
        // the duration.
        QTest::newRow("duration empty")
            << Json { { "duration", " " } } << duration << durationWarning;
        // A number is coerced to a category text, but a list is refused.
        QTest::newRow("category as a list")
            << Json { { "category", Json::array({ "care" }) } }
            << u"ServiceArgumentError category: must be a string"_s
            << u"updateService: unexpected type for category (item=a, expected=String, got=list)"_s;
        QTest::newRow("name as a number")
            << Json { { "name", 5 } } << u"ServiceArgumentError name: must be a string"_s
            << QString();
        // Tags are strict: one wrong entry refuses the update, whereas linkedProductGroups drops
        // such entries and goes on.
        QTest::newRow("tags with a number")
            << Json { { "tags", { "a", 1 } } }
            << u"ServiceArgumentError tags: must be a list of strings"_s << QString();
    }

    void updateRefusesMalformedValues()
    {
        QFETCH(Json, changes);
        QFETCH(QString, warning);
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());
        m_catalog->stored[u"a"_s] = itemFrom(u"a"_s, u"Уход"_s);
        fillListing(1);
        list();
        try {
            runTask(m_repo->updateService(u"a"_s, changes));
            QFAIL("accepted");
        } catch (...) {
            QTEST(failureText(std::current_exception()), "failure");
        }
        // A refusal must come before any write, and as nothing changed the cached list stays.
        QVERIFY(m_catalog->updates.isEmpty());
        QCOMPARE(m_repo->cachedListKeys().size(), 1);
    }

    void updateWithoutTheCurrentItem_data()
    {
        QTest::addColumn<Json>("changes");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<std::optional<Json>>("sent");
        // With nothing to compare against, each given field is sent, even the name that equals the
        // stored one. The price still clears priceFrom.
        QTest::newRow("name sent as a full replace")
            << Json { { "name", "Уход" }, { "price", 100 }, { "unit", "hour" } } << QString()
            << std::optional<Json>(Json { { "name", "Уход" }, { "basePrice", 100.0 },
                   { "priceFrom", nullptr }, { "uom", "hour" } });
        // The category lives inside the attributes, which are replaced whole, so without the
        // current item the other attributes would be lost. The read failure is passed on and the
        // name is not sent either.
        QTest::newRow("category needs the item")
            << Json { { "name", "Уход" }, { "category", "care" } }
            << u"StateError: Item a not found in cache"_s << std::optional<Json>();
        // A null unit leaves no field to send, so there is neither a write nor an item to return,
        // and the read failure comes through.
        QTest::newRow("nothing to compare against")
            << Json { { "unit", nullptr } } << u"StateError: Item a not found in cache"_s
            << std::optional<Json>();
    }

    void updateWithoutTheCurrentItem()
    {
        QFETCH(Json, changes);
        QFETCH(QString, failure);
        QFETCH(std::optional<Json>, sent);
        // The item is stored although reading it fails, so the fake's updateItem still has
        // something to merge the changes into.
        m_catalog->stored[u"a"_s] = itemFrom(u"a"_s, u"Уход"_s);
        m_catalog->itemReadFails = true;
        QTest::ignoreMessage(QtWarningMsg,
            "updateService: failed to read current item for change detection (item=a) — falling "
            "back to full replace: Item a not found in cache");
        // Stays empty when the update succeeds, which matches the empty failure column.
        QString outcome;
        try {
            runTask(m_repo->updateService(u"a"_s, changes));
        } catch (...) {
            outcome = failureText(std::current_exception());
        }
        QCOMPARE(outcome, failure);
        // The failed read is not tried a second time, not even in the rows that end with its
        // error.
        QCOMPARE(m_catalog->itemReads, 1);
        if (sent) {
            QCOMPARE(m_catalog->updates.size(), 1);
            QCOMPARE(m_catalog->updates.first().second, *sent);
        } else {
            QVERIFY(m_catalog->updates.isEmpty());
        }
    }

    // ---- One service, deletion ----

    void productsAreNoServices()
    {
        // The group is the only thing that sets this item apart from a service, so it alone must
        // cause the refusal.
        m_catalog->stored[u"p1"_s]
            = CatalogItem::fromJson(itemJson(u"p1"_s, u"Стела"_s, u"monuments"_s));
        fillListing(1);
        list();
        const char *warning
            = "service-repo: item is not a service (item=p1, group=monuments, expected=services)";
        // Round 0 reads and round 1 deletes; both must refuse with the same warning and error. The
        // expected message is registered in each round because one registration covers one
        // message.
        for (int op = 0; op < 2; ++op) {
            QTest::ignoreMessage(QtWarningMsg, warning);
            QString outcome;
            try {
                if (op == 0)
                    runTask(m_repo->getService(u"p1"_s));
                else
                    runTask(m_repo->deleteService(u"p1"_s));
            } catch (...) {
                outcome = failureText(std::current_exception());
            }
            QCOMPARE(outcome, u"StateError: Service not found: p1"_s);
        }
        // The group is checked before the deletion is sent, so the catalogue never sees the
        // request and the cached list stays valid.
        QVERIFY(m_catalog->deletions.isEmpty());
        QCOMPARE(m_repo->cachedListKeys().size(), 1);
    }

    void deletionEmptiesTheCache_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("deleted") << false;
        QTest::newRow("deletion failed") << true;
    }

    void deletionEmptiesTheCache()
    {
        QFETCH(bool, fails);
        // Must be stored, since the repository reads the item to check its group before deleting.
        m_catalog->stored[u"a"_s] = itemFrom(u"a"_s, u"Уход"_s);
        m_catalog->deleteFails = fails;
        fillListing(1);
        list();
        // A second key, for inactive services, shows that the whole cache is emptied and not just
        // one list.
        list({ .active = false });
        QString outcome;
        try {
            runTask(m_repo->deleteService(u"a"_s));
        } catch (...) {
            outcome = failureText(std::current_exception());
        }
        QCOMPARE(outcome, fails ? u"StateError: Нет связи"_s : QString());
        QCOMPARE(m_catalog->deletions, QStringList { u"a"_s });
        // Holds for the failed deletion too: the cache is dropped whatever the outcome, so the
        // next listing asks the catalogue for its actual state.
        QVERIFY(m_repo->cachedListKeys().isEmpty());
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestServicesData)
} // namespace tst_services_data
#include "tst_services_data.moc"
