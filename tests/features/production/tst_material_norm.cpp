/*
 * Checks how material norms are read from JSON, written back, replaced inside an attributes map
 * and compared, and which number texts the norm editor writes and accepts. Most tests are tables:
 * a data slot fills named columns, and the test of the same name runs once per row and fetches
 * them. Norms are mostly compared as JSON text, so key order and number format are part of what is
 * checked. Small helpers turn a row's text into the arguments; no state passes from one row to the
 * next.
 */
#include "features/production/domain/material_norm.h"
#include "features/production/presentation/material_norms_editor.h"

#include <QtTest>

#include <limits>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_material_norm {

using Norms = QList<MaterialNorm>;
} // namespace tst_material_norm
// The macro specialises a Qt template and so must stand at global scope, which is why the
// namespace is closed before it and reopened after. It lets a list of norms be a test data column.
Q_DECLARE_METATYPE(tst_material_norm::Norms)
namespace tst_material_norm {

namespace {

// "none" stands for an absent map.
std::optional<Json> attributesOf(const QString &text)
{
    // Kept apart from texts such as "{}" or "null", which parse to a value that is present.
    if (text == u"none"_s)
        return std::nullopt;
    return jsonParse(text.toUtf8());
}

// Turns a whole list into one JSON text, so that a single string comparison covers order, fields
// and number format.
QString listText(const Norms &norms)
{
    // Starts as an array because a default Json is null, and an empty list must print as [].
    Json list = Json::array();
    for (const MaterialNorm &norm : norms)
        list.push_back(norm.toJson());
    return jsonDumpString(list);
}

// Builds a norm without checking it, so tests can also make invalid ones, such as a blank id or a
// quantity of 0. Name and unit keep their defaults.
MaterialNorm norm(const QString &id, double qty, double waste = 0.0)
{
    MaterialNorm n;
    n.materialId = id;
    n.qtyPerUnit = qty;
    n.wastePercent = waste;
    return n;
}

} // namespace

// QtTest finds a table by name: the data slot must be called like its test with _data added. As
// the class has Q_OBJECT and lives in a .cpp, the generated moc file has to be included at the
// end.
class TestMaterialNorm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsOneNorm_data();
    void readsOneNorm();
    void roundTripsThroughJson();
    void readsNormsOfAttributes_data();
    void readsNormsOfAttributes();
    void replacesNormsInAttributes_data();
    void replacesNormsInAttributes();
    void comparesNormsOfAttributes_data();
    void comparesNormsOfAttributes();
    void writesNormNumbers_data();
    void writesNormNumbers();
    void readsNormNumbers_data();
    void readsNormNumbers();
};

