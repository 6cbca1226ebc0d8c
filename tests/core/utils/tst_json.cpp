/*
 * Checks how JSON is written, parsed, checked without being built, and read by type. Most tests
 * send a text through jsonParse and compare the value, its jsonDump or the error's message with
 * what is expected. Two tables carry no expected result: there two ways of reading the same text
 * have to agree, jsonCheck's side with the parse, and jsonParse with jsonParseStepwise. The rest
 * covers cutting long texts and turning a list into records, one by one and in parallel. Error
 * messages are compared word for word in many places, so rewording one breaks rows here.
 */
#include "core/utils/json.h"
#include "core/utils/json_check.h"
#include "core/utils/json_records.h"
#include "support/json_outcomes.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_json {

// The slots share no fields; each builds its own values. Those with a _data partner run once for
// each row of its table.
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
    void checksAsParseDoes_data();
    void checksAsParseDoes();
    void typedReads_data();
    void typedReads();
    void typedReadsOfWholeValues();
    void cutsTextsToASaneLength_data();
    void cutsTextsToASaneLength();
    void readsALongListSideBySideAsOneByOne();
    void parsesAsTheLibraryDoes_data();
    void parsesAsTheLibraryDoes();
};

void TestJson::writesNumbers_data()
{
    QTest::addColumn<Json>("value");
    QTest::addColumn<QByteArray>("expected");
    // A whole real keeps its ".0", so that it is read back as a real and not as an integer.
    QTest::newRow("whole real") << Json(3.0) << QByteArray("3.0");
    // The product is not the double nearest to 0.3, and its digits have to show that: "0.3" would
    // be read back as another number.
    QTest::newRow("0.1 * 3") << Json(0.1 * 3) << QByteArray("0.30000000000000004");
    QTest::newRow("integer") << Json(3) << QByteArray("3");
    QTest::newRow("negative integer") << Json(-42) << QByteArray("-42");
    // This is 2^64 - 1, beyond a signed 64-bit integer, so the value has to stay unsigned up to
    // the writing.
    QTest::newRow("largest unsigned")
        << Json(std::numeric_limits<quint64>::max()) << QByteArray("18446744073709551615");
    QTest::newRow("real 1500") << Json(1500.0) << QByteArray("1500.0");
    QTest::newRow("negative zero") << Json(-0.0) << QByteArray("-0.0");
    // Large and small reals change to an exponent with a sign and at least two digits, while
    // 1500.0 above stays plain.
    QTest::newRow("large real") << Json(1e15) << QByteArray("1e+15");
    QTest::newRow("small real") << Json(0.000015) << QByteArray("1.5e-05");
    // JSON has no spelling for NaN or infinity. Both become null, so such a number does not
    // survive a round trip.
    QTest::newRow("NaN") << Json(std::numeric_limits<double>::quiet_NaN()) << QByteArray("null");
    QTest::newRow("infinity") << Json(-std::numeric_limits<double>::infinity())
                              << QByteArray("null");
    // The kind of each number is kept from the text but its spelling is not: 2.50 loses the zero.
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

    // The seed is fixed, so each run tries the same numbers and a failure can be repeated.
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        const quint64 bits = random();
        double value;
        // Random bits taken as a double reach exponents of every size, which random values from a
        // range would hardly do. The copy by memcpy is the defined way to reinterpret them.
        std::memcpy(&value, &bits, sizeof value);
        // About one pattern in 2048 is NaN or infinity, which jsonDump writes as null; those are
        // passed over.
        if (std::isfinite(value))
            QCOMPARE(jsonDumpString(Json(value)), formatDouble(value));
    }
}

