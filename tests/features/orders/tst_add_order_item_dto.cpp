/*
 * Pins down how AddOrderItemDto is read from JSON and written back: the defaults, the number
 * conversions, the text form and the input it refuses. The two round-trip tests send a line
 * through toJson() and fromJson() and compare with operator==, so they depend on that operator
 * covering the fields. The refusal test feeds well-formed JSON of the wrong shape and expects a
 * TypeError for each row. The tests share no state.
 */
#include "features/orders/domain/add_order_item_dto.h"

#include <QtTest>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_add_order_item_dto {

class TestAddOrderItemDto : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void minimalLineRoundTrips();
    void fullLineRoundTrips();
    void refusesBadInput_data();
    void refusesBadInput();
};

// Only the two required keys: the defaults fill the rest, all twelve keys are written (the
// optional ones as null) and the written object reads back as the same line. An integer
// quantity reads as a real.
void TestAddOrderItemDto::minimalLineRoundTrips()
{
    const AddOrderItemDto line = AddOrderItemDto::fromJson(
        jsonParse(R"({"catalogItemId":"item-1","quantity":2})"));
    QCOMPARE(line.catalogItemId, u"item-1"_s);
    QCOMPARE(line.quantity, 2.0);
    QCOMPARE(line.uom, u"pcs"_s);
    QCOMPARE(line.unitPrice, 0.0);
    // Absent optional values must stay absent. An empty customPrice is not the same as a price of
    // 0, whereas unitPrice is not optional and falls back to 0.0.
    QVERIFY(!line.customPrice && !line.notes && !line.code && !line.name && !line.costPrice);
    QVERIFY(!line.engravingPortraits && !line.engravingLetters && !line.engravingElements);

    const Json written = line.toJson();
    // Comparing the text, not the object, also fixes the order of the keys and the form of the
    // numbers: the 2 that was read is written as 2.0.
    QCOMPARE(jsonDumpString(written),
        uR"({"catalogItemId":"item-1","quantity":2.0,"customPrice":null,"notes":null,)"
        uR"("code":null,"name":null,"uom":"pcs","unitPrice":0.0,"costPrice":null,)"
        uR"("engravingPortraits":null,"engravingLetters":null,"engravingElements":null})"_s);
    QCOMPARE(AddOrderItemDto::fromJson(written), line);

    // Nulls read like missing keys.
    QCOMPARE(AddOrderItemDto::fromJson(jsonParse(
                 R"({"catalogItemId":"item-1","quantity":2.0,"uom":null,"unitPrice":null})")),
        line);
}

// Sets all twelve fields, so a field lost in writing or reading shows up as an inequality.
void TestAddOrderItemDto::fullLineRoundTrips()
{
    AddOrderItemDto line;
    line.catalogItemId = u"custom:engraving"_s;
    line.quantity = 1.5;
    line.customPrice = 120;
    // The placeholder is part of the note and must come out of toString() unchanged. Text put
    // through chained arg() calls could have it replaced.
    line.notes = u"портрет %1"_s;
    line.code = u"ENG-1"_s;
    line.name = u"Гравировка"_s;
    line.uom = u"м²"_s;
    line.unitPrice = 99.9;
    line.costPrice = 40;
    line.engravingPortraits = QStringList {u"30x40"_s, u" 20x30 "_s};
    line.engravingLetters = 42;
    // Zero is a value here, not a missing one: it has to survive the round trip and print as 0.
    line.engravingElements = 0;

    const AddOrderItemDto back = AddOrderItemDto::fromJson(line.toJson());
    QCOMPARE(back, line);
    // Equal lines must hash alike, or a QHash or QSet would fail to find them.
    QCOMPARE(qHash(back), qHash(line));
    // Portraits are kept as written, not normalised.
    QCOMPARE(back.engravingPortraits->at(1), u" 20x30 "_s);

    // Only the portraits differ, so this fails if operator== leaves that field out.
    AddOrderItemDto other = line;
    other.engravingPortraits = QStringList {u"30x40"_s};
    QVERIFY(!(other == line));

    // Whole prices print with a decimal, 120 as 120.0, while the engraving counts print as
    // integers. The double space in the portraits is the separator's blank followed by the one
    // kept in " 20x30 ".
    QCOMPARE(line.toString(),
        u"AddOrderItemDto(catalogItemId: custom:engraving, quantity: 1.5, customPrice: 120.0, "
        "notes: портрет %1, code: ENG-1, name: Гравировка, uom: м², unitPrice: 99.9, "
        "costPrice: 40.0, engravingPortraits: [30x40,  20x30 ], engravingLetters: 42, "
        "engravingElements: 0)"_s);

    // Engraving counts keep the integer part of any number.
    const AddOrderItemDto counted = AddOrderItemDto::fromJson(jsonParse(
        R"({"catalogItemId":"a","quantity":1,"engravingLetters":12.9,"engravingElements":-2.5})"));
    // Truncation goes towards zero on both sides: 12.9 gives 12, and -2.5 gives -2 where rounding
    // down would give -3.
    QCOMPARE(counted.engravingLetters, std::optional<qint64>(12));
    QCOMPARE(counted.engravingElements, std::optional<qint64>(-2));
}

// Every row is valid JSON, so the refusal comes from fromJson() and not from the parser.
void TestAddOrderItemDto::refusesBadInput_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("not an object") << QByteArray(R"(["a",1])");
    QTest::newRow("no item id") << QByteArray(R"({"quantity":1})");
    QTest::newRow("item id not a text") << QByteArray(R"({"catalogItemId":7,"quantity":1})");
    QTest::newRow("no quantity") << QByteArray(R"({"catalogItemId":"a"})");
    // Null counts as missing, and quantity has no default to fall back on. A null uom or unitPrice
    // is accepted for that reason.
    QTest::newRow("null quantity") << QByteArray(R"({"catalogItemId":"a","quantity":null})");
    QTest::newRow("quantity as text") << QByteArray(R"({"catalogItemId":"a","quantity":"1"})");
    QTest::newRow("unit price as text")
        << QByteArray(R"({"catalogItemId":"a","quantity":1,"unitPrice":"5"})");
    // One bad element refuses the whole line; it is not dropped from the list.
    QTest::newRow("portrait not a text")
        << QByteArray(R"({"catalogItemId":"a","quantity":1,"engravingPortraits":["a",3]})");
    QTest::newRow("letters as text")
        << QByteArray(R"({"catalogItemId":"a","quantity":1,"engravingLetters":"3"})");
}

void TestAddOrderItemDto::refusesBadInput()
{
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(TypeError, AddOrderItemDto::fromJson(jsonParse(json)));
}

LAPIDOR_TEST_GUILESS_MAIN(TestAddOrderItemDto)
} // namespace tst_add_order_item_dto
#include "tst_add_order_item_dto.moc"
