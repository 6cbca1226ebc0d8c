/*
 * Checks the material arithmetic behind orders: summing norms over order lines, comparing the sums
 * with stock, wording ledger notes, planning reserve moves and reading stock items from JSON.
 * Requirements, moves and stock items are flattened into text by the describe overloads, so a
 * table row states an expected result as plain strings and one comparison covers every printed
 * field. The _data slots build the rows and Qt Test runs the slot of the same name once per row.
 * The tests share no state, so rows can be added without regard to order.
 */
#include "core/utils/numbers.h"
#include "features/inventory/domain/material_ledger.h"
#include "features/inventory/domain/material_requirements.h"
#include "features/inventory/domain/stock_item.h"

#include <QtTest>

#include <cmath>
#include <limits>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_material_requirements {

namespace {

using Lines = QList<RequirementLine>;
using Available = QHash<QString, double>;

// Name and unit default to none, which is not the same as an empty text. The waste is a percentage
// on top: 1.5 per unit with waste 10 and quantity 2 gives 1.5 * 2 * 1.1 = 3.3.
MaterialNorm norm(const QString &id, double perUnit, std::optional<QString> name = {},
    std::optional<QString> uom = {}, double waste = 0.0)
{
    // The values are matched to the members by position, so the order here has to follow the
    // declaration of MaterialNorm.
    return MaterialNorm { id, perUnit, std::move(name), std::move(uom), waste };
}

// "id qty name uom available", with "-" for none and every real written exactly.
QString describe(const MaterialRequirement &r)
{
    // Whole numbers keep a decimal place, so a quantity of 4 prints as "4.0" and the expected
    // texts have to spell it that way.
    return QStringList { r.materialId, formatDouble(r.qty), r.materialName.value_or(u"-"_s),
        r.uom.value_or(u"-"_s), r.available ? formatDouble(*r.available) : u"-"_s }
        .join(u' ');
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the values.
QStringList describe(const QList<MaterialRequirement> &requirements)
{
    QStringList result;
    for (const MaterialRequirement &r : requirements)
        result.append(describe(r));
    return result;
}

// One text per move: material, type, quantity, task, note, expected reserve guard. The fields are
// joined by a bar because the notes contain blanks themselves.
QStringList describe(const QList<PlannedMove> &moves)
{
    QStringList result;
    for (const PlannedMove &m : moves) {
        result.append(QStringList { m.materialId, m.type, formatDouble(m.qty),
            m.taskId.value_or(u"-"_s), m.notes.value_or(u"-"_s),
            m.reserveGuardExpected ? formatDouble(*m.reserveGuardExpected) : u"-"_s }
                          .join(u'|'));
    }
    return result;
}

// Nothing is optional here, so a missing text leaves nothing between two bars: an item with only
// the id "m" starts with "m||||".
QString describe(const StockItem &s)
{
    return QStringList { s.materialId, s.code, s.name, s.uom, formatDouble(s.reserved),
        formatDouble(s.available), s.needsRestock ? u"restock"_s : u"ok"_s }
        .join(u'|');
}

// Four materials named A..D (ids a..d), one unit each on one line.
Lines fourMaterials()
{
    // Ids are lower case and names upper case, so a row can tell whether a result was built from
    // the one or the other.
    return { RequirementLine { { norm(u"a"_s, 1, u"A"_s), norm(u"b"_s, 1, u"B"_s),
                                   norm(u"c"_s, 1, u"C"_s), norm(u"d"_s, 1, u"D"_s) },
        1 } };
}

} // namespace

// The class is declared in a source file, so the moc output has to be included at the end of that
// file for the slots to be linked.
class TestMaterialRequirements : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with its table by the _data suffix, so the two names have to change
    // together.
    void requirements_data();
    void requirements();
    void report_data();
    void report();
    void ledgerNotes_data();
    void ledgerNotes();
    void reservation_data();
    void reservation();
    void stockItem_data();
    void stockItem();
    void stockItemRefusesNonObjects();
};