void TestJson::writesCompactUtf8InKeyOrder()
{
    Json object = Json::object();
    // The keys are added out of alphabetical order, so a writer that sorted them would fail.
    object["zeta"] = 1;
    // Quote, backslash, line break, tab and the control character 0x1F need an escape; the
    // Cyrillic letters have to stay plain UTF-8.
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
    // The text is already in the writer's own form: no spaces, and 1e+20 spelt as the writer
    // spells it. Otherwise it could not come back byte for byte.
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
    // An empty optional becomes null and its key stays in the object; a filled one becomes its
    // plain value.
    const std::optional<QString> none;
    // The inner pairs with a text first make the list an object. QString and std::optional convert
    // without a call, and toJson gives the same form explicitly.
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
    // The word "secret" is there to be looked for in the message: an error must not repeat the
    // text it was found in.
    QTest::newRow("unclosed object") << QByteArray("{\"token\":\"secret");
    QTest::newRow("trailing comma") << QByteArray("{\"a\":1,}");
    QTest::newRow("missing comma") << QByteArray("[1 2]");
    QTest::newRow("trailing text") << QByteArray("{} x");
    QTest::newRow("bad literal") << QByteArray("nul");
    QTest::newRow("NaN") << QByteArray("NaN");
    QTest::newRow("single quotes") << QByteArray("{'a':1}");
    // The byte 0xFF occurs nowhere in UTF-8, so the text is refused though its quotes and brackets
    // are in order.
    QTest::newRow("not UTF-8") << QByteArray("\"\xff\"");
    // 1e400 is beyond the largest double, about 1.8e308. It is an error and does not become
    // infinity.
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
            // Reached only when the call did not throw. QFAIL leaves the function, so a failed
            // parse test skips the check.
            QFAIL("parsed");
        } catch (const FormatException &e) {
            // The message gives the position only, never the text.
            QVERIFY2(!e.message().contains(u"secret"), e.what());
            // The opening words tell a malformed text from one nested too deep, whose message
            // begins differently.
            QVERIFY2(e.message().startsWith(u"Invalid JSON"), e.what());
        }
    }
}

namespace {

// depth lists ("[[1]]") or objects ("{"a":{"a":1}}") around a number.
QByteArray nested(int depth, bool objects)
{
    QByteArray text;
    // An object level takes six bytes, five to open and one to close, and the number one more:
    // depth 2 gives 13. Lists need less than is reserved.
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
    // The limit itself is still accepted and one level more is refused. The number in the middle
    // counts as no level.
    QTest::newRow("lists at the limit") << nested(jsonMaxDepth, false) << true;
    QTest::newRow("objects at the limit") << nested(jsonMaxDepth, true) << true;
    QTest::newRow("one list too deep") << nested(jsonMaxDepth + 1, false) << false;
    QTest::newRow("one object too deep") << nested(jsonMaxDepth + 1, true) << false;
    // Deep enough to exhaust the stack of code that calls itself once per level, so the limit has
    // to act while reading and not afterwards.
    QTest::newRow("100000 lists") << nested(100000, false) << false;
    QTest::newRow("100000 objects") << nested(100000, true) << false;
    // Nothing is closed, yet the expected error is the depth: it is met long before the end of the
    // text.
    QTest::newRow("100000 unclosed lists") << QByteArray(100000, '[') << false;
    QByteArray mixed;
    // Each round opens two levels, a list and an object, so 50000 rounds make 100000. Both kinds
    // count towards one limit.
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
        // Written with = on purpose of meaning: braces around a Json can make a list holding it
        // instead of a copy.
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
            // The rows follow jsonMaxDepth, but this text spells out 512, so the two have to be
            // kept in step.
            QCOMPARE(e.message(), u"JSON nested deeper than 512 levels"_s);
        }
    }
}