void TestMaterialNorm::readsOneNorm_data()
{
    // The norm's JSON form after reading, or the empty text when it is dropped.
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("written");

    // An array is refused even though its only entry would be a valid norm.
    QTest::newRow("not an object") << u"[{\"materialId\":\"m\",\"qtyPerUnit\":1}]"_s << QString();
    QTest::newRow("null") << u"null"_s << QString();
    QTest::newRow("no material") << u"{\"qtyPerUnit\":1}"_s << QString();
    QTest::newRow("blank material") << u"{\"materialId\":\"  \",\"qtyPerUnit\":1}"_s << QString();
    QTest::newRow("material not a text") << u"{\"materialId\":7,\"qtyPerUnit\":1}"_s << QString();
    // The input keys are shuffled on purpose; the output order is fixed. The quantity 2 comes back
    // as 2.0 because it is held as a double.
    QTest::newRow("keys written in their order, texts trimmed")
        << u"{\"wastePercent\":10,\"uom\":\" кг \",\"materialName\":\" Цемент \",\"qtyPerUnit\":2,\"materialId\":\" m1 \"}"_s
        << u"{\"materialId\":\"m1\",\"qtyPerUnit\":2.0,\"materialName\":\"Цемент\",\"uom\":\"кг\",\"wastePercent\":10.0}"_s;
    // An unusable optional text loses only its own field, while an unusable materialId loses the
    // whole norm.
    QTest::newRow("blank name and a unit that is no text are none")
        << u"{\"materialId\":\"m\",\"qtyPerUnit\":1.5,\"materialName\":\"   \",\"uom\":5}"_s
        << u"{\"materialId\":\"m\",\"qtyPerUnit\":1.5}"_s;
    QTest::newRow("decimal comma") << u"{\"materialId\":\"m\",\"qtyPerUnit\":\"1,5\"}"_s
                                   << u"{\"materialId\":\"m\",\"qtyPerUnit\":1.5}"_s;
    QTest::newRow("blanks around a number text")
        << u"{\"materialId\":\"m\",\"qtyPerUnit\":\" 2.25 \",\"wastePercent\":\" 10,5 \"}"_s
        << u"{\"materialId\":\"m\",\"qtyPerUnit\":2.25,\"wastePercent\":10.5}"_s;
    QTest::newRow("exponent and bare fraction")
        << u"{\"materialId\":\"m\",\"qtyPerUnit\":\"1e2\",\"wastePercent\":\".5\"}"_s
        << u"{\"materialId\":\"m\",\"qtyPerUnit\":100.0,\"wastePercent\":0.5}"_s;
    // The quantity has no fallback: when it cannot be read, or is not above zero, the norm is
    // dropped.
    QTest::newRow("quantity no number") << u"{\"materialId\":\"m\",\"qtyPerUnit\":\"abc\"}"_s << QString();
    QTest::newRow("quantity missing") << u"{\"materialId\":\"m\"}"_s << QString();
    // A JSON true must not be taken for the number 1.
    QTest::newRow("quantity a flag") << u"{\"materialId\":\"m\",\"qtyPerUnit\":true}"_s << QString();
    QTest::newRow("quantity zero") << u"{\"materialId\":\"m\",\"qtyPerUnit\":0}"_s << QString();
    QTest::newRow("quantity negative") << u"{\"materialId\":\"m\",\"qtyPerUnit\":\"-1\"}"_s << QString();
    // A comma is a decimal mark and not a grouping mark, so this is refused and not read as
    // 1000.5.
    QTest::newRow("two separators") << u"{\"materialId\":\"m\",\"qtyPerUnit\":\"1,000.5\"}"_s << QString();
    // The C library's number parsing accepts inf, nan and hex forms, so these rows make sure that
    // none of them gets through as a quantity.
    QTest::newRow("inf") << u"{\"materialId\":\"m\",\"qtyPerUnit\":\"inf\"}"_s << QString();
    QTest::newRow("Infinity") << u"{\"materialId\":\"m\",\"qtyPerUnit\":\"Infinity\"}"_s << QString();
    QTest::newRow("nan") << u"{\"materialId\":\"m\",\"qtyPerUnit\":\"nan\"}"_s << QString();
    QTest::newRow("hex") << u"{\"materialId\":\"m\",\"qtyPerUnit\":\"0x10\"}"_s << QString();
    QTest::newRow("hex real") << u"{\"materialId\":\"m\",\"qtyPerUnit\":\"0x1p3\"}"_s << QString();
    // The largest double is about 1.8e308, so 1e400 would end as infinity.
    QTest::newRow("overflowing exponent") << u"{\"materialId\":\"m\",\"qtyPerUnit\":\"1e400\"}"_s << QString();
    // Thirty digits do not fit a 64-bit integer. The value is kept as the nearest double, hence
    // the rounded digits in the output.
    QTest::newRow("integer beyond 64 bits reads as a real")
        << u"{\"materialId\":\"m\",\"qtyPerUnit\":123456789012345678901234567890}"_s
        << u"{\"materialId\":\"m\",\"qtyPerUnit\":1.2345678901234568e+29}"_s;
    // A negative waste, as number or as text, drops the norm. That is stricter than an unreadable
    // waste, which only counts as none.
    QTest::newRow("negative waste number") << u"{\"materialId\":\"m\",\"qtyPerUnit\":1,\"wastePercent\":-5}"_s
                                           << QString();
    QTest::newRow("negative waste text") << u"{\"materialId\":\"m\",\"qtyPerUnit\":1,\"wastePercent\":\"-5\"}"_s
                                         << QString();
    QTest::newRow("unreadable waste is none")
        << u"{\"materialId\":\"m\",\"qtyPerUnit\":1,\"wastePercent\":\"nan\"}"_s
        << u"{\"materialId\":\"m\",\"qtyPerUnit\":1.0}"_s;
    // Zero equals the default, so a norm with waste 0 and one without the key are written alike.
    QTest::newRow("zero waste is not written")
        << u"{\"materialId\":\"m\",\"qtyPerUnit\":1,\"wastePercent\":0}"_s
        << u"{\"materialId\":\"m\",\"qtyPerUnit\":1.0}"_s;
}

