#include "core/utils/json.h"
#include "core/utils/json_check.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_json {

class TestJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesNumbers_data();
    void writesNumbers();
    void realsAgreeWithFormatDouble();
    void writesCompactUtf8InKeyOrder();
    void rereadTextIsWrittenBackUnchanged();
    void convertsQtValues();
    void rejectsMalformedText_data();
    void rejectsMalformedText();
    void limitsNesting_data();
    void limitsNesting();
    void typedReads_data();
    void typedReads();
    void typedReadsOfWholeValues();
};

void TestJson::writesNumbers_data()
{
    QTest::addColumn<Json>("value");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("whole real") << Json(3.0) << QByteArray("3.0");
    QTest::newRow("0.1 * 3") << Json(0.1 * 3) << QByteArray("0.30000000000000004");
    QTest::newRow("integer") << Json(3) << QByteArray("3");
    QTest::newRow("negative integer") << Json(-42) << QByteArray("-42");
    QTest::newRow("largest unsigned")
        << Json(std::numeric_limits<quint64>::max()) << QByteArray("18446744073709551615");
    QTest::newRow("real 1500") << Json(1500.0) << QByteArray("1500.0");
    QTest::newRow("negative zero") << Json(-0.0) << QByteArray("-0.0");
    QTest::newRow("large real") << Json(1e15) << QByteArray("1e+15");
    QTest::newRow("small real") << Json(0.000015) << QByteArray("1.5e-05");
    QTest::newRow("NaN") << Json(std::numeric_limits<double>::quiet_NaN()) << QByteArray("null");
    QTest::newRow("infinity") << Json(-std::numeric_limits<double>::infinity())
                              << QByteArray("null");
    QTest::newRow("in a list") << Json::parse("[3.0, 3, 2.50]") << QByteArray("[3.0,3,2.5]");
}

void TestJson::writesNumbers()
{
    QFETCH(Json, value);
    QFETCH(QByteArray, expected);
    QCOMPARE(jsonDump(value), expected);
    QCOMPARE(jsonDumpString(value), QString::fromLatin1(expected));
    // The same layout as the library's own writer.
    QCOMPARE(jsonDump(value), QByteArray::fromStdString(value.dump()));
}

// The library's digit generation is not always the shortest (it gives 1.2381497353139133e+15
// where 1.2381497353139132e+15 is closer); reals are therefore written with formatDouble.
void TestJson::realsAgreeWithFormatDouble()
{
    QCOMPARE(jsonDump(Json(1.2381497353139132e+15)), QByteArray("1.2381497353139132e+15"));

    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        const quint64 bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value))
            QCOMPARE(jsonDumpString(Json(value)), formatDouble(value));
    }
}

void TestJson::writesCompactUtf8InKeyOrder()
{
    Json object = Json::object();
    object["zeta"] = 1;
    object["alpha"] = "Привет, \"мир\"\\\n\t\x1f";
    object["mid"] = Json::array({ 1, 2.5, nullptr, true, Json::object() });
    object["€"] = Json::array();
    QCOMPARE(jsonDumpString(object),
        QString::fromUtf8("{\"zeta\":1,\"alpha\":\"Привет, \\\"мир\\\"\\\\\\n\\t\\u001f\","
                          "\"mid\":[1,2.5,null,true,{}],\"€\":[]}"));
}

// What is read is written back as it stood: key order, 3.0 apart from 3, no escapes added.
void TestJson::rereadTextIsWrittenBackUnchanged()
{
    const QByteArray text = QByteArrayLiteral(
        "{\"b\":3.0,\"a\":3,\"c\":[0.1,-7,1e+20,true,null],\"d\":{\"y\":\"Ж\",\"x\":\"\"}}");
    QCOMPARE(jsonDump(jsonParse(text)), text);
    QCOMPARE(jsonString(jsonObject(jsonParse(R"({"d":{"y":"\u0416"}})"), "d"), "y"), u"Ж"_s);
    // Checked without being built: the kind of the outer value.
    QCOMPARE(jsonCheck(text), Json::value_t::object);
    QCOMPARE(jsonCheck("[{\"a\":1}]"), Json::value_t::array);
    QCOMPARE(jsonCheck(" \"x\" "), Json::value_t::string);
    QCOMPARE(jsonCheck("null"), Json::value_t::null);
}

void TestJson::convertsQtValues()
{
    const QString name = QStringLiteral("Ёж");
    const std::optional<QString> none;
    const Json object
        = { { "name", name }, { "notes", none }, { "count", std::optional<qint64>(2) },
              { "explicit", toJson(std::optional<QString>(u"x"_s)) } };
    QCOMPARE(jsonDumpString(object),
        QString::fromUtf8(R"({"name":"Ёж","notes":null,"count":2,"explicit":"x"})"));
    QCOMPARE(jsonString(object, "name"), name);
}