void TestJson::checksAsParseDoes_data()
{
    // There is no column for the expected result. Good and bad texts can stand side by side, since
    // each row asks only that both ways agree.
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("record") << QByteArray(R"({"name":"Стела","id":"a-1","n":[1,{"id":"inner"}]})");
    QTest::newRow("id repeated: the last one") << QByteArray(R"({"id":"a","x":1,"id":"b"})");
    QTest::newRow("id repeated, then no text") << QByteArray(R"({"id":"a","id":null})");
    QTest::newRow("id a number") << QByteArray(R"({"id":12})");
    QTest::newRow("id an object") << QByteArray(R"({"id":{"id":"x"}})");
    QTest::newRow("id empty") << QByteArray(R"({"id":""})");
    QTest::newRow("id with escapes") << QByteArray("{\"id\":\"a\\\"b\\u0416\\ud83d\\ude00\"}");
    QTest::newRow("key with escapes") << QByteArray(R"({"\u0069d":"x"})");
    QTest::newRow("id of a list") << QByteArray(R"([{"id":"x"}])");
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF{\"id\":\"x\"}");
    // Two of the mark's three bytes, which are neither a mark nor the start of a value.
    QTest::newRow("half a byte order mark") << QByteArray("\xEF\xBB{}");
    QTest::newRow("spaces around") << QByteArray(" \t\r\n{ \"id\" : \"x\" , \"a\" : [ ] } \n");
    QTest::newRow("empty containers") << QByteArray(R"({"a":{},"b":[],"c":[[],{}]})");
    QTest::newRow("literals") << QByteArray("[true,false,null]");
    QTest::newRow("truncated literal") << QByteArray("[tru]");
    QTest::newRow("literal run on") << QByteArray("[nulll]");
    QTest::newRow("numbers") << QByteArray(
        "[0,-0,1.5,-2e10,3E+2,4e-2,0.0e0,123456789012345678901234]");
    QTest::newRow("top unsigned") << QByteArray("18446744073709551615");
    // One more than the row above, 2^64, which no 64-bit integer holds.
    QTest::newRow("top beyond 64 bits") << QByteArray("18446744073709551616");
    QTest::newRow("top negative") << QByteArray("-42");
    QTest::newRow("top real") << QByteArray("4.5");
    QTest::newRow("largest double") << QByteArray("[1.7976931348623157e308]");
    QTest::newRow("beyond a double") << QByteArray("[1.8e308]");
    // 1 and 309 zeros: too large for a double, though written as a whole number without an
    // exponent.
    QTest::newRow("beyond a double, whole") << QByteArray("[1" + QByteArray(309, '0') + "]");
    QTest::newRow("tiny") << QByteArray("[1e-400]");
    // The exponent is long but its value is only 2, so its length says nothing about the size of
    // the number.
    QTest::newRow("long exponent") << QByteArray("[1e00000000002]");
    QTest::newRow("leading zero") << QByteArray("[01]");
    QTest::newRow("bare minus") << QByteArray("[-]");
    QTest::newRow("dot without digits") << QByteArray("[1.]");
    QTest::newRow("exponent without digits") << QByteArray("[1e+]");
    QTest::newRow("plus sign") << QByteArray("[+1]");
    QTest::newRow("control character") << QByteArray("[\"a\tb\"]");
    // The length is given because a QByteArray made from a plain literal would end at the NUL.
    QTest::newRow("NUL in a text") << QByteArray("[\"a\0b\"]", 7);
    QTest::newRow("NUL escaped") << QByteArray(R"(["a\u0000b"])");
    QTest::newRow("unknown escape") << QByteArray(R"(["\x"])");
    QTest::newRow("short \\u") << QByteArray(R"(["\u12"])");
    QTest::newRow("lone high surrogate") << QByteArray(R"(["\ud83d"])");
    QTest::newRow("high surrogate, then text") << QByteArray(R"(["\ud83dx"])");
    QTest::newRow("lone low surrogate") << QByteArray(R"(["\ude00"])");
    QTest::newRow("two high surrogates") << QByteArray(R"(["\ud83d\ud83d"])");
    // Characters of two, three and four bytes, then U+10FFFF, the last code point there is.
    QTest::newRow("UTF-8 of every length") << QByteArray("[\"ß€😀\xF4\x8F\xBF\xBF\"]");
    // The slash spelt in two bytes where one is enough; the next row spells it in three. UTF-8
    // allows only the shortest form.
    QTest::newRow("overlong UTF-8") << QByteArray("[\"\xC0\xAF\"]");
    QTest::newRow("overlong three bytes") << QByteArray("[\"\xE0\x80\xAF\"]");
    QTest::newRow("UTF-8 surrogate") << QByteArray("[\"\xED\xA0\x80\"]");
    // This would be U+110000, one past the last code point.
    QTest::newRow("beyond U+10FFFF") << QByteArray("[\"\xF4\x90\x80\x80\"]");
    QTest::newRow("cut UTF-8") << QByteArray("[\"\xE2\x82\"]");
    // The text ends inside a three-byte character, so a reader that trusted the first byte for the
    // length would run past the end.
    QTest::newRow("UTF-8 at the end") << QByteArray("[\"\xE2\x82");
    QTest::newRow("outside a text") << QByteArray("[1,\xC3\xA9]");
    QTest::newRow("missing colon") << QByteArray(R"({"id" "x"})");
    QTest::newRow("key not a text") << QByteArray(R"({1:2})");
    QTest::newRow("trailing comma in a list") << QByteArray("[1,]");
    QTest::newRow("mismatched close") << QByteArray("[1}");
    QTest::newRow("two values") << QByteArray("{}{}");
    QTest::newRow("only spaces") << QByteArray("  ");
    QTest::newRow("unclosed") << QByteArray(R"({"id":"x")");
}

