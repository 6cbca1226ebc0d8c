/*
 * Checks that normalizeCatalogItem gives the same result as reading a record into a CatalogItem
 * and writing it out again. A table supplies one record per row, usually a valid one with a single
 * key changed, and outcome() turns the result or the exception of either way into text, so
 * failures are compared as strictly as successes. No expected output is written down: the item's
 * own reading and writing supply it.
 */
#include "features/catalog/data/catalog_item_normalizer.h"
#include "features/catalog/domain/catalog_item.h"

#include <QtTest>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_catalog_item_normalizer {

namespace {

// Besides having all keys it mixes spellings: createdAt has microseconds and a zone, updatedAt has
// neither, and the free-form attributes hold nested lists, a null and numbers of both kinds.
Json fullItem()
{
    return jsonParse(
        R"({"id":"it-1","code":"PM-12-3","group":"monuments",)"
        R"("name":"Стела","description":"Гранит","uom":"pcs","basePrice":1200.0,"minStep":1.0,)"
        R"("vatRate":21.0,"images":["a.jpg","b.jpg"],"tags":["hit","new"],"active":true,)"
        R"("attributes":{"costPrice":800,"color":"black","nested":{"z":[1,2.5,"x"],"a":null}},)"
        R"("material":"granite","stoneName":"Габбро","stoneColor":"black",)"
        R"("dimensions":{"stelaW":600,"stelaH":1000.0},"weight":85.5,"productionDays":14,)"
        R"("warrantyYears":25,"inStock":true,"components":["стела","тумба"],"priceFrom":1200.0,)"
        R"("priceTo":1800.5,"productFamily":"PM-12","createdAt":"2024-03-01T10:15:30.123456Z",)"
        R"("updatedAt":"2024-03-02T08:00:00.000"})"_ba);
}

// Just the keys an item cannot do without, so a row that adds one key tests that key alone. The
// price is written as an integer here and as a real in fullItem().
Json minimalItem()
{
    return jsonParse(R"({"id":"i","code":"c","group":"g","name":"n","uom":"pcs",)"
                     R"("basePrice":1200,"createdAt":"2024-01-01T00:00:00Z",)"
                     R"("updatedAt":"2024-01-01T00:00:00Z"})"_ba);
}

// The record is taken by value, so the shared base stays unchanged; an existing key is replaced, a
// new one added.
Json with(Json record, const char *key, Json value)
{
    record[key] = std::move(value);
    return record;
}

// Works on a copy as well, which leaves the base record intact for later rows.
Json without(Json record, const char *key)
{
    record.erase(key);
    return record;
}

// The cached text the item's own reading and writing give, or the error it throws.
QString outcome(const std::function<Json()> &normalize)
{
    // The message is part of the text, so both ways have to fail with the same words, not merely
    // both fail.
    try {
        return QString::fromUtf8(jsonDump(normalize()));
    } catch (const std::exception &e) {
        return u"error: "_s + QString::fromUtf8(e.what());
    }
}

} // namespace

class TestCatalogItemNormalizer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Whatever the record, the quick path gives what CatalogItem::fromJson(...).toJson() gives:
    // the same text, or the same error.
    void matchesTheItemsOwnForm_data()
    {
        QTest::addColumn<Json>("record");

        const Json full = fullItem();
        const Json minimal = minimalItem();
        QTest::newRow("every key") << full;
        QTest::newRow("required keys only") << minimal;
        // Takes the members out and puts them back last to first, so the result may not depend on
        // the order in which the keys arrive.
        Json reversed = Json::object();
        std::vector<std::pair<std::string, Json>> members;
        for (auto it = full.begin(); it != full.end(); ++it)
            members.emplace_back(it.key(), it.value());
        for (auto it = members.rbegin(); it != members.rend(); ++it)
            reversed[it->first] = it->second;
        QTest::newRow("keys in another order") << reversed;
        QTest::newRow("keys the item does not have")
            << with(with(minimal, "extra", Json { { "a", 1 } }), "deleted", false);
        QTest::newRow("defaulted keys null")
            << with(with(with(with(minimal, "minStep", nullptr), "active", nullptr), "images",
                             nullptr),
                   "attributes", nullptr);
        QTest::newRow("integer for a real") << with(minimal, "weight", 85);
        QTest::newRow("real for an integer") << with(minimal, "productionDays", 14.9);
        QTest::newRow("negative real for an integer") << with(minimal, "warrantyYears", -2.5);
        // The unsigned maximum, 18446744073709551615, is about twice what a signed 64-bit integer
        // can hold.
        QTest::newRow("integer beyond the range")
            << with(minimal, "productionDays", Json(std::numeric_limits<quint64>::max()));
        QTest::newRow("real beyond the integer range") << with(minimal, "productionDays", 1e30);
        QTest::newRow("largest integer")
            << with(minimal, "warrantyYears", Json(std::numeric_limits<qint64>::max()));
        // A double cannot hold 2^64 - 1 exactly and rounds it to 2^64, so both ways have to lose
        // the same digit.
        QTest::newRow("huge unsigned for a real")
            << with(minimal, "basePrice", Json(std::numeric_limits<quint64>::max()));
        // The same moment as the base record's midnight UTC, written with an offset of three
        // hours.
        QTest::newRow("time in another form")
            << with(minimal, "createdAt", "2024-01-01T03:00:00+03:00");
        QTest::newRow("time that is not one") << with(minimal, "updatedAt", "yesterday");
        QTest::newRow("time not a text") << with(minimal, "updatedAt", 5);
        QTest::newRow("required key missing") << without(minimal, "uom");
        QTest::newRow("required key null") << with(minimal, "basePrice", nullptr);
        QTest::newRow("id not a text") << with(minimal, "id", 7);
        QTest::newRow("text of the wrong type") << with(minimal, "description", 3);
        QTest::newRow("boolean of the wrong type") << with(minimal, "inStock", "yes");
        QTest::newRow("list with a number") << with(minimal, "tags", Json::array({ "a", 1 }));
        QTest::newRow("list that is a text") << with(minimal, "images", "a.jpg");
        QTest::newRow("map that is a list") << with(minimal, "dimensions", Json::array());
        // A list around a valid item is still not an item, so the record's outer type matters and
        // not just its content.
        QTest::newRow("not an object") << Json::array({ minimal });
        // Covers a quote, a backslash, a line break, a tab, two control characters and a letter
        // outside ASCII. The spaces after \x01 and \x7f end the hex escapes.
        QTest::newRow("text needing escapes")
            << with(minimal, "name", "a \"b\"\\\n\t\x01 \x7f ж");
    }

    void matchesTheItemsOwnForm()
    {
        QFETCH(Json, record);
        const QString expected = outcome([&] { return CatalogItem::fromJson(record).toJson(); });
        QCOMPARE(outcome([&] { return normalizeCatalogItem(record); }), expected);
        // The cached form reads back as the same item and is its own normal form.
        if (!expected.startsWith(u"error: "_s)) {
            // Only for records that can be read: normalizing a bad one here, outside outcome(),
            // would throw out of the test.
            const Json cached = normalizeCatalogItem(record);
            QCOMPARE(CatalogItem::fromJson(cached), CatalogItem::fromJson(record));
            // Normalizing twice must give the same text as once, otherwise a cached record would
            // change whenever it is stored again.
            QCOMPARE(QString::fromUtf8(jsonDump(normalizeCatalogItem(cached))), expected);
        }
    }
};

LAPIDOR_TEST_GUILESS_MAIN(TestCatalogItemNormalizer)
} // namespace tst_catalog_item_normalizer
#include "tst_catalog_item_normalizer.moc"