void TestMaterialRequirements::requirements_data()
{
    // The column type and name have to match the QFETCH in the test slot, which looks the column
    // up at run time.
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<QStringList>("expected");

    // NaN compares false with everything. A skip written as "quantity <= 0" would let it through,
    // so the row below holds only if NaN is refused as well.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("no lines") << Lines {} << QStringList {};
    QTest::newRow("quantity 0 or below adds nothing")
        << Lines { { { norm(u"m1"_s, 2, u"Цемент"_s) }, 0 },
               { { norm(u"m1"_s, 2, u"Цемент"_s) }, -3 },
               { { norm(u"m2"_s, 1) }, nan } }
        << QStringList {};
    // The first line needs 1.5 * 2 * 1.1 = 3.3 and the second 1.0 * 3 = 3, together 6.3. The
    // second norm has no name or unit, and those of the first stay.
    QTest::newRow("waste on top, same material summed")
        << Lines { { { norm(u"m1"_s, 1.5, u"Гранит"_s, u"м2"_s, 10) }, 2 },
               { { norm(u"m1"_s, 1.0) }, 3 } }
        << QStringList { u"m1 6.3 Гранит м2 -"_s };
    // 0.1 * 3 * 1.05 leaves a binary tail after 0.315, and the tail has to survive. Rounding
    // inside the calculation breaks this row, and a different order of the multiplications may
    // too.
    QTest::newRow("nothing rounded")
        << Lines { { { norm(u"m1"_s, 0.1, {}, {}, 5) }, 3 } }
        << QStringList { u"m1 0.31500000000000006 - - -"_s };
    // Name and unit are filled separately, each by the first norm that has one. The second line
    // gives кг, the third gives Клей but its л comes too late, and the fourth name is too late as
    // well. The quantities add up to 4.
    QTest::newRow("first name and unit found, even on a later line")
        << Lines { { { norm(u"m1"_s, 1) }, 1 }, { { norm(u"m1"_s, 1, {}, u"кг"_s) }, 1 },
               { { norm(u"m1"_s, 1, u"Клей"_s, u"л"_s) }, 1 },
               { { norm(u"m1"_s, 1, u"Другой"_s) }, 1 } }
        << QStringList { u"m1 4.0 Клей кг -"_s };
    // A norm with 0 per unit is passed over before its name and unit are taken; otherwise Чужое
    // and шт would stick to the material and hide Своё.
    QTest::newRow("a norm that needs nothing names nothing")
        << Lines { { { norm(u"m1"_s, 0, u"Чужое"_s, u"шт"_s), norm(u"m1"_s, 2, u"Своё"_s) }, 1 } }
        << QStringList { u"m1 2.0 Своё - -"_s };
    // Code unit order puts "Sand" before "sand" and Latin before Cyrillic; a locale-aware
    // comparison could order them differently. The two materials named Песок fall back to their
    // ids, a before b, although b comes first in the input.
    QTest::newRow("by name in code units, nameless first, then by id")
        << Lines { { { norm(u"z"_s, 1, u"Щебень"_s), norm(u"y"_s, 1, u"Цемент"_s),
                         norm(u"x"_s, 1), norm(u"b"_s, 1, u"Песок"_s),
                         norm(u"a"_s, 1, u"Песок"_s), norm(u"w"_s, 1, u"sand"_s),
                         norm(u"v"_s, 1, u"Sand"_s) },
               1 } }
        << QStringList { u"x 1.0 - - -"_s, u"v 1.0 Sand - -"_s, u"w 1.0 sand - -"_s,
               u"a 1.0 Песок - -"_s, u"b 1.0 Песок - -"_s, u"y 1.0 Цемент - -"_s,
               u"z 1.0 Щебень - -"_s };
}

void TestMaterialRequirements::requirements()
{
    QFETCH(Lines, lines);
    QFETCH(QStringList, expected);
    // No stock is passed in here, which is why the last field of every expected line is "-".
    QCOMPARE(describe(calculateRequirements(lines)), expected);
}

