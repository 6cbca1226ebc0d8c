/*
 * Pins down the catalog's records: reading and writing their JSON, equality and hashing, the
 * printed form, and the rules built on an item, such as family codes, collapsing of variants,
 * availability and margins. The helpers hold one fully filled item and one with just the required
 * keys; tests parse a fresh copy of one of them and change it, so no state passes between rows.
 * Payloads are made from the same texts by removing keys, which ties the two record kinds
 * together. Slots ending in _data feed the slot of the same name, and an expected error is a
 * column too, written as the exception's name.
 */
#include "features/catalog/domain/catalog_family.h"
#include "features/catalog/domain/catalog_group.h"
#include "features/catalog/domain/catalog_item.h"
#include "features/catalog/domain/catalog_manufacturer.h"
#include "features/catalog/domain/catalog_sort_mode.h"
#include "features/catalog/domain/create_catalog_item_dto.h"
#include "support/record_checks.h"

#include <QSet>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <concepts>
#include <functional>
#include <limits>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_catalog_records {

using ItemChange = std::function<void(CatalogItem &)>;
} // namespace tst_catalog_records
// The macro specialises a template of Qt's own, so it has to stand at global scope; the
// surrounding namespace is closed before it and opened again after it. It lets a function object
// travel through a test table as a column.
Q_DECLARE_METATYPE(tst_catalog_records::ItemChange)
namespace tst_catalog_records {

// Records of different kinds never compare: not even a comparison exists.
static_assert(!std::equality_comparable_with<CatalogItem, CreateCatalogItemDto>);
static_assert(!std::equality_comparable_with<CatalogItem, CatalogGroup>);
static_assert(!std::equality_comparable_with<CatalogGroup, CreateCatalogItemDto>);

namespace {

// Every key, in order, with reals that must stay reals (1200.0), an integer attribute, nested
// maps, a UTC time with microseconds and a local time.
const QByteArray fullItemText
    = R"({"id":"it-1","code":"PM-12-3","group":"monuments",)"
      R"("name":"Стела","description":"Гранит","uom":"pcs","basePrice":1200.0,"minStep":1.0,)"
      R"("vatRate":21.0,"images":["a.jpg","b.jpg"],"tags":["hit","new"],"active":true,)"
      R"("attributes":{"costPrice":800,"color":"black","nested":{"z":[1,2.5,"x"],"a":null}},)"
      R"("material":"granite","stoneName":"Габбро","stoneColor":"black",)"
      R"("dimensions":{"stelaW":600,"stelaH":1000.0},"weight":85.5,"productionDays":14,)"
      R"("warrantyYears":25,"inStock":true,"components":["стела","тумба"],"priceFrom":1200.0,)"
      R"("priceTo":1800.5,"productFamily":"PM-12","createdAt":"2024-03-01T10:15:30.123456Z",)"
      R"("updatedAt":"2024-03-02T08:00:00.000"})"_ba;

// Parses the text anew on each call, so a caller may alter the result without touching what the
// other tests see.
Json fullItemJson()
{
    return jsonParse(fullItemText);
}

// Takes the object by value, so the caller's copy keeps its keys. Erasing a key that is not there
// does nothing.
Json withoutKeys(Json json, std::initializer_list<const char *> keys)
{
    for (const char *key : keys)
        json.erase(key);
    return json;
}

// An item and a payload differ in three keys, so the full payload is the full item without them. A
// key added to both records needs adding to the item text alone.
Json fullPayloadJson()
{
    return withoutKeys(fullItemJson(), { "id", "createdAt", "updatedAt" });
}

// Each key holds a value other than its default (deleted is true, count is 7), so a field that is
// skipped while reading or writing changes the result.
Json fullGroupJson()
{
    return jsonParse(R"({"id":"g1","name":"Памятники","icon":"grave","description":"Все",)"
                     R"("parentGroupId":"root","coverUri":"https://x/c.png","sortOrder":2,)"
                     R"("deleted":true,"count":7})"_ba);
}

CatalogItem fullItem()
{
    return CatalogItem::fromJson(fullItemJson());
}

// Holds the keys that have no default, and nothing else. The base price is written as the integer
// 1200 on purpose: it must be read as a real number.
Json minimalItemJson()
{
    return jsonParse(R"({"id":"i","code":"c","group":"g","name":"n","uom":"pcs",)"
                     R"("basePrice":1200,"createdAt":"2024-01-01T00:00:00Z",)"
                     R"("updatedAt":"2024-01-01T00:00:00Z"})"_ba);
}

// Flattens a manufacturer into eleven parts joined by bars, with a dash for each absent part, so
// one string comparison covers the fields as well as the two links derived from email and phone. A
// record that was refused as a whole gives "none".
QString describe(const std::optional<CatalogManufacturer> &m)
{
    if (!m)
        return u"none"_s;
    auto url = [](const std::optional<QUrl> &u) { return u ? u->toString() : u"-"_s; };
    return QStringList { m->id, m->name, url(m->website), url(m->contactsUrl), url(m->partnersUrl),
        m->phone.value_or(u"-"_s), m->email.value_or(u"-"_s),
        m->verifiedAt ? m->verifiedAt->toString(Qt::ISODate) : u"-"_s,
        m->orderingNote.value_or(u"-"_s), url(m->emailUri()), url(m->phoneUri()) }
        .join(u" | "_s);
}

} // namespace

class TestCatalogRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void jsonRoundTripsByteForByte();
    void readsDefaultsAndNumberForms();
    void rejectsMalformedItems_data();
    void rejectsMalformedItems();
    void readsGroups_data();
    void readsGroups();
    void itemEquality_data();
    void itemEquality();
    void everyFieldCounts();
    void textForms_data();
    void textForms();
    void sortModeWireForms();
    void familyCodes_data();
    void familyCodes();
    void collapsesVariants_data();
    void collapsesVariants();
    void availabilityAndPricing_data();
    void availabilityAndPricing();
    void visibleAttributes_data();
    void visibleAttributes();
    void readsManufacturers_data();
    void readsManufacturers();
};