void TestMaterialNorm::readsOneNorm()
{
    QFETCH(QString, input);
    QFETCH(QString, written);
    const std::optional<MaterialNorm> read = MaterialNorm::fromJson(jsonParse(input.toUtf8()));
    // An empty text can stand for a dropped norm because a written one has at least its braces.
    QCOMPARE(read ? jsonDumpString(read->toJson()) : QString(), written);
}

void TestMaterialNorm::roundTripsThroughJson()
{
    MaterialNorm full = norm(u"m1"_s, 0.1, 5);
    full.materialName = u"Щебень"_s;
    full.uom = u"т"_s;
    const MaterialNorm bare = norm(u"m2"_s, 3);
    // The first norm has every optional field set, the second has none, so both the written and
    // the omitted form of each are read back.
    for (const MaterialNorm &n : { full, bare }) {
        QVERIFY(n.isValid());
        // Comparing with an optional also fails when fromJson gives nothing back.
        QCOMPARE(MaterialNorm::fromJson(n.toJson()), std::optional(n));
    }

    // Values the JSON text cannot carry never pass as valid.
    QVERIFY(!norm(u"m"_s, std::numeric_limits<double>::infinity()).isValid());
    QVERIFY(!norm(u"m"_s, std::numeric_limits<double>::quiet_NaN()).isValid());
    // The quantity is fine here, so only the check of the waste can refuse these two.
    QVERIFY(!norm(u"m"_s, 1, std::numeric_limits<double>::quiet_NaN()).isValid());
    QVERIFY(!norm(u"m"_s, 1, std::numeric_limits<double>::infinity()).isValid());
}

void TestMaterialNorm::readsNormsOfAttributes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("norms");

    QTest::newRow("no map") << u"none"_s << u"[]"_s;
    QTest::newRow("no key") << u"{\"a\":1}"_s << u"[]"_s;
    QTest::newRow("map not an object") << u"[1]"_s << u"[]"_s;
    // A single norm in place of the list is not taken for a list of one.
    QTest::newRow("norms an object") << u"{\"materialNorms\":{\"materialId\":\"m\",\"qtyPerUnit\":1}}"_s
                                     << u"[]"_s;
    QTest::newRow("norms a text") << u"{\"materialNorms\":\"m\"}"_s << u"[]"_s;
    // The bare 3 and the entry without a quantity are skipped. The rest stay as b, then a, which
    // shows that the list is not sorted.
    QTest::newRow("bad entries dropped, order kept")
        << u"{\"materialNorms\":[{\"materialId\":\"b\",\"qtyPerUnit\":2},3,{\"materialId\":\"x\"},{\"materialId\":\"a\",\"qtyPerUnit\":\"1,5\"}]}"_s
        << u"[{\"materialId\":\"b\",\"qtyPerUnit\":2.0},{\"materialId\":\"a\",\"qtyPerUnit\":1.5}]"_s;
}

void TestMaterialNorm::readsNormsOfAttributes()
{
    QFETCH(QString, attributes);
    QTEST(listText(materialNormsFrom(attributesOf(attributes))), "norms");
}