void TestMaterialRequirements::report_data()
{
    QTest::addColumn<Available>("available");
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<int>("unreadable");
    QTest::addColumn<QStringList>("requirements");
    QTest::addColumn<QStringList>("shortageIds");
    QTest::addColumn<bool>("hasNoNorms");
    QTest::addColumn<QString>("summary");

    // Without requirements there are no shortages either, so isSatisfied is true in this row.
    // hasNoNorms is what keeps the summary from claiming there is enough.
    QTest::newRow("no norms") << Available {} << Lines {} << 0 << QStringList {}
                              << QStringList {} << true
                              << u"Нормы расхода не заданы — потребность неизвестна"_s;
    // The line has a quantity but no norms. The count of unreadable items turns the wording from
    // "not set" into "could not be read".
    QTest::newRow("no norms, catalogue unreadable")
        << Available {} << Lines { { {}, 2 } } << 1 << QStringList {} << QStringList {} << true
        << u"Каталог недоступен — нормы позиций не прочитались"_s;
    // Need and stock are both 3.3, so only a need strictly above the stock counts as short. The
    // stock of "other" has no norm and stays out of the report, and the 2 unreadable items do not
    // alter the summary once there are requirements.
    QTest::newRow("stock equal to the need is enough")
        << Available { { u"m1"_s, 3.3 }, { u"other"_s, 0 } }
        << Lines { { { norm(u"m1"_s, 1.5, u"Гранит"_s, {}, 10) }, 2 } } << 2
        << QStringList { u"m1 3.3 Гранит - 3.3"_s } << QStringList {} << false
        << u"Материалов достаточно"_s;
    // m2 has no stock entry, so its availability is unknown rather than 0, and it still counts as
    // short. It sorts first for want of a name, and the summary shows its id instead.
    QTest::newRow("short or unknown, named by name or id")
        << Available { { u"m1"_s, 0.5 }, { u"m3"_s, 10 } }
        << Lines { { { norm(u"m1"_s, 1, u"Цемент"_s), norm(u"m2"_s, 1),
                         norm(u"m3"_s, 1, u"Щебень"_s) },
               1 } }
        << 0
        << QStringList { u"m2 1.0 - - -"_s, u"m1 1.0 Цемент - 0.5"_s,
               u"m3 1.0 Щебень - 10.0"_s }
        << QStringList { u"m2"_s, u"m1"_s } << false << u"Не хватает: m2, Цемент"_s;
    // Three names are the most the summary lists. The stock of 5 covers d, so nothing is left over
    // for a tail.
    QTest::newRow("three shortages, no tail")
        << Available { { u"d"_s, 5 } } << fourMaterials() << 0
        << QStringList { u"a 1.0 A - -"_s, u"b 1.0 B - -"_s, u"c 1.0 C - -"_s,
               u"d 1.0 D - 5.0"_s }
        << QStringList { u"a"_s, u"b"_s, u"c"_s } << false << u"Не хватает: A, B, C"_s;
    QTest::newRow("four shortages")
        << Available {} << fourMaterials() << 0
        << QStringList { u"a 1.0 A - -"_s, u"b 1.0 B - -"_s, u"c 1.0 C - -"_s,
               u"d 1.0 D - -"_s }
        << QStringList { u"a"_s, u"b"_s, u"c"_s, u"d"_s } << false
        << u"Не хватает: A, B, C и ещё 1"_s;
    // The tail counts materials, not quantities: D and E are left after three names, giving 2,
    // while their quantities would add up to 3.
    Lines five = fourMaterials();
    five.append(RequirementLine { { norm(u"e"_s, 2, u"E"_s) }, 1 });
    QTest::newRow("five shortages")
        << Available {} << five << 0
        << QStringList { u"a 1.0 A - -"_s, u"b 1.0 B - -"_s, u"c 1.0 C - -"_s,
               u"d 1.0 D - -"_s, u"e 2.0 E - -"_s }
        << QStringList { u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s } << false
        << u"Не хватает: A, B, C и ещё 2"_s;
}

void TestMaterialRequirements::report()
{
    QFETCH(Available, available);
    QFETCH(Lines, lines);
    QFETCH(int, unreadable);
    QFETCH(QStringList, requirements);
    QFETCH(QStringList, shortageIds);
    QFETCH(bool, hasNoNorms);
    QFETCH(QString, summary);

    const MaterialAvailabilityReport report = checkOrderMaterials(available, lines, unreadable);
    QCOMPARE(describe(report.requirements), requirements);
    // The count of unreadable items comes back unchanged, whether or not the summary mentions it.
    QCOMPARE(report.unreadableCatalogItems, unreadable);
    QStringList shortIds;
    for (const MaterialRequirement &r : report.shortages())
        shortIds.append(r.materialId);
    QCOMPARE(shortIds, shortageIds);
    // Being satisfied has to mean the same as an empty shortage list, so the table needs no column
    // for it.
    QCOMPARE(report.isSatisfied(), shortageIds.isEmpty());
    QCOMPARE(report.hasNoNorms(), hasNoNorms);
    QCOMPARE(report.summary(), summary);
}