// Compares bytes and not parsed values, because parsed values would hide a changed key order, a
// price written as 1200 instead of 1200.0, lost microseconds or a Z added to the local time.
void TestCatalogRecords::jsonRoundTripsByteForByte()
{
    const CatalogItem item = fullItem();
    QCOMPARE(jsonDump(item.toJson()), fullItemText);
    // The text above proves what is written; this proves that reading it back loses nothing that
    // equality looks at.
    QCOMPARE(CatalogItem::fromJson(item.toJson()), item);

    const Json payloadJson = fullPayloadJson();
    const auto payload = CreateCatalogItemDto::fromJson(payloadJson);
    QCOMPARE(jsonDump(payload.toJson()), jsonDump(payloadJson));
    // The item text has 27 keys and the payload lacks three of them, which leaves 24.
    QCOMPARE(payload.toJson().size(), size_t(24));

    const auto group = CatalogGroup::fromJson(fullGroupJson());
    QCOMPARE(jsonDump(group.toJson()), jsonDump(fullGroupJson()));
}

void TestCatalogRecords::readsDefaultsAndNumberForms()
{
    Json json = minimalItemJson();
    // Fractions are cut towards zero, not rounded and not floored: 3.7 gives 3 and -2.5 gives -2,
    // where flooring would give -3.
    json["productionDays"] = 3.7;
    json["warrantyYears"] = -2.5;
    const CatalogItem item = CatalogItem::fromJson(json);
    // The dump shows the default of each key left out: absent optionals are written as null
    // instead of being omitted, and lists as []. Times without a fraction gain three digits, so
    // 00:00:00Z comes back as 00:00:00.000Z.
    QCOMPARE(jsonDump(item.toJson()),
        R"({"id":"i","code":"c","group":"g","name":"n","description":null,"uom":"pcs",)"
        R"("basePrice":1200.0,"minStep":1.0,"vatRate":21.0,"images":[],"tags":[],"active":true,)"
        R"("attributes":null,"material":null,"stoneName":null,"stoneColor":null,)"
        R"("dimensions":null,"weight":null,"productionDays":3,"warrantyYears":-2,)"
        R"("inStock":false,"components":[],"priceFrom":null,"priceTo":null,)"
        R"("productFamily":null,"createdAt":"2024-01-01T00:00:00.000Z",)"
        R"("updatedAt":"2024-01-01T00:00:00.000Z"})"_ba);

    // Null where a default exists reads as the default.
    json["minStep"] = nullptr;
    json["active"] = nullptr;
    json["tags"] = nullptr;
    const CatalogItem nulls = CatalogItem::fromJson(json);
    QCOMPARE(nulls.minStep, 1.0);
    QCOMPARE(nulls.active, true);
    QVERIFY(nulls.tags.isEmpty());

    // A payload built in code has the defaults of one read from JSON.
    const CreateCatalogItemDto built {
        .code = u"c"_s, .group = u"g"_s, .name = u"n"_s, .uom = u"pcs"_s, .basePrice = 1200
    };
    // Guards against the two sets of defaults, the member initialisers and those of the JSON
    // reader, drifting apart.
    QCOMPARE(built,
        CreateCatalogItemDto::fromJson(
            withoutKeys(minimalItemJson(), { "id", "createdAt", "updatedAt" })));
}