// The checks that build nothing accept exactly what the parse accepts, with its words.
void TestJson::checksAsParseDoes()
{
    QFETCH(QByteArray, text);
    QCOMPARE(checked(text), parsed(text));
}

namespace {

// The readers under test, each giving its result as text ("none" for no value).
using Reader = std::function<QString(const Json &, std::string_view)>;

// Being no template, this overload is preferred to the one for std::optional<T> below, so a text
// is given as it is.
QString text(const std::optional<QString> &value)
{
    return value.value_or(u"none"_s);
}
QString text(qint64 value)
{
    return QString::number(value);
}
// formatDouble keeps the ".0", which lets a table tell a real 3.0 from an integer 3.
QString text(double value)
{
    return formatDouble(value);
}
QString text(bool value)
{
    return value ? u"true"_s : u"false"_s;
}
// A null pointer means no value and gives "none", whereas a JSON null would be written as "null".
QString text(const Json *value)
{
    return value ? jsonDumpString(*value) : u"none"_s;
}
// Unwraps the value and picks the overload for its type, so optional numbers and booleans look the
// same as plain ones.
template <typename T> QString text(const std::optional<T> &value)
{
    return value ? text(*value) : u"none"_s;
}

// Built on the first call and then kept. The names are those in the first column of
// typedReads_data.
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

    // Names the row after reader and key. Key and expected text are taken as UTF-8, for the
    // Cyrillic row at the end.
    const auto row = [](const char *reader, const char *key, const char *expected) {
        QTest::addRow("%s %s", reader, key)
            << QString::fromLatin1(reader) << QByteArray(key) << QString::fromUtf8(expected);
    };
    // The key s holds the text "3" and i the number 3, so a reader that converted between them
    // would be noticed.
    row("string", "s", "3");
    row("string", "i", "!Key \"i\": expected string, got integer");
    row("string", "n", "!Key \"n\": expected string, got null");
    row("string", "missing", "!Key \"missing\" is missing (expected string)");
    row("optString", "s", "3");
    // For the optional readers null and a missing key both mean no value, but a value of the wrong
    // type is still an error.
    row("optString", "n", "none");
    row("optString", "missing", "none");
    row("optString", "l", "!Key \"l\": expected string, got list");

    row("int", "i", "3");
    row("int", "neg", "-5");
    // 3.0 is whole but was written as a real, and the integer reader goes by the kind, not the
    // value.
    row("int", "r", "!Key \"r\": expected integer, got real");
    row("int", "s", "!Key \"s\": expected integer, got string");
    row("int", "b", "!Key \"b\": expected integer, got boolean");
    // 2^64 - 1 is an integer but does not fit qint64. It is refused with its digits in the message
    // and does not wrap round to -1.
    row("int", "big", "!Key \"big\": integer 18446744073709551615 is out of range");
    row("optInt", "i", "3");
    row("optInt", "n", "none");
    row("optInt", "r", "!Key \"r\": expected integer, got real");

    row("double", "r", "3.0");
    // The double reader takes reals only; the num reader below takes both kinds and gives a
    // double.
    row("double", "i", "!Key \"i\": expected real, got integer");
    row("optDouble", "missing", "none");
    row("optDouble", "i", "!Key \"i\": expected real, got integer");