void TestMaterialRequirements::ledgerNotes_data()
{
    QTest::addColumn<QString>("orderNumber");
    QTest::addColumn<QStringList>("notes"); // reserve, consumption, consumption release, cancel

    QTest::newRow("17") << u"17"_s
                        << QStringList { u"Резерв под заказ 17"_s, u"Расход по заказу 17"_s,
                               u"Снятие резерва по заказу 17"_s,
                               u"Отмена заказа 17 — резерв снят"_s };
    // The notes are joined without any tidying: an empty number leaves two blanks in a row in the
    // cancel note.
    QTest::newRow("empty number keeps the trailing blank")
        << QString() << QStringList { u"Резерв под заказ "_s, u"Расход по заказу "_s,
                            u"Снятие резерва по заказу "_s, u"Отмена заказа  — резерв снят"_s };
    // The blanks around the number are kept. Trimming it would change the text of all four notes.
    QTest::newRow("number as given") << u" А-7/2 "_s
                                     << QStringList { u"Резерв под заказ  А-7/2 "_s,
                                            u"Расход по заказу  А-7/2 "_s,
                                            u"Снятие резерва по заказу  А-7/2 "_s,
                                            u"Отмена заказа  А-7/2  — резерв снят"_s };
}

void TestMaterialRequirements::ledgerNotes()
{
    QFETCH(QString, orderNumber);
    QFETCH(QStringList, notes);

    QCOMPARE(reserveNoteFor(orderNumber), notes[0]);
    QCOMPARE(consumptionNoteFor(orderNumber), notes[1]);
    QCOMPARE(consumptionReleaseNoteFor(orderNumber), notes[2]);
    QCOMPARE(cancelReleaseNoteFor(orderNumber), notes[3]);
    // The dash is given by its code point, so a look-alike hyphen typed both in the table and in
    // the note function would still fail.
    QVERIFY(notes[3].contains(u" \u2014 "_s));
    // The three lists differ in content and order: the reserve list has no consumption note, the
    // order list adds it at the end, and the guard list also drops the release on consumption.
    QCOMPARE(reserveLedgerNotes(orderNumber), (QStringList { notes[0], notes[2], notes[3] }));
    QCOMPARE(orderLedgerNotes(orderNumber),
        (QStringList { notes[0], notes[2], notes[3], notes[1] }));
    QCOMPARE(reserveGuardNotes(orderNumber), (QStringList { notes[0], notes[3] }));
}

void TestMaterialRequirements::reservation_data()
{
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<QStringList>("moves");

    QTest::newRow("no norms") << Lines { { {}, 3 } } << QStringList {};
    QTest::newRow("only quantity 0")
        << Lines { { { norm(u"m1"_s, 1, u"Цемент"_s) }, 0 } } << QStringList {};
    // m1 needs 1 * 3 + 0.5 * 1 = 3.5 over two lines and gets a single move. It comes before m2,
    // although m2 is first in the input, because Цемент sorts before Щебень.
    QTest::newRow("same material summed, in requirement order, unrounded")
        << Lines { { { norm(u"m2"_s, 0.1, u"Щебень"_s, {}, 5), norm(u"m1"_s, 1, u"Цемент"_s) },
                       3 },
               { { norm(u"m1"_s, 0.5) }, 1 } }
        << QStringList { u"m1|RESERVE|3.5|-|Резерв под заказ 17|-"_s,
               u"m2|RESERVE|0.31500000000000006|-|Резерв под заказ 17|-"_s };
}

void TestMaterialRequirements::reservation()
{
    QFETCH(Lines, lines);
    QFETCH(QStringList, moves);
    // The order number is fixed, since ledgerNotes covers its variants. A planned reservation
    // leaves the task and the reserve guard unset, hence the two "-" fields.
    QCOMPARE(describe(planReservation(lines, u"17"_s)), moves);
}