// Each row breaks one thing in the minimal item, so the error can come from nothing else.
void TestCatalogRecords::rejectsMalformedItems_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<Json>("value"); // discarded: remove the key
    QTest::addColumn<QString>("error");
    // A discarded value serves as the mark for removing the key. Null cannot play that part,
    // because a key present with null is a case of its own, as in the row for id.
    const Json remove = Json(Json::value_t::discarded);
    QTest::newRow("createdAt missing") << u"createdAt"_s << remove << u"TypeError"_s;
    QTest::newRow("basePrice missing") << u"basePrice"_s << remove << u"TypeError"_s;
    QTest::newRow("id null") << u"id"_s << Json(nullptr) << u"TypeError"_s;
    QTest::newRow("code a number") << u"code"_s << Json(12) << u"TypeError"_s;
    QTest::newRow("basePrice a text") << u"basePrice"_s << Json("12") << u"TypeError"_s;
    QTest::newRow("minStep a text") << u"minStep"_s << Json("1") << u"TypeError"_s;
    // One bad element spoils the whole list; it is not dropped in silence.
    QTest::newRow("tag not a text") << u"tags"_s << Json::parse(R"(["a",1])") << u"TypeError"_s;
    QTest::newRow("images an object") << u"images"_s << Json::object() << u"TypeError"_s;
    QTest::newRow("attributes a list") << u"attributes"_s << Json::array() << u"TypeError"_s;
    QTest::newRow("active a text") << u"active"_s << Json("true") << u"TypeError"_s;
    QTest::newRow("productionDays a text") << u"productionDays"_s << Json("14") << u"TypeError"_s;
    // 1e30 fits no integer type, and in C++ converting such a real to an integer is undefined, so
    // the range has to be checked before the conversion.
    QTest::newRow("productionDays too large")
        << u"productionDays"_s << Json(1e30) << u"TypeError"_s;
    // The value has the right type but unreadable content, which is reported as a FormatException.
    // A value of the wrong type, or a missing one, is a TypeError.
    QTest::newRow("createdAt not a date")
        << u"createdAt"_s << Json("yesterday") << u"FormatException"_s;
    // The empty key tells the test to replace the whole object with the value.
    QTest::newRow("whole value a list") << QString() << Json::array() << u"TypeError"_s;
}

void TestCatalogRecords::rejectsMalformedItems()
{
    QFETCH(QString, key);
    QFETCH(Json, value);
    QFETCH(QString, error);
    Json json = minimalItemJson();
    if (key.isEmpty())
        json = value;
    else if (value.is_discarded())
        json.erase(key.toStdString());
    else
        json[key.toStdString()] = value;

    // Starts as a word no row expects, so an input that is accepted by mistake fails with a
    // readable difference. An exception of another kind is not caught here and fails the row too.
    QString thrown = u"nothing"_s;
    try {
        CatalogItem::fromJson(json);
    } catch (const TypeError &) {
        thrown = u"TypeError"_s;
    } catch (const FormatException &) {
        thrown = u"FormatException"_s;
    }
    QCOMPARE(thrown, error);

    // The payload reads its shared keys by the same rules.
    if (key != u"createdAt" && key != u"id" && !key.isEmpty())
        QVERIFY_THROWS_EXCEPTION(TypeError, CreateCatalogItemDto::fromJson(json));
}