void TestJson::rejectsMalformedText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("unclosed object") << QByteArray("{\"token\":\"secret");
    QTest::newRow("trailing comma") << QByteArray("{\"a\":1,}");
    QTest::newRow("missing comma") << QByteArray("[1 2]");
    QTest::newRow("trailing text") << QByteArray("{} x");
    QTest::newRow("bad literal") << QByteArray("nul");
    QTest::newRow("NaN") << QByteArray("NaN");
    QTest::newRow("single quotes") << QByteArray("{'a':1}");
    QTest::newRow("not UTF-8") << QByteArray("\"\xff\"");
    QTest::newRow("number overflow") << QByteArray("1e400");
}

void TestJson::rejectsMalformedText()
{
    QFETCH(QByteArray, text);
    // The check that builds nothing refuses what the parse refuses, with the same words.
    for (const bool build : { true, false }) {
        try {
            if (build)
                jsonParse(text);
            else
                jsonCheck(text);
            QFAIL("parsed");
        } catch (const FormatException &e) {
            // The message gives the position only, never the text.
            QVERIFY2(!e.message().contains(u"secret"), e.what());
            QVERIFY2(e.message().startsWith(u"Invalid JSON"), e.what());
        }
    }
}

namespace {

// depth lists ("[[1]]") or objects ("{"a":{"a":1}}") around a number.
QByteArray nested(int depth, bool objects)
{
    QByteArray text;
    text.reserve(depth * 6 + 1);
    for (int i = 0; i < depth; ++i)
        text += objects ? "{\"a\":" : "[";
    text += '1';
    for (int i = 0; i < depth; ++i)
        text += objects ? '}' : ']';
    return text;
}

} // namespace

void TestJson::limitsNesting_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("lists at the limit") << nested(jsonMaxDepth, false) << true;
    QTest::newRow("objects at the limit") << nested(jsonMaxDepth, true) << true;
    QTest::newRow("one list too deep") << nested(jsonMaxDepth + 1, false) << false;
    QTest::newRow("one object too deep") << nested(jsonMaxDepth + 1, true) << false;
    QTest::newRow("100000 lists") << nested(100000, false) << false;
    QTest::newRow("100000 objects") << nested(100000, true) << false;
    QTest::newRow("100000 unclosed lists") << QByteArray(100000, '[') << false;
    QByteArray mixed;
    for (int i = 0; i < 50000; ++i)
        mixed += "[{\"a\":";
    QTest::newRow("100000 mixed") << mixed << false;
}

void TestJson::limitsNesting()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    if (accepted) {
        // Copied, compared and written back whole: nothing on the way overflows.
        const Json value = jsonParse(text);
        const Json copy = value;
        QVERIFY(copy == value);
        QCOMPARE(jsonDump(copy), text);
        QCOMPARE(jsonCheck(text), value.type());
        return;
    }
    for (const bool build : { true, false }) {
        try {
            if (build)
                jsonParse(text);
            else
                jsonCheck(text);
            QFAIL("parsed");
        } catch (const FormatException &e) {
            QCOMPARE(e.message(), u"JSON nested deeper than 512 levels"_s);
        }
    }
}

namespace {

// The readers under test, each giving its result as text ("none" for no value).
using Reader = std::function<QString(const Json &, std::string_view)>;

QString text(const std::optional<QString> &value)
{
    return value.value_or(u"none"_s);
}
QString text(qint64 value)
{
    return QString::number(value);
}
QString text(double value)
{
    return formatDouble(value);
}
QString text(bool value)
{
    return value ? u"true"_s : u"false"_s;
}
QString text(const Json *value)
{
    return value ? jsonDumpString(*value) : u"none"_s;
}
template <typename T> QString text(const std::optional<T> &value)
{
    return value ? text(*value) : u"none"_s;
}

const QMap<QString, Reader> &readers()
{
    static const QMap<QString, Reader> map = {
        { u"string"_s, [](const Json &o, auto k) { return jsonString(o, k); } },
        { u"optString"_s, [](const Json &o, auto k) { return text(jsonOptString(o, k)); } },
        { u"int"_s, [](const Json &o, auto k) { return text(jsonInt(o, k)); } },
        { u"optInt"_s, [](const Json &o, auto k) { return text(jsonOptInt(o, k)); } },
        { u"double"_s, [](const Json &o, auto k) { return text(jsonDouble(o, k)); } },
        { u"optDouble"_s, [](const Json &o, auto k) { return text(jsonOptDouble(o, k)); } },
        { u"num"_s, [](const Json &o, auto k) { return text(jsonNum(o, k)); } },
        { u"optNum"_s, [](const Json &o, auto k) { return text(jsonOptNum(o, k)); } },
        { u"bool"_s, [](const Json &o, auto k) { return text(jsonBool(o, k)); } },
        { u"optBool"_s, [](const Json &o, auto k) { return text(jsonOptBool(o, k)); } },
        { u"object"_s, [](const Json &o, auto k) { return jsonDumpString(jsonObject(o, k)); } },
        { u"optObject"_s, [](const Json &o, auto k) { return text(jsonOptObject(o, k)); } },
        { u"list"_s, [](const Json &o, auto k) { return jsonDumpString(jsonList(o, k)); } },
        { u"optList"_s, [](const Json &o, auto k) { return text(jsonOptList(o, k)); } },
    };
    return map;
}

} // namespace