void TestMaterialNorm::replacesNormsInAttributes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<Norms>("norms");
    QTest::addColumn<QString>("result");

    const MaterialNorm a = norm(u"a"_s, 1);
    const MaterialNorm b = norm(u"b"_s, 2, 10);
    const MaterialNorm invalid = norm(u" "_s, 1);
    // The key sits between x and y so that a replacement can be seen to keep its position.
    const QString old = u"{\"x\":1,\"materialNorms\":[{\"materialId\":\"old\",\"qtyPerUnit\":1}],\"y\":2}"_s;

    QTest::newRow("replaced in its place") << old << Norms { b, a }
        << u"{\"x\":1,\"materialNorms\":[{\"materialId\":\"b\",\"qtyPerUnit\":2.0,\"wastePercent\":10.0},{\"materialId\":\"a\",\"qtyPerUnit\":1.0}],\"y\":2}"_s;
    QTest::newRow("appended when new") << u"{\"x\":1,\"y\":2}"_s << Norms { a }
        << u"{\"x\":1,\"y\":2,\"materialNorms\":[{\"materialId\":\"a\",\"qtyPerUnit\":1.0}]}"_s;
    // The first is invalid by its blank id and the last by its quantity of 0, leaving only a.
    QTest::newRow("invalid ones dropped") << u"{}"_s << Norms { invalid, a, norm(u"c"_s, 0) }
                                          << u"{\"materialNorms\":[{\"materialId\":\"a\",\"qtyPerUnit\":1.0}]}"_s;
    // With nothing left to store the key goes away altogether and is not kept with an empty array.
    QTest::newRow("empty list removes the key") << old << Norms {} << u"{\"x\":1,\"y\":2}"_s;
    QTest::newRow("only invalid removes the key") << old << Norms { invalid } << u"{\"x\":1,\"y\":2}"_s;
    // A map that is no object is replaced by a fresh object holding only the norms.
    QTest::newRow("map not an object") << u"null"_s << Norms { a }
                                       << u"{\"materialNorms\":[{\"materialId\":\"a\",\"qtyPerUnit\":1.0}]}"_s;
}

void TestMaterialNorm::replacesNormsInAttributes()
{
    QFETCH(QString, attributes);
    QFETCH(Norms, norms);
    const Json input = jsonParse(attributes.toUtf8());
    // A copy to show later that withMaterialNorms returns a new map and leaves its argument as it
    // was.
    const Json before = input;
    QTEST(jsonDumpString(withMaterialNorms(input, norms)), "result");
    QCOMPARE(input, before);
}

void TestMaterialNorm::comparesNormsOfAttributes_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");

    const QString ab = u"{\"materialNorms\":[{\"materialId\":\"a\",\"qtyPerUnit\":1},{\"materialId\":\"b\",\"qtyPerUnit\":2}]}"_s;
    // The comparison works on norms as read: "1,0" equals 1, " b" equals "b", and neither key
    // order within an entry nor the key z counts.
    QTest::newRow("same norms, other keys around")
        << ab << u"{\"z\":0,\"materialNorms\":[{\"materialId\":\"a\",\"qtyPerUnit\":\"1,0\"},{\"qtyPerUnit\":2.0,\"materialId\":\" b\"}]}"_s
        << true;
    // The order of the list counts, although the same two norms are present.
    QTest::newRow("other order")
        << ab << u"{\"materialNorms\":[{\"materialId\":\"b\",\"qtyPerUnit\":2},{\"materialId\":\"a\",\"qtyPerUnit\":1}]}"_s
        << false;
    QTest::newRow("one more") << ab
        << u"{\"materialNorms\":[{\"materialId\":\"a\",\"qtyPerUnit\":1},{\"materialId\":\"b\",\"qtyPerUnit\":2},{\"materialId\":\"c\",\"qtyPerUnit\":3}]}"_s
        << false;
    QTest::newRow("other waste") << ab
        << u"{\"materialNorms\":[{\"materialId\":\"a\",\"qtyPerUnit\":1,\"wastePercent\":1},{\"materialId\":\"b\",\"qtyPerUnit\":2}]}"_s
        << false;
    QTest::newRow("a name added") << ab
        << u"{\"materialNorms\":[{\"materialId\":\"a\",\"qtyPerUnit\":1,\"materialName\":\"A\"},{\"materialId\":\"b\",\"qtyPerUnit\":2}]}"_s
        << false;
    // An absent map and a list whose entries are all dropped both read as no norms, so they are
    // the same.
    QTest::newRow("none against only invalid")
        << u"none"_s << u"{\"materialNorms\":[{\"materialId\":\"a\"},{\"materialId\":\"\",\"qtyPerUnit\":1}]}"_s
        << true;
    QTest::newRow("no key against an empty list") << u"{}"_s << u"{\"materialNorms\":[]}"_s << true;
}