void TestCatalogRecords::readsGroups_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected"); // text form, or the error
    QTest::newRow("defaults") << R"({"id":"g","name":"N"})"_ba
                              << u"CatalogGroup(id: g, name: N, icon: null, description: null, "
                                 "parentGroupId: null, coverUri: null, sortOrder: 0, "
                                 "deleted: false, count: 0)"_s;
    // Null counts as absent for each of these keys, and the sort order is cut from 2.9 to 2.
    QTest::newRow("nulls and a fractional sort order")
        << R"({"id":"g","name":"N","icon":null,"sortOrder":2.9,"deleted":null,"count":null})"_ba
        << u"CatalogGroup(id: g, name: N, icon: null, description: null, parentGroupId: null, "
           "coverUri: null, sortOrder: 2, deleted: false, count: 0)"_s;
    // Unlike the sort order, a count with a fraction is refused instead of cut.
    QTest::newRow("fractional count")
        << R"({"id":"g","name":"N","count":2.5})"_ba << u"TypeError"_s;
    QTest::newRow("name missing") << R"({"id":"g"})"_ba << u"TypeError"_s;
    QTest::newRow("deleted a text")
        << R"({"id":"g","name":"N","deleted":"yes"})"_ba << u"TypeError"_s;
}

void TestCatalogRecords::readsGroups()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    // The printed form and the error name share one column, so rows that succeed and rows that
    // fail run through the same comparison.
    QString actual;
    try {
        actual = CatalogGroup::fromJson(jsonParse(json)).toString();
    } catch (const TypeError &) {
        actual = u"TypeError"_s;
    }
    QCOMPARE(actual, expected);
}