    row("num", "i", "3.0");
    row("num", "r", "3.0");
    // The nearest double is 2^64, so the last digits are lost without an error.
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
    // The view points into key's own buffer, which lives until the end of the function.
    const std::string_view keyView(key.data(), size_t(key.size()));
    QString actual;
    try {
        // A name not in the map would give an empty function, whose call throws something other
        // than TypeError, so each row has to use a name from readers().
        actual = readers().value(reader)(object, keyView);
    } catch (const TypeError &e) {
        // The mark keeps an error apart from a value that happens to read the same.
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
    // Comparing addresses proves that the argument itself comes back; the list therefore has to
    // outlive what asList returns.
    QCOMPARE(&asList(list), &list); // a reference, not a copy

    try {
        asString(list[1]);
        QFAIL("read an integer as a string");
    } catch (const TypeError &e) {
        // A whole value has no key to name, so the message differs from that of the keyed readers.
        QCOMPARE(e.message(), u"Expected string, got integer"_s);
    }
    // The kinds are kept apart here too: 2.0 is no integer, 2 is no real and {} is no list.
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

void TestJson::cutsTextsToASaneLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");
    // One unit short of the limit of 1000, so what is added next decides whether the text fits.
    const QString a999(999, u'я');
    const QString emoji = u"\U0001F600"_s; // two UTF-16 units
    QTest::newRow("short") << u"Иван"_s << u"Иван"_s;
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("at the limit") << a999 + u'x' << a999 + u'x';
    QTest::newRow("one over") << a999 + u"xy"_s << a999 + u'x';
    QTest::newRow("10 MB") << QString(10'000'000, u'w') << QString(1000, u'w');
    // A pair across the limit goes whole, not by half.
    QTest::newRow("pair across the limit") << a999 + emoji << a999;
    // 998 letters and the pair make exactly 1000 units: the pair stays and only the z goes.
    QTest::newRow("pair before the limit") << QString(998, u'я') + emoji + u'z'
                                           << QString(998, u'я') + emoji;
}

void TestJson::cutsTextsToASaneLength()
{
    QFETCH(QString, text);
    QFETCH(QString, kept);
    const QString cut = saneText(text);
    QCOMPARE(cut, kept);
    // The 16 leave room for an allocation rounded up.
    QVERIFY(cut.capacity() <= saneTextLength + 16); // the long text's buffer is not kept
}

// A list of thousands read by several threads gives what one thread gives: the same records in
// the same order, without the mistyped and those that are no record, a repeated
// id keeping its first record; a failure other than a mistyped value reaches the caller.
void TestJson::readsALongListSideBySideAsOneByOne()
{
    using Record = std::pair<QString, qint64>;
    Json list = Json::array();
    for (int i = 0; i < 3000; ++i) {
        // The last ten repeat ids of the first ten.
        Json element { { "id", "r" + std::to_string(i < 2990 ? i : i - 2990) }, { "n", i } };
        // Strikes 7, 408, 809 and so on up to 2814: eight records whose number is a text.
        if (i % 401 == 7)
            element["n"] = "mistyped";
        // Strikes six elements, from 11 to 2526. A record without an id is still a record.
        if (i % 503 == 11)
            element.erase("id");
        // Replaces five elements, from 13 to 2441, with a plain text. The three conditions meet on
        // no element, so the counts can simply be added.
        if (i % 607 == 13)
            element = "no record";
        list.push_back(std::move(element));
    }
    // Two ways to drop an element: no object gives no value, and a mistyped n makes jsonInt throw
    // a TypeError. A missing id becomes an empty text.
    const auto read = [](const Json &element) -> std::optional<Record> {
        if (!element.is_object())
            return std::nullopt;
        return Record { jsonOptString(element, "id").value_or(QString()), jsonInt(element, "n") };
    };
    const auto idOf = [](const Record &record) { return record.first; };
    // The plain reading is checked by numbers first, as it then serves as the measure for the
    // parallel one.
    const QList<Record> oneByOne = readRecords(&list, u"record", read, idOf);
    // 8 mistyped, 5 no records, 9 repeats; r7's first was mistyped. The 6 without an id stay.
    QCOMPARE(oneByOne.size(), 2978);
    QCOMPARE(oneByOne.first(), (Record { u"r0"_s, 0 }));
    // Element 7 was mistyped, so its id was still free when element 2997 came. Elements 2998 and
    // 2999 repeat r8 and r9 and are dropped, which leaves 2997 last.
    QCOMPARE(oneByOne.last(), (Record { u"r7"_s, 2997 }));
    QCOMPARE(readRecordsInParallel(&list, u"record", read, idOf), oneByOne);

    const auto failing = [&read](const Json &element) {
        // Element 2500 is sound in itself, so only this exception can stop the reading. The test
        // for an object comes first because value() throws on anything else.
        if (element.is_object() && element.value("n", Json()) == 2500)
            throw std::runtime_error("broken");
        return read(element);
    };
    QVERIFY_THROWS_EXCEPTION(
        std::runtime_error, readRecordsInParallel(&list, u"record", failing, idOf));
}

namespace {

// count copies of element, comma-separated, as a list's text.
QByteArray repeated(const QByteArray &element, int count)
{
    QByteArray text = "[";
    // Room for each element with a comma and for both brackets, one byte more than needed since
    // the first has no comma: three times "1" gives 7 bytes of 8.
    text.reserve(count * (element.size() + 1) + 2);
    for (int i = 0; i < count; ++i)
        text.append(i ? "," : "").append(element);
    return text + ']';
}

} // namespace

void TestJson::parsesAsTheLibraryDoes_data()
{
    QTest::addColumn<QByteArray>("text");
    // The plain literals end at their first NUL, so rows that contain one build the QByteArray
    // with a length.
    const auto row = [](const char *name, const QByteArray &text) { QTest::newRow(name) << text; };
    row("escapes", R"(["\"\\\/\b\f\n\r\t","\u0041\u00e9\u0416\uFFFF"])");
    row("surrogate pair", R"(["\ud83d\ude00","a\uD83D\uDE00b"])");
    row("lone high surrogate", R"(["\ud83d"])");
    row("lone high surrogate, then text", R"(["\ud83dabc"])");
    row("lone low surrogate", R"(["\ude00"])");
    row("high, then an escape that is no low", R"(["\ud83d\n"])");
    row("reversed pair", R"(["\ude00\ud83d"])");
    row("escape cut short", R"(["\u00e"])");
    row("unknown escape", R"(["\a"])");
    row("byte order mark", "\xEF\xBB\xBF{\"a\":1}");
    row("byte order mark, spaces", "\xEF\xBB\xBF \n[1]");
    row("two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBF[1]");
    // The literal is split because a hex escape takes every hex digit that follows: \xBF1 would be
    // one escape.
    row("byte order mark inside", "[\xEF\xBB\xBF" "1]");
    row("NUL escaped", R"({"a\u0000b":"c\u0000"})");
    row("NUL in a text", QByteArray("[\"a\0b\"]", 7));
    row("NUL in a key", QByteArray("{\"a\0\":1}", 8));
    row("NUL after the value", QByteArray("[1]\0", 4));
    row("NUL before the value", QByteArray("\0[1]", 4));
    row("control character", "[\"a\x1f\"]");
    row("DEL", "[\"a\x7f\"]");
    row("UTF-8 of every length", "{\"ключ\":\"ß€😀\xF4\x8F\xBF\xBF\"}");
    row("invalid UTF-8", "[\"\xff\"]");
    row("invalid UTF-8 in a key", "{\"\xC0\xAF\":1}");
    row("UTF-8 surrogate", "[\"\xED\xA0\x80\"]");
    row("cut UTF-8", "[\"\xE2\x82\"]");
    row("UTF-8 outside a text", "[1,\xC3\xA9]");
    row("lists at the limit", nested(jsonMaxDepth, false));
    row("objects at the limit", nested(jsonMaxDepth, true));
    row("lists one too deep", nested(jsonMaxDepth + 1, false));
    row("objects one too deep", nested(jsonMaxDepth + 1, true));
    // The depth is exceeded long before the wrong bracket at the end; in the next row the fault
    // comes before the depth. Both readers have to report the same one.
    row("too deep, then broken", nested(jsonMaxDepth + 1, false).chopped(3) + "}");
    row("broken, then too deep", "[1,]" + nested(jsonMaxDepth + 1, false));
    // Both ends of the signed range, then one past its top, which only an unsigned integer holds.
    row("integers", "[0,-0,1,-1,9223372036854775807,-9223372036854775808,9223372036854775808]");
    row("largest unsigned", "[18446744073709551615]");
    row("beyond 64 bits", "[18446744073709551616,-9223372036854775809]");
    row("huge integer", "[123456789012345678901234567890]");
    row("whole beyond a double", "[1" + QByteArray(309, '0') + "]");
    // Includes the largest double and 5e-324, the smallest above zero.
    row("reals", "[0.0,-0.0,-0e5,1e2,1E-2,3.0,0.1,1.7976931348623157e308,5e-324]");
    row("negative zero in a member", R"({"a":-0,"b":[ -0 ],"c":"-0"})");
    row("real beyond a double", "[1.8e308]");
    row("tiny real", "[1e-400,-1e-400]");
    // These are all the digits of the double nearest to 0.1, so the value read has to be that same
    // double.
    row("long mantissa", "[0.1000000000000000055511151231257827021181583404541015625]");
    row("long exponent", "[1e00000000002]");
    row("many digits", "[123456789012345678901.5e3,-0.000000000000000000000123456789]");
    row("leading zero", "[01]");
    // The result is {"a":3,"b":2}: the later value goes into the place of the first.
    row("repeated key: first place, last value", R"({"a":1,"b":2,"a":3})");
    row("repeated key, value of another type", R"({"a":[1,2],"b":0,"a":{"x":null}})");
    row("escaped repeat", R"({"items":[1,2],"\u0069tems":[]})");
    row("escaped first, plain repeat", R"({"\u0069d":"x","id":"y"})");
    row("repeats in a nested object", R"([{"k":1,"k":2},{"k":3}])");
    // Keys that share a length or a beginning must stay apart, while the empty key is a key like
    // others and can repeat.
    row("keys alike but for one byte", R"({"ab":1,"ac":2,"abc":3,"a":4,"":5,"":6})");
    QByteArray wide = "{";
    // 100 members with only 70 different keys: from 70 on, k0 to k29 come again. The comma after
    // the last one is needed, as another member follows.
    for (int i = 0; i < 100; ++i)
        wide += "\"k" + QByteArray::number(i % 70) + "\":" + QByteArray::number(i) + ',';
    row("repeats in a wide object", wide + R"("k\u0035":"last"})");
    row("trailing text", "{} x");
    row("trailing comma", "[1,]");
    row("trailing list", "[1][2]");
    row("trailing spaces", "[1] \t\r\n ");
    row("mismatched close", R"({"a":[1}})");
    row("unclosed", R"({"a":[1])");
    row("top-level text", R"("a\u0416")");
    row("top-level number", "-0");
    row("top-level literal", " true ");
    row("empty", "");