void TestMaterialNorm::comparesNormsOfAttributes()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(sameMaterialNorms(attributesOf(a), attributesOf(b)), same);
    // Asked again with the sides swapped, since the answer must not depend on which map comes
    // first.
    QCOMPARE(sameMaterialNorms(attributesOf(b), attributesOf(a)), same);
}

// What the editor's fields start with: whole numbers without decimals, others as short as they
// read back.
void TestMaterialNorm::writesNormNumbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 2.0 << u"2"_s;
    QTest::newRow("zero") << 0.0 << u"0"_s;
    QTest::newRow("large whole") << 1500.0 << u"1500"_s;
    QTest::newRow("half") << 2.5 << u"2.5"_s;
    QTest::newRow("tenth") << 0.1 << u"0.1"_s;
    QTest::newRow("quarter") << 0.25 << u"0.25"_s;
    QTest::newRow("waste") << 7.5 << u"7.5"_s;
    // In doubles 0.1 + 0.2 is not 0.3. A text shortened to 0.3 would read back as another number,
    // so all the digits stay.
    QTest::newRow("sum that reads back exactly") << 0.1 + 0.2 << u"0.30000000000000004"_s;
}

void TestMaterialNorm::writesNormNumbers()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(NormRow::fmt(value), text);
    // What is written reads back as the same number.
    QCOMPARE(NormRow::parseNormNumber(text), std::optional<double>(value));
}

// What the fields give: a decimal comma or point, blanks around; nothing for what is no finite
// number.
void TestMaterialNorm::readsNormNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reads");
    // Where reads is false the value is only a filler and is not compared.
    QTest::addColumn<double>("value");
    QTest::newRow("comma") << u"1,5"_s << true << 1.5;
    QTest::newRow("point") << u"1.5"_s << true << 1.5;
    QTest::newRow("blanks around") << u"  2 "_s << true << 2.0;
    // Parsing judges the form of the number, not its range: -1 and 0 are read here, though a norm
    // with such a quantity is dropped.
    QTest::newRow("negative") << u"-1"_s << true << -1.0;
    QTest::newRow("zero") << u"0"_s << true << 0.0;
    QTest::newRow("exponent") << u"1e3"_s << true << 1000.0;
    QTest::newRow("empty") << QString() << false << 0.0;
    QTest::newRow("blanks only") << u"   "_s << false << 0.0;
    QTest::newRow("letters") << u"abc"_s << false << 0.0;
    QTest::newRow("two separators") << u"1,5.2"_s << false << 0.0;
    QTest::newRow("infinity") << u"inf"_s << false << 0.0;
    QTest::newRow("Infinity") << u"Infinity"_s << false << 0.0;
    QTest::newRow("not a number") << u"nan"_s << false << 0.0;
    QTest::newRow("hex") << u"0x10"_s << false << 0.0;
    QTest::newRow("too large") << u"1e999"_s << false << 0.0;
}

void TestMaterialNorm::readsNormNumbers()
{
    QFETCH(QString, text);
    QFETCH(bool, reads);
    QFETCH(double, value);
    const std::optional<double> read = NormRow::parseNormNumber(text);
    QCOMPARE(read.has_value(), reads);
    // The optional is opened only for rows that should read; a mismatch has already ended the test
    // at the comparison before.
    if (reads)
        QCOMPARE(*read, value);
}

LAPIDOR_TEST_GUILESS_MAIN(TestMaterialNorm)
} // namespace tst_material_norm
#include "tst_material_norm.moc"