// Each side is a change applied to its own copy of the full item, so a row states just the
// difference under test.
void TestCatalogRecords::itemEquality_data()
{
    QTest::addColumn<ItemChange>("left");
    QTest::addColumn<ItemChange>("right");
    QTest::addColumn<bool>("equal");
    const ItemChange same = [](CatalogItem &) {};
    // The closure owns a copy of the text and parses it when it runs, which is later, in the test
    // slot and not while the table is built.
    auto attributes = [](const char *json) {
        return ItemChange(
            [text = QByteArray(json)](CatalogItem &item) { item.attributes = jsonParse(text); });
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();

    QTest::newRow("copy") << same << same << true;
    QTest::newRow("tags in another order")
        << same << ItemChange([](CatalogItem &i) { std::reverse(i.tags.begin(), i.tags.end()); })
        << false;
    // Key order inside an object does not count for equality, although writing keeps it. The order
    // of a list does count, as two other rows show.
    QTest::newRow("attribute entries added in another order")
        << attributes(R"({"a":1,"b":{"x":1,"y":2}})") << attributes(R"({"b":{"y":2,"x":1},"a":1})")
        << true;
    // These are equal, so they must hash alike as well. A hash taken from the written text would
    // break that, since 3 and 3.0 are written differently.
    QTest::newRow("attribute 3 and 3.0")
        << attributes(R"({"n":3})") << attributes(R"({"n":3.0})") << true;
    QTest::newRow("nested list in another order")
        << attributes(R"({"l":[1,2]})") << attributes(R"({"l":[2,1]})") << false;
    QTest::newRow("attribute null and missing")
        << attributes(R"({"a":null})") << attributes(R"({})") << false;
    // A truth value and a number stay different, even where C++ would convert one into the other.
    QTest::newRow("attribute false and 0")
        << attributes(R"({"a":false})") << attributes(R"({"a":0})") << false;
    QTest::newRow("absent and empty attributes")
        << ItemChange([](CatalogItem &i) { i.attributes.reset(); }) << attributes("{}") << false;
    // Both sides name the same instant; they differ just in being kept as UTC or as local time,
    // and that is enough to make the items unequal.
    QTest::newRow("updatedAt in UTC and local time")
        << ItemChange([](CatalogItem &i) { i.updatedAt = i.updatedAt.toUtc(); })
        << ItemChange([](CatalogItem &i) { i.updatedAt = i.updatedAt.toLocal(); }) << false;
    // By the floating-point standard NaN is not equal to itself. The records treat it as equal,
    // for otherwise an item holding it would not equal its own copy and could not be found in a
    // hash set.
    QTest::newRow("NaN basePrice in both")
        << ItemChange([nan](CatalogItem &i) { i.basePrice = nan; })
        << ItemChange([nan](CatalogItem &i) { i.basePrice = nan; }) << true;
    // Zero and negative zero have different bits but compare equal, so the hash must not be taken
    // from the raw bits.
    QTest::newRow("0.0 and -0.0") << ItemChange([](CatalogItem &i) { i.basePrice = 0.0; })
                                  << ItemChange([](CatalogItem &i) { i.basePrice = -0.0; }) << true;
    QTest::newRow("NaN priceFrom and none")
        << ItemChange([nan](CatalogItem &i) { i.priceFrom = nan; })
        << ItemChange([](CatalogItem &i) { i.priceFrom.reset(); }) << false;
    // A default-constructed QString is empty, yet a description that is present and empty is not
    // the same as none.
    QTest::newRow("no description and an empty one")
        << ItemChange([](CatalogItem &i) { i.description.reset(); })
        << ItemChange([](CatalogItem &i) { i.description = QString(); }) << false;
}

// Checks the contract a hash container relies on: equality works in both directions, an item
// equals itself even with NaN inside, and equal items hash alike.
void TestCatalogRecords::itemEquality()
{
    QFETCH(ItemChange, left);
    QFETCH(ItemChange, right);
    QFETCH(bool, equal);
    CatalogItem a = fullItem();
    CatalogItem b = fullItem();
    left(a);
    right(b);
    QCOMPARE(a == b, equal);
    QCOMPARE(b == a, equal);
    QVERIFY(a == a);
    // Hashes are compared for equal items alone, because unequal ones are free to collide.
    if (equal) {
        QCOMPARE(qHash(a), qHash(b));
        // A seed must lead both items to the same value too, since QSet and QHash pass one of
        // their own.
        QCOMPARE(qHash(a, 42), qHash(b, 42));
        QCOMPARE(QSet<CatalogItem>({ a, b }).size(), 1);
    }
}

void TestCatalogRecords::everyFieldCounts()
{
    test::checkEveryFieldCounts<CatalogItem>(fullItemJson());
    test::checkEveryFieldCounts<CreateCatalogItemDto>(fullPayloadJson());
    test::checkEveryFieldCounts<CatalogGroup>(fullGroupJson());
    // A failing check inside a helper returns from that helper only, so the flag has to be asked
    // here to stop the slot.
    if (QTest::currentTestFailed())
        return;

    // A payload and an item with the same field values still hash apart by kind.
    const auto payload = CreateCatalogItemDto::fromJson(fullPayloadJson());
    QCOMPARE(qHash(payload), qHash(CreateCatalogItemDto::fromJson(payload.toJson())));
}

// The printed form differs from JSON: texts and keys carry no quotes, an absent value prints as
// null, and reals keep their .0, so basePrice 10 prints as 10.0 while an integer attribute stays
// 800. The strings are produced while the table is built; the test slot just compares them.
void TestCatalogRecords::textForms_data()
{
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    QTest::newRow("item") << fullItem().toString()
                          << u"CatalogItem(id: it-1, code: PM-12-3, group: monuments, "
                             "name: Стела, description: Гранит, uom: pcs, basePrice: 1200.0, "
                             "minStep: 1.0, vatRate: 21.0, images: [a.jpg, b.jpg], "
                             "tags: [hit, new], active: true, attributes: {costPrice: 800, "
                             "color: black, nested: {z: [1, 2.5, x], a: null}}, "
                             "material: granite, stoneName: Габбро, stoneColor: black, "
                             "dimensions: {stelaW: 600, stelaH: 1000.0}, weight: 85.5, "
                             "productionDays: 14, warrantyYears: 25, inStock: true, "
                             "components: [стела, тумба], priceFrom: 1200.0, priceTo: 1800.5, "
                             "productFamily: PM-12, createdAt: 2024-03-01T10:15:30.123456Z, "
                             "updatedAt: 2024-03-02T08:00:00.000)"_s;
    const CreateCatalogItemDto payload {
        .code = u"A-1"_s, .group = u"g"_s, .name = u"N"_s, .uom = u"pcs"_s, .basePrice = 10
    };
    QTest::newRow("payload") << payload.toString()
                             << u"CreateCatalogItemDto(code: A-1, group: g, name: N, "
                                "description: null, uom: pcs, basePrice: 10.0, minStep: 1.0, "
                                "vatRate: 21.0, images: [], tags: [], active: true, "
                                "attributes: null, material: null, stoneName: null, "
                                "stoneColor: null, dimensions: null, weight: null, "
                                "productionDays: null, warrantyYears: null, inStock: false, "
                                "components: [], priceFrom: null, priceTo: null, "
                                "productFamily: null)"_s;
    QTest::newRow("group") << CatalogGroup::fromJson(fullGroupJson()).toString()
                           << u"CatalogGroup(id: g1, name: Памятники, icon: grave, "
                              "description: Все, parentGroupId: root, coverUri: https://x/c.png, "
                              "sortOrder: 2, deleted: true, count: 7)"_s;
}

void TestCatalogRecords::textForms()
{
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

// The list follows the numeric order of the enumerators, because the index is cast to the enum.
// Moving an enumerator or renaming its text breaks this check.
void TestCatalogRecords::sortModeWireForms()
{
    const QStringList names { u"popular"_s, u"priceAsc"_s, u"priceDesc"_s, u"newest"_s };
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(toWire(CatalogSortMode(i)), names[i]);
        QVERIFY(catalogSortModeFromWire(names[i]) == CatalogSortMode(i));
    }
    // Lookup is case-sensitive, and an unknown name gives an empty result instead of a fallback
    // mode.
    QVERIFY(!catalogSortModeFromWire(u"Popular"));
}

// A trailing hyphen and number are cut when another hyphen and number stand before them with some
// text in front. PM-12-3 becomes PM-12, while PM-12 has just one number and stays whole.
void TestCatalogRecords::familyCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("familyCode");
    QTest::newRow("variant") << u"PM-12-3"_s << u"PM-12"_s;
    QTest::newRow("family itself") << u"PM-12"_s << u"PM-12"_s;
    QTest::newRow("no digits") << u"PM"_s << u"PM"_s;
    // Just the last number goes: A-1-2-3 gives A-1-2 and not A-1.
    QTest::newRow("greedy") << u"A-1-2-3"_s << u"A-1-2"_s;
    QTest::newRow("case kept") << u"Pm-12-3"_s << u"Pm-12"_s;
    QTest::newRow("letters after the digits") << u"PM-12-3a"_s << u"PM-12-3a"_s;
    // The first hyphen has nothing before it, so the code counts as having no family and is
    // returned unchanged.
    QTest::newRow("nothing before the first hyphen") << u"-1-2"_s << u"-1-2"_s;
    QTest::newRow("double hyphen") << u"A--1-2"_s << u"A--1"_s;
    // In many regular expression dialects a dollar sign also matches before a final line feed.
    // This row demands a match at the true end of the text, so the code stays as it is.
    QTest::newRow("final line feed") << u"PM-12-3\n"_s << u"PM-12-3\n"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestCatalogRecords::familyCodes()
{
    QFETCH(QString, code);
    QFETCH(QString, familyCode);
    CatalogItem item;
    item.code = code;
    // Set to show that the family is worked out from the code and that this field plays no part.
    item.productFamily = u"ignored"_s;
    QCOMPARE(catalogFamilyCode(item), familyCode);
    // The code keeps its letter case for display, while the key is lowered so that spellings such
    // as Pm-12 and PM-12 fall together.
    QCOMPARE(catalogFamilyKey(item), familyCode.toLower());
}

void TestCatalogRecords::collapsesVariants_data()
{
    QTest::addColumn<QStringList>("items"); // code, or code#tag
    QTest::addColumn<QStringList>("kept");
    // All three have the key a-1: the first two lose their last number and the third is the family
    // itself. The first in list order is kept.
    QTest::newRow("one family in three spellings")
        << QStringList { u"A-1-1"_s, u"a-1-2"_s, u"A-1"_s } << QStringList { u"A-1-1"_s };
    // The tag alone is enough to drop an item, even when no other member of its family is in the
    // list.
    QTest::newRow("variant tag drops a lone item")
        << QStringList { u"B-2#variant"_s, u"C-3"_s } << QStringList { u"C-3"_s };
    // A tagged item does not claim its family on the way out. If it did, A-1-2 would be dropped as
    // well and the family would vanish from the list.
    QTest::newRow("variant tag first, family kept by the next") << QStringList { u"A-1-1#variant"_s,
        u"A-1-2"_s, u"B"_s } << QStringList { u"A-1-2"_s, u"B"_s };
    QTest::newRow("tag compared exactly")
        << QStringList { u"D-4#Variant"_s } << QStringList { u"D-4"_s };
    QTest::newRow("order kept") << QStringList { u"Z"_s, u"A-1-1"_s, u"Y"_s, u"A-1-9"_s }
                                << QStringList { u"Z"_s, u"A-1-1"_s, u"Y"_s };
}

void TestCatalogRecords::collapsesVariants()
{
    QFETCH(QStringList, items);
    QFETCH(QStringList, kept);
    QList<CatalogItem> list;
    for (const QString &entry : items) {
        CatalogItem item;
        // Splits an entry at the first hash sign: the part before it is the code, the rest becomes
        // the single tag.
        item.code = entry.section(u'#', 0, 0);
        if (entry.contains(u'#'))
            item.tags = { entry.section(u'#', 1) };
        list.append(item);
    }
    QStringList codes;
    for (const CatalogItem &item : collapseCatalogVariants(list))
        codes.append(item.code);
    QCOMPARE(codes, kept);
}

void TestCatalogRecords::availabilityAndPricing_data()
{
    QTest::addColumn<QByteArray>("attributes"); // empty: none
    QTest::addColumn<bool>("inStock");
    QTest::addColumn<double>("basePrice");
    QTest::addColumn<bool>("availabilityUnknown");
    QTest::addColumn<bool>("priceUnknown");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("confirmedInStock");
    QTest::addColumn<QString>("pricing"); // cost / margin / percent, "-" for none

    QTest::newRow("no attributes, in stock") << QByteArray() << true << 100.0 << false << false
                                             << u"В наличии"_s << true << u"- / - / -"_s;
    QTest::newRow("no attributes, to order") << QByteArray() << false << 100.0 << false << false
                                             << u"Под заказ"_s << false << u"- / - / -"_s;
    // The attribute wins over the inStock flag, both in the label and in confirmedInStock().
    QTest::newRow("availability unknown overrides in stock")
        << R"({"availability":"unknown"})"_ba << true << 100.0 << true << false
        << u"Наличие уточняется"_s << false << u"- / - / -"_s;
    QTest::newRow("unknown compared exactly")
        << R"({"availability":"Unknown","priceStatus":"UNKNOWN"})"_ba << true << 100.0 << false
        << false << u"В наличии"_s << true << u"- / - / -"_s;
    QTest::newRow("price unknown") << R"({"priceStatus":"unknown"})"_ba << false << 500.0 << false
                                   << true << u"Под заказ"_s << false << u"- / - / -"_s;
    // The margin is 1000 - 800 = 200, and its share of the base price is 200 / 1000, or 20
    // percent.
    QTest::newRow("cost price") << R"({"costPrice":800})"_ba << false << 1000.0 << false << false
                                << u"Под заказ"_s << false << u"800.0 / 200.0 / 20.0"_s;
    QTest::newRow("cost price as text is none")
        << R"({"costPrice":"800"})"_ba << false << 1000.0 << false << false << u"Под заказ"_s
        << false << u"- / - / -"_s;
    // The margin 0 - 100.5 is still given, but a percentage would divide by zero, so there is
    // none.
    QTest::newRow("zero base price") << R"({"costPrice":100.5})"_ba << false << 0.0 << false
                                     << false << u"Под заказ"_s << false << u"100.5 / -100.5 / -"_s;
    // The margin is -10 - 5 = -15. A percentage of a negative price is withheld as well, so the
    // guard is on prices above zero and not just on zero itself.
    QTest::newRow("negative base price")
        << R"({"costPrice":5})"_ba << false << -10.0 << false << false << u"Под заказ"_s << false
        << u"5.0 / -15.0 / -"_s;
}

void TestCatalogRecords::availabilityAndPricing()
{
    QFETCH(QByteArray, attributes);
    QFETCH(bool, inStock);
    QFETCH(double, basePrice);
    CatalogItem item;
    // An empty column leaves the attributes absent, which is a different case from an empty
    // object.
    if (!attributes.isEmpty())
        item.attributes = jsonParse(attributes);
    item.inStock = inStock;
    item.basePrice = basePrice;

    QTEST(item.availabilityUnknown(), "availabilityUnknown");
    QTEST(item.priceUnknown(), "priceUnknown");
    QTEST(item.availabilityLabel(), "label");
    QTEST(item.confirmedInStock(), "confirmedInStock");
    auto text = [](std::optional<double> v) { return v ? formatDouble(*v) : u"-"_s; };
    QTEST(text(item.costPrice()) + u" / "_s + text(item.margin()) + u" / "_s
            + text(item.marginPercent()),
        "pricing");
}

// The manufacturer entry is left out in both rows that have one, while the cost price depends on
// the flag. Absent attributes give an empty object, so a caller need not tell the two apart.
void TestCatalogRecords::visibleAttributes_data()
{
    QTest::addColumn<QByteArray>("attributes"); // empty: none
    QTest::addColumn<bool>("showCostPrice");
    QTest::addColumn<QByteArray>("visible");
    QTest::newRow("none") << QByteArray() << true << "{}"_ba;
    QTest::newRow("empty") << "{}"_ba << true << "{}"_ba;
    QTest::newRow("not the owner")
        << R"({"manufacturer":{"id":"m"},"costPrice":5,"color":"red"})"_ba << false
        << R"({"color":"red"})"_ba;
    QTest::newRow("the owner") << R"({"manufacturer":{"id":"m"},"costPrice":5,"color":"red"})"_ba
                               << true << R"({"costPrice":5,"color":"red"})"_ba;
}

void TestCatalogRecords::visibleAttributes()
{
    QFETCH(QByteArray, attributes);
    QFETCH(bool, showCostPrice);
    QFETCH(QByteArray, visible);
    std::optional<Json> map;
    if (!attributes.isEmpty())
        map = jsonParse(attributes);
    QCOMPARE(jsonDump(visibleCatalogAttributes(map, showCostPrice)), visible);
}

void TestCatalogRecords::readsManufacturers_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");
    // Spaces around the id, the partner link and the note are trimmed. The date is the leap day of
    // 2024, which exists.
    QTest::newRow("everything usable")
        << R"({"id":" m1 ","name":"Vessan","website":"https://vessan.example/",)"
           R"("contactsUrl":"https://vessan.example/contacts","partnersUrl":" https://p.example ",)"
           R"("phone":"+375291234567","email":"info@vessan.example","verifiedAt":"2024-02-29",)"
           R"("orderingNote":"  По предоплате "})"_ba
        << u"m1 | Vessan | https://vessan.example/ | https://vessan.example/contacts | "
           "https://p.example | +375291234567 | info@vessan.example | 2024-02-29 | "
           "По предоплате | mailto:info@vessan.example | tel:+375291234567"_s;
    // Optional parts fail one by one, each leaving a dash, while the record survives. The links
    // fail for plain http, for a user name in the address and for a missing host; 30 February
    // fails as a date, and a note of spaces counts as none. Without a usable email or phone there
    // is no derived link either.
    QTest::newRow("bad parts dropped")
        << R"({"id":"m","name":"N","website":"http://vessan.example",)"
           R"("contactsUrl":"https://user@vessan.example","partnersUrl":"https://",)"
           R"("phone":"+375 29 123 45 67","email":"a b@c.by","verifiedAt":"2023-02-30",)"
           R"("orderingNote":"   "})"_ba
        << u"m | N | - | - | - | - | - | - | - | - | -"_s;
    // A date with a time attached is refused rather than shortened to its date.
    QTest::newRow("more bad parts") << R"({"id":"m","name":"N","website":5,"phone":"+0291234567",)"
                                       R"("email":"a@b.c","verifiedAt":"2024-03-01T10:00:00"})"_ba
                                    << u"m | N | - | - | - | - | - | - | - | - | -"_s;
    // The id and the name are the two required parts: without a usable one the result is empty,
    // and no exception is thrown.
    QTest::newRow("blank name") << R"({"id":"m","name":"  "})"_ba << u"none"_s;
    QTest::newRow("id not a text") << R"({"id":1,"name":"N"})"_ba << u"none"_s;
    QTest::newRow("not an object") << R"(["m","N"])"_ba << u"none"_s;
}

void TestCatalogRecords::readsManufacturers()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    QCOMPARE(describe(CatalogManufacturer::fromJson(jsonParse(json))), expected);
}

LAPIDOR_TEST_GUILESS_MAIN(TestCatalogRecords)
} // namespace tst_catalog_records
#include "tst_catalog_records.moc"