void TestJson::typedReads_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("expected"); // the value as text, or "!" and the error message

    const auto row = [](const char *reader, const char *key, const char *expected) {
        QTest::addRow("%s %s", reader, key)
            << QString::fromLatin1(reader) << QByteArray(key) << QString::fromUtf8(expected);
    };
    row("string", "s", "3");
    row("string", "i", "!Key \"i\": expected string, got integer");
    row("string", "n", "!Key \"n\": expected string, got null");
    row("string", "missing", "!Key \"missing\" is missing (expected string)");
    row("optString", "s", "3");
    row("optString", "n", "none");
    row("optString", "missing", "none");
    row("optString", "l", "!Key \"l\": expected string, got list");

    row("int", "i", "3");
    row("int", "neg", "-5");
    row("int", "r", "!Key \"r\": expected integer, got real");
    row("int", "s", "!Key \"s\": expected integer, got string");
    row("int", "b", "!Key \"b\": expected integer, got boolean");
    row("int", "big", "!Key \"big\": integer 18446744073709551615 is out of range");
    row("optInt", "i", "3");
    row("optInt", "n", "none");
    row("optInt", "r", "!Key \"r\": expected integer, got real");

    row("double", "r", "3.0");
    row("double", "i", "!Key \"i\": expected real, got integer");
    row("optDouble", "missing", "none");
    row("optDouble", "i", "!Key \"i\": expected real, got integer");

    row("num", "i", "3.0");
    row("num", "r", "3.0");
    row("num", "big", "1.8446744073709552e+19");
    row("num", "s", "!Key \"s\": expected number, got string");
    row("optNum", "n", "none");
    row("optNum", "s", "!Key \"s\": expected number, got string");

    row("bool", "b", "true");
    row("bool", "i", "!Key \"i\": expected boolean, got integer");
    row("optBool", "missing", "none");

    row("object", "o", "{\"k\":1}");
    row("object", "l", "!Key \"l\": expected object, got list");
    row("optObject", "o", "{\"k\":1}");
    row("optObject", "n", "none");
    row("optObject", "s", "!Key \"s\": expected object, got string");
    row("list", "l", "[1,\"x\"]");
    row("list", "o", "!Key \"o\": expected list, got object");
    row("optList", "missing", "none");
    row("optList", "r", "!Key \"r\": expected list, got real");
    row("string", "ключ", "значение");
}

void TestJson::typedReads()
{
    QFETCH(QString, reader);
    QFETCH(QByteArray, key);
    QFETCH(QString, expected);

    const Json object = jsonParse(R"({"i":3,"neg":-5,"r":3.0,"s":"3","b":true,"n":null,)"
                                  R"("o":{"k":1},"l":[1,"x"],"big":18446744073709551615,)"
                                  R"("ключ":"значение"})");
    const std::string_view keyView(key.data(), size_t(key.size()));
    QString actual;
    try {
        actual = readers().value(reader)(object, keyView);
    } catch (const TypeError &e) {
        actual = u"!"_s + e.message();
    }
    QCOMPARE(actual, expected);
}

void TestJson::typedReadsOfWholeValues()
{
    const Json list = jsonParse(R"(["a", 2, 2.0, false, {}, []])");
    QCOMPARE(asString(list[0]), u"a"_s);
    QCOMPARE(asInt(list[1]), qint64(2));
    QCOMPARE(asDouble(list[2]), 2.0);
    QCOMPARE(asNum(list[1]), 2.0);
    QCOMPARE(asBool(list[3]), false);
    QVERIFY(asObject(list[4]).is_object());
    QCOMPARE(&asList(list), &list); // a reference, not a copy

    try {
        asString(list[1]);
        QFAIL("read an integer as a string");
    } catch (const TypeError &e) {
        QCOMPARE(e.message(), u"Expected string, got integer"_s);
    }
    QVERIFY_THROWS_EXCEPTION(TypeError, asInt(list[2]));
    QVERIFY_THROWS_EXCEPTION(TypeError, asDouble(list[1]));
    QVERIFY_THROWS_EXCEPTION(TypeError, asList(list[4]));

    // Keyed reads need an object to look in.
    try {
        jsonString(list, "a");
        QFAIL("read a key of a list");
    } catch (const TypeError &e) {
        QCOMPARE(e.message(), u"Expected object, got list"_s);
    }
}

LAPIDOR_TEST_GUILESS_MAIN(TestJson)
} // namespace tst_json
#include "tst_json.moc"