void TestMaterialRequirements::stockItem_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("expected"); // id|code|name|uom|reserved|available|restock

    // materialId wins over id, so "x" appears nowhere in the result.
    QTest::newRow("full") << QByteArray(R"({"materialId":"m1","id":"x","code":"C-1",
        "name":"Цемент","uom":"кг","reserved":2,"available":7.5,"minStock":5})")
                          << u"m1|C-1|Цемент|кг|2.0|7.5|ok"_s;
    QTest::newRow("below the minimum")
        << QByteArray(R"({"id":"m","available":3,"minStock":5})") << u"m||||0.0|3.0|restock"_s;
    // Stock equal to the minimum already asks for a restock, so the comparison is "at or below".
    // The minimum is a text here and is still read as 5.
    QTest::newRow("at the minimum")
        << QByteArray(R"({"id":"m","available":5,"minStock":"5"})") << u"m||||0.0|5.0|restock"_s;
    QTest::newRow("above the minimum")
        << QByteArray(R"({"id":"m","available":6,"minStock":5})") << u"m||||0.0|6.0|ok"_s;
    // A null stock reads as 0, which is below 5, yet it gives no mark, because an unknown level is
    // not a low one.
    QTest::newRow("no stock stated is never marked")
        << QByteArray(R"({"id":"m","available":null,"minStock":5})") << u"m||||0.0|0.0|ok"_s;
    // The "stock" key counts as a stated level, but its 10 is not taken over as the available
    // amount. That stays 0, and 0 against a minimum of 1 sets the mark.
    QTest::newRow("stock alone states it, available reads 0")
        << QByteArray(R"({"id":"m","stock":10,"minStock":1})") << u"m||||0.0|0.0|restock"_s;
    // Taking a missing minimum as 0 would give 0 <= 0 and mark the item, so without a minimum the
    // rule must not apply.
    QTest::newRow("no minimum")
        << QByteArray(R"({"id":"m","available":0})") << u"m||||0.0|0.0|ok"_s;
    // A stated mark beats the derived one: 1 against 5 would ask for a restock. The word is
    // recognised with blanks around it and in another letter case.
    QTest::newRow("нет clears the mark")
        << QByteArray(R"({"id":"m","available":1,"minStock":5,"needsRestock":" Нет "})")
        << u"m||||0.0|1.0|ok"_s;
    QTest::newRow("a number sets it")
        << QByteArray(R"({"id":"m","available":9,"minStock":5,"needsRestock":2})")
        << u"m||||0.0|9.0|restock"_s;
    QTest::newRow("0 clears it")
        << QByteArray(R"({"id":"m","available":1,"minStock":5,"needsRestock":0})")
        << u"m||||0.0|1.0|ok"_s;
    QTest::newRow("words")
        << QByteArray(R"({"id":"m","available":9,"needsRestock":"YES"})")
        << u"m||||0.0|9.0|restock"_s;
    // "maybe" is neither yes nor no, so the levels decide: 1 is below 5.
    QTest::newRow("other words fall back to the derived mark")
        << QByteArray(R"({"id":"m","available":1,"minStock":5,"needsRestock":"maybe"})")
        << u"m||||0.0|1.0|restock"_s;
    QTest::newRow("numbers as texts, comma or point")
        << QByteArray(R"({"id":"m","available":" 1,5 ","reserved":"0.25"})")
        << u"m||||0.25|1.5|ok"_s;
    // A JSON true is not taken as 1 for a number, while the row after this one shows it turning
    // into the text "true" for a unit.
    QTest::newRow("unreadable numbers read 0")
        << QByteArray(R"({"id":"m","available":"abc","reserved":true})") << u"m||||0.0|0.0|ok"_s;
    QTest::newRow("null materialId takes the id; other values as text")
        << QByteArray(R"({"materialId":null,"id":7,"code":12,"name":null,"uom":true})")
        << u"7|12||true|0.0|0.0|ok"_s;
}

void TestMaterialRequirements::stockItem()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, expected);
    // Rows hold raw JSON, so a key that is null and a key that is missing stay different cases.
    QCOMPARE(describe(StockItem::fromJson(jsonParse(document))), expected);
}

void TestMaterialRequirements::stockItemRefusesNonObjects()
{
    // A document that is not an object has to throw instead of giving an item with empty fields; a
    // reader of many documents can then count it as skipped.
    QVERIFY_THROWS_EXCEPTION(TypeError, StockItem::fromJson(Json::array()));
    QVERIFY_THROWS_EXCEPTION(TypeError, StockItem::fromJson(Json("m1")));
}

LAPIDOR_TEST_GUILESS_MAIN(TestMaterialRequirements)
} // namespace tst_material_requirements
#include "tst_material_requirements.moc"