    // Large answers: a list of thousands, its key repeated under an escaped spelling.
    const QByteArray record = R"({"id":"v-1","name":"Стела \"Ж\" 😀","n":[1,-2,3.5e2,18446744073709551615],"ok":true,"x":null})";
    const QByteArray list = repeated(record, 3000);
    row("large list", list);
    row("large page", R"({"total":3000,"items":)" + list + R"(,"next":null})");
    // The large list is read in full and then replaced by an empty one, through a key that matches
    // only once decoded.
    row("large list named again, escaped", R"({"items":)" + list + R"(,"\u0069tems":[]})");
    row("large list named again", R"({"items":)" + list + R"(,"items":[1]})");
    row("large texts", repeated(R"("a\u0416\ud83d\ude00b")", 20000));
    // The closing bracket is taken off and a broken element added, so the error lies behind 3000
    // good records and its position has to be given for the whole text.
    row("large list, one element broken", list.chopped(1) + R"(,{"id":1,}])");
    // The cut falls inside the last record, just after the comma before "ok".
    row("large list cut short", list.chopped(20));
}

// The fast reader gives what the JSON library's own parse gives: the same value with the same
// number types and key order, or the same error.
void TestJson::parsesAsTheLibraryDoes()
{
    QFETCH(QByteArray, text);
    // Failures are compared as well as values, so the rows need not say which texts are valid.
    QCOMPARE(outcome(jsonParse, text), outcome(lapidor::detail::jsonParseStepwise, text));
}

LAPIDOR_TEST_GUILESS_MAIN(TestJson)
} // namespace tst_json
#include "tst_json.moc"
