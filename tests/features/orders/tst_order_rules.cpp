/*
 * Checks the rules that work on plain values: which order status may follow which, how status
 * names are mapped, how engraving signs are cleaned and counted, and how texts for documents are
 * put together. The functions under test are called directly with small inputs and need no setup.
 * Table slots list the edge cases row by row, while the status tests also walk through
 * allOrderStatuses() to cover the full set. Missing results are mostly turned into an empty text
 * or -1, so that a row can state them in a simple column.
 */
#include "features/customers/domain/deceased.h"
#include "features/orders/domain/document_data_rules.h"
#include "features/orders/domain/engraving_signs.h"
#include "features/orders/domain/order_status.h"

#include <QtTest>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_order_rules {

namespace {

// Stands in documents where a value is missing, to be filled in by hand. Spelled out here and not
// taken from the code under test, so that a change of its length is noticed.
const QString blankLine = u"_______________"_s;

Json signsJson(const QByteArray &text)
{
    return jsonParse(text);
}

} // namespace

// Holds no state between slots. Several slots bear the name of the function they test, and inside
// the class such a name hides the free function.
class TestOrderRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void transitions_data();
    void transitions();
    void refusalAgreesWithTheTable();
    void statusNames_data();
    void statusNames();
    void statusLabelsAndDocuments();

    void portraitSize_data();
    void portraitSize();
    void signsFromLooseJson_data();
    void signsFromLooseJson();
    void sanitizedUpdate_data();
    void sanitizedUpdate();
    void portraitSizesTyped();
    void signsLabelSumAndCounts();

    void fillOrBlank_data();
    void fillOrBlank();
    void paymentSchedule_data();
    void paymentSchedule();
    void legalRequisites();
    void installationPlaceText_data();
    void installationPlaceText();
};

// Rows give a pair of statuses and the exact refusal text. They sample the special messages and
// the steps backwards; refusalAgreesWithTheTable() covers the remaining pairs without looking at
// wording.
void TestOrderRules::transitions_data()
{
    using enum OrderStatus;
    QTest::addColumn<OrderStatus>("from");
    QTest::addColumn<OrderStatus>("to");
    QTest::addColumn<QString>("refusal"); // empty: allowed

    // Both the "same status" and the "closed order" refusal would fit this pair. The first has to
    // win, which fixes the order of the two tests.
    QTest::newRow("closed to closed: same status first")
        << closed << closed << u"Заказ уже находится в статусе «Закрыт»."_s;
    QTest::newRow("closed to warranty")
        << closed << warranty << u"Нельзя изменить статус закрытого заказа."_s;
    // A cancelled order can be revived, but just to the start: the next row refuses quote with a
    // message of its own.
    QTest::newRow("cancelled back to new") << cancelled << newOrder << QString();
    QTest::newRow("cancelled to quote")
        << cancelled << quote
        << u"Из отменённого заказа возможен только возврат в статус «Новый»."_s;
    // Completing too early has its own message, which names the status that has to come first. The
    // reverse step, below, gets the general wording with both labels.
    QTest::newRow("ready to completed")
        << ready << completed << u"Завершить заказ можно только после статуса «Установка»."_s;
    QTest::newRow("completed to ready")
        << completed << ready << u"Нельзя перевести заказ из «Завершён» в «Готов»."_s;
    QTest::newRow("quote back to new") << quote << newOrder << QString();
    // Going back from quote to new is allowed, but from prepaid to contract it is not, so a step
    // back cannot be assumed to be possible.
    QTest::newRow("prepaid back to contract")
        << prepaid << contract << u"Нельзя перевести заказ из «Предоплата» в «Договор»."_s;
    QTest::newRow("installing to completed") << installing << completed << QString();
    // Warranty and service may alternate, so this pair is allowed in both directions.
    QTest::newRow("service to warranty") << service << warranty << QString();
    QTest::newRow("warranty to service") << warranty << service << QString();
    QTest::newRow("completed to cancelled")
        << completed << cancelled << u"Нельзя перевести заказ из «Завершён» в «Отменён»."_s;
    QTest::newRow("new to contract: no skipping")
        << newOrder << contract << u"Нельзя перевести заказ из «Новый» в «Договор»."_s;
}

void TestOrderRules::transitions()
{
    QFETCH(OrderStatus, from);
    QFETCH(OrderStatus, to);
    QFETCH(QString, refusal);
    // An empty refusal column stands for an allowed step, so one column drives both checks: the
    // yes/no answer and the message, where no message reads as empty text.
    QCOMPARE(canTransitionTo(from, to), refusal.isEmpty());
    QCOMPARE(transitionErrorMessage(from, to).value_or(QString()), refusal);
}

// Runs through all 12 × 12 = 144 pairs and requires that a message exists exactly where the step
// is refused. A status may not change to itself, which accounts for 12 of the refusals.
void TestOrderRules::refusalAgreesWithTheTable()
{
    int allowed = 0;
    for (const OrderStatus from : allOrderStatuses()) {
        QVERIFY(!canTransitionTo(from, from));
        for (const OrderStatus to : allOrderStatuses()) {
            QCOMPARE(transitionErrorMessage(from, to).has_value(), !canTransitionTo(from, to));
            allowed += canTransitionTo(from, to) ? 1 : 0;
        }
    }
    // Agreement alone would still hold if a step were added or lost in both functions. The fixed
    // count catches that, and has to be updated whenever the allowed steps change.
    QCOMPARE(allowed, 23);
}

// Two vocabularies are read by two functions. NEW is in both, PRODUCING just in the wire names,
// IN_PROGRESS just in the server names; both of the latter mean producing.
void TestOrderRules::statusNames_data()
{
    QTest::addColumn<QString>("text");
    // The status is stored as an int so that -1 can stand for "not recognised".
    QTest::addColumn<int>("fromWireName"); // -1: none
    QTest::addColumn<int>("fromServerName");
    using enum OrderStatus;
    QTest::newRow("PRODUCING") << u"PRODUCING"_s << int(producing) << -1;
    QTest::newRow("IN_PROGRESS") << u"IN_PROGRESS"_s << -1 << int(producing);
    QTest::newRow("DELIVERY") << u"DELIVERY"_s << -1 << int(ready);
    QTest::newRow("INSTALLATION") << u"INSTALLATION"_s << -1 << int(installing);
    QTest::newRow("ACT_SIGNED") << u"ACT_SIGNED"_s << -1 << int(completed);
    QTest::newRow("NEW") << u"NEW"_s << int(newOrder) << int(newOrder);
    // Names have to match exactly: neither letter case nor surrounding blanks are smoothed over.
    QTest::newRow("lower case") << u"producing"_s << -1 << -1;
    QTest::newRow("padded") << u" NEW"_s << -1 << -1;
    QTest::newRow("empty") << QString() << -1 << -1;
}

void TestOrderRules::statusNames()
{
    QFETCH(QString, text);
    QFETCH(int, fromWireName);
    QFETCH(int, fromServerName);
    const auto wire = orderStatusFromString(text);
    const auto server = orderStatusFromServerName(text);
    QCOMPARE(wire ? int(*wire) : -1, fromWireName);
    QCOMPARE(server ? int(*server) : -1, fromServerName);
    // Independent of the row: each status has to survive being written and read in both
    // vocabularies, so no two statuses may share a name within one of them.
    for (const OrderStatus status : allOrderStatuses()) {
        QVERIFY(orderStatusFromString(orderStatusWireName(status)) == status);
        QVERIFY(orderStatusFromServerName(orderStatusServerName(status)) == status);
    }
}

void TestOrderRules::statusLabelsAndDocuments()
{
    QStringList labels;
    // Joining the labels in the order of allOrderStatuses() pins the sequence of the statuses
    // along with the wording.
    for (const OrderStatus status : allOrderStatuses())
        labels += orderStatusLabel(status);
    QCOMPARE(labels.join(u'|'),
        u"Новый|Коммерческое предложение|Договор|Предоплата|В производстве|Готов|Установка|"
        u"Завершён|Гарантия|Сервис|Закрыт|Отменён"_s);
    QCOMPARE(toString(OrderStatus::newOrder), u"OrderStatus.newOrder"_s);

    QStringList documents;
    for (const OrderStatus status : allOrderStatuses())
        documents += suggestedDocument(status).value_or(u"-"_s);
    // Read by position in the same sequence: the 2nd to 4th statuses (quote, contract, prepaid)
    // suggest quote, contract and invoice, and the 8th (completed) suggests act. A dash means no
    // suggestion.
    QCOMPARE(documents.join(u' '), u"- quote contract invoice - - - act - - - -"_s);

    QStringList stages;
    for (const ProductionStage stage : allProductionStages())
        stages += productionStageLabel(stage);
    QCOMPARE(stages.join(u'|'), u"Распил|Полировка|Гравировка|Монтаж"_s);
}

// Various separators and spacings lead to one spelling with the sign "×". That makes sizes
// comparable as text.
void TestOrderRules::portraitSize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("size"); // empty: none
    QTest::newRow("latin x") << u"30x40"_s << u"30×40"_s;
    // The letter here is the Cyrillic one, which looks like the Latin x but is another character,
    // so it has to be accepted separately.
    QTest::newRow("cyrillic with blanks") << u" 30 х 40 "_s << u"30×40"_s;
    QTest::newRow("cyrillic capital") << u"30Х40"_s << u"30×40"_s;
    QTest::newRow("multiplication sign") << u"30×40"_s << u"30×40"_s;
    QTest::newRow("asterisk") << u"30*40"_s << u"30×40"_s;
    // Leading zeros are dropped, so 030 and 30 are the same side. Three digits are still accepted;
    // four, in a row below, are not.
    QTest::newRow("leading zeros, capital X") << u"030X040"_s << u"30×40"_s;
    // A side of zero is no size at all, so the whole text is refused and not stored as 0×40.
    QTest::newRow("zero side") << u"0x40"_s << QString();
    QTest::newRow("four digits") << u"1234x5"_s << QString();
    QTest::newRow("dash") << u"30-40"_s << QString();
    QTest::newRow("one side") << u"30x"_s << QString();
    // These characters are digits in Unicode, but just 0 to 9 are accepted here.
    QTest::newRow("arabic-indic digits") << u"٣٠x40"_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestOrderRules::portraitSize()
{
    QFETCH(QString, text);
    QFETCH(QString, size);
    QCOMPARE(normalizePortraitSize(text).value_or(QString()), size);
}

// Reading is lenient: bad entries are replaced or limited, and no exception is expected. The
// result is absent when nothing but zeros, nulls or missing keys is found.
void TestOrderRules::signsFromLooseJson_data()
{
    QTest::addColumn<Json>("json");
    QTest::addColumn<QString>("signs"); // empty: none

    Json many = Json::object();
    many["engravingPortraits"] = Json::array();
    // Builds 25 portraits, of which the first 20 are kept. The 250000 letters are lowered to
    // 100000 and the -3 elements raised to 0.
    for (int i = 1; i <= 25; ++i)
        many["engravingPortraits"].push_back(std::to_string(i) + "x" + std::to_string(i));
    many["engravingLetters"] = 250000;
    many["engravingElements"] = -3;
    QTest::newRow("limits") << many
                            << u"EngravingSigns(engravingPortraits: [1×1, 2×2, 3×3, 4×4, 5×5, "
                               u"6×6, 7×7, 8×8, 9×9, 10×10, 11×11, 12×12, 13×13, 14×14, 15×15, "
                               u"16×16, 17×17, 18×18, 19×19, 20×20], engravingLetters: 100000, "
                               u"engravingElements: 0)"_s;
    // An unreadable portrait becomes an empty text and is not dropped, so 4 entries stay 4
    // portraits. 12.9 letters are cut to 12, and the text "3" is not taken as a number.
    QTest::newRow("loose entries") << signsJson(
        R"({"notes":"x","engravingPortraits":[30,"30 x 40","big",null],"engravingLetters":12.9,)"
        R"("engravingElements":"3"})")
                                   << u"EngravingSigns(engravingPortraits: [, 30×40, , ], "
                                      u"engravingLetters: 12, engravingElements: 0)"_s;
    QTest::newRow("only zero letters") << signsJson(R"({"engravingLetters":0})") << QString();
    QTest::newRow("all null") << signsJson(
        R"({"engravingPortraits":null,"engravingLetters":null,"engravingElements":null})")
                              << QString();
    QTest::newRow("no engraving keys") << signsJson(R"({"qty":2})") << QString();
    // The misplaced text is ignored as a portrait list, yet the 2 elements still make this a
    // present result.
    QTest::newRow("portraits not a list")
        << signsJson(R"({"engravingPortraits":"30x40","engravingElements":2})")
        << u"EngravingSigns(engravingPortraits: [], engravingLetters: 0, engravingElements: 2)"_s;
    // The value is far outside qint64, and in C++ converting such a double to an integer is
    // undefined. The expected result is the upper limit.
    QTest::newRow("huge letters") << signsJson(R"({"engravingLetters":1e300})")
                                  << u"EngravingSigns(engravingPortraits: [], "
                                     u"engravingLetters: 100000, engravingElements: 0)"_s;
    QTest::newRow("not an object") << signsJson("[1,2]") << QString();
}

void TestOrderRules::signsFromLooseJson()
{
    QFETCH(Json, json);
    QFETCH(QString, signs);
    const auto read = EngravingSigns::fromJson(json);
    // A present result prints at least its type name, so it cannot be confused with the empty text
    // that stands for none.
    QCOMPARE(read ? read->toString() : QString(), signs);
}

// If one of the three engraving keys is present, all three are written; if none is, the update
// passes unchanged. Existing keys keep their place and missing ones follow at the end.
void TestOrderRules::sanitizedUpdate_data()
{
    QTest::addColumn<Json>("update");
    QTest::addColumn<QString>("sanitized");
    QTest::newRow("no engraving key")
        << signsJson(R"({"notes":"a","qty":2})") << uR"({"notes":"a","qty":2})"_s;
    // Zero letters and nothing else mean no engraving. All three keys become null, so that older
    // values are cleared together and none is left behind.
    QTest::newRow("only zero letters: cleared")
        << signsJson(R"({"engravingLetters":0,"notes":"a"})")
        << uR"({"engravingLetters":null,"notes":"a","engravingPortraits":null,"engravingElements":null})"_s;
    // The unreadable "?" stays as a portrait without a size, 2.5 is cut to 2, and the letters, not
    // given, are added as 0 and not as null because there is engraving.
    QTest::newRow("normalised in place")
        << signsJson(R"({"qty":1,"engravingPortraits":["30*40","?"],"engravingElements":2.5})")
        << uR"({"qty":1,"engravingPortraits":["30×40",""],"engravingElements":2,"engravingLetters":0})"_s;
}

void TestOrderRules::sanitizedUpdate()
{
    QFETCH(Json, update);
    QFETCH(QString, sanitized);
    QCOMPARE(jsonDumpString(sanitizeEngravingUpdate(update)), sanitized);
}

void TestOrderRules::portraitSizesTyped()
{
    // Commas, semicolons and line breaks separate the entries, and blank pieces are skipped. "-"
    // and "?" stand for a portrait without a size and give the two empty texts. What cannot be
    // read is returned as typed, so "1234x1" is rejected for its four digits and not shortened.
    const PortraitSizes sizes = parsePortraitSizes(u"30x40; -, 20 на 30\n?\r\n ,, 1234x1"_s);
    QCOMPARE(sizes.accepted, QStringList({ u"30×40"_s, QString(), QString() }));
    QCOMPARE(sizes.rejected, QStringList({ u"20 на 30"_s, u"1234x1"_s }));
    QCOMPARE(parsePortraitSizes(u"  "_s).accepted, QStringList());
}

void TestOrderRules::signsLabelSumAndCounts()
{
    const EngravingSigns signs { { u"30×40"_s, QString() }, 120, 0 };
    // The zero count of elements is left out of the label, while a portrait without a size is
    // still mentioned.
    QCOMPARE(engravingSignsLabel(signs), u"портрет 30×40, портрет без размера, знаков 120"_s);
    QCOMPARE(engravingSignsLabel(EngravingSigns {}), QString());
    // With some engraving present, a zero count is written as 0. Without any, as in the next
    // check, all three keys are null so that the update clears stored values.
    QCOMPARE(jsonDumpString(engravingSignsUpdate(signs)),
        uR"({"engravingPortraits":["30×40",""],"engravingLetters":120,"engravingElements":0})"_s);
    QCOMPARE(jsonDumpString(engravingSignsUpdate(EngravingSigns {})),
        uR"({"engravingPortraits":null,"engravingLetters":null,"engravingElements":null})"_s);
    // toFields() gives no keys for empty signs, where engravingSignsUpdate() gives nulls. The two
    // are not interchangeable: missing keys clear nothing.
    QCOMPARE(EngravingSigns {}.toFields(), Json::object());

    // Payroll sums lines without limits.
    const EngravingSigns big { QStringList(15, u"10×10"_s), 90000, 900 };
    // Adding joins the portrait lists, 15 + 2 = 17, and sums the counts: 90000 + 120 = 90120
    // letters and 900 + 0 = 900 elements.
    const EngravingSigns sum = big + signs;
    QCOMPARE(sum.engravingPortraits.size(), 17);
    QCOMPARE(sum.engravingLetters, qint64(90120));
    QCOMPARE(sum.engravingElements, qint64(900));

    // The name has 10 letters, with Ё among them, and the years have 8 digits, which makes 18. The
    // blank and the dash are not counted.
    QCOMPARE(countEngravedLetters({ u"Иван Ёжиков"_s, u"1950–2024"_s }), qint64(18));
    // Just n, a and l count: Ü and ß lie outside the counted alphabets, and punctuation adds
    // nothing.
    QCOMPARE(countEngravedLetters({ u"Ünal ß"_s, u"!?"_s }), qint64(3));

    const EngravingSigns configured
        = configuratorEngravingSigns(3, 25, { u"Анна"_s, u"1940-2020"_s }, u"40 х 60"_s);
    QCOMPARE(configured.engravingPortraits, QStringList(20, u"40×60"_s));
    QCOMPARE(configured.engravingLetters, qint64(12));
    QCOMPARE(configured.engravingElements, qint64(3));
    // An unreadable size does not lose the portraits: both stay, without a size. A negative count,
    // as in the next check, gives none.
    QCOMPARE(configuratorEngravingSigns(0, 2, {}, u"big"_s).engravingPortraits,
        QStringList(2, QString()));
    QCOMPARE(configuratorEngravingSigns(0, -1, {}, u"30x40"_s).engravingPortraits, QStringList());
}

// Absent, empty and blank values lead to the same blank line. In a real value the outer blanks go
// and the inner ones stay.
void TestOrderRules::fillOrBlank_data()
{
    QTest::addColumn<std::optional<QString>>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("absent") << std::optional<QString>() << blankLine;
    QTest::newRow("empty") << std::optional<QString>(QString()) << blankLine;
    QTest::newRow("blanks") << std::optional<QString>(u" \t "_s) << blankLine;
    QTest::newRow("name") << std::optional<QString>(u"  Петров И. И. "_s) << u"Петров И. И."_s;
}

void TestOrderRules::fillOrBlank()
{
    QFETCH(std::optional<QString>, value);
    QFETCH(QString, text);
    // The namespace is needed because the slot of the same name hides the free function here.
    QCOMPARE(lapidor::fillOrBlank(value), text);
}

// The first payment is half the total rounded to cents, the second is what remains, so the cents
// add up. For 999.99 the half, 499.995, becomes 500.00 and leaves 499.99.
void TestOrderRules::paymentSchedule_data()
{
    QTest::addColumn<double>("total");
    QTest::addColumn<QString>("rows");
    const QString first = u"1-й платёж (50 %) — при заключении договора"_s;
    // The share of the second payment is filled in per row, as it is worked out from the amounts,
    // while the first text has a fixed 50 %.
    const QString rest = u"2-й платёж (%1 %) — остаток, перед передачей Товара"_s;
    QTest::newRow("1000") << 1000.0 << u"500.00 "_s + first + u" | 500.00 "_s + rest.arg(u"50");
    QTest::newRow("999.99") << 999.99 << u"500.00 "_s + first + u" | 499.99 "_s + rest.arg(u"50");
    QTest::newRow("3333.33") << 3333.33
                             << u"1666.67 "_s + first + u" | 1666.66 "_s + rest.arg(u"50");
    // Half of 0.03 is 0.015, rounded to 0.02, which leaves 0.01. That is a third of the total,
    // hence 33,33, with two decimals and a comma.
    QTest::newRow("0.03") << 0.03 << u"0.02 "_s + first + u" | 0.01 "_s + rest.arg(u"33,33");
    // With a total of zero the share cannot be found by division, so 0 is expected.
    QTest::newRow("0") << 0.0 << u"0.00 "_s + first + u" | 0.00 "_s + rest.arg(u"0");
    QTest::newRow("0.01") << 0.01 << u"0.01 "_s + first + u" | 0.00 "_s + rest.arg(u"0");
}

void TestOrderRules::paymentSchedule()
{
    QFETCH(double, total);
    QFETCH(QString, rows);
    QStringList texts;
    double sum = 0;
    for (const PaymentRow &row : buildPaymentSchedule(total)) {
        texts += QString::number(row.amount, 'f', 2) + u' ' + row.text;
        sum += row.amount;
    }
    QCOMPARE(texts.join(u" | "_s), rows);
    // Compared in whole cents, because sums of binary fractions may be off in the last digits. For
    // 999.99 both sides have to be 99999.
    QCOMPARE(qRound64(sum * 100), qRound64(std::round((total + 2.220446049250313e-16) * 100)));
}

// Requisites are picked from a map by fixed codes. One filled value is enough for a result, and
// values are trimmed.
void TestOrderRules::legalRequisites()
{
    const auto bikOnly = legalFromCustomValues({ { u"bik"_s, u"  AKBBBY2X "_s } });
    QVERIFY(bikOnly);
    QCOMPARE(bikOnly->bik.value_or(QString()), u"AKBBBY2X"_s);
    LegalRequisites expected;
    expected.bik = u"AKBBBY2X"_s;
    QVERIFY(*bikOnly == expected);

    QMap<QString, QString> blanks;
    for (const char *code :
        { "unp", "bank", "account", "bik", "legal_address", "signer", "sign_basis", "email" })
        blanks.insert(QString::fromLatin1(code), u"  "_s);
    // This is the one filled value in the map. If unknown keys counted, a result would appear
    // where none is expected.
    blanks.insert(u"fld-123"_s, u"ООО «Камень»"_s); // keyed by id: not a requisite
    QVERIFY(!legalFromCustomValues(blanks));

    QMap<QString, QString> all;
    all.insert(u"unp"_s, u"190000001"_s);
    all.insert(u"legal_address"_s, u"Минск, пр. Победителей, 1"_s);
    all.insert(u"signer"_s, u"директора Иванова И. И."_s);
    all.insert(u"sign_basis"_s, u"Устава"_s);
    all.insert(u"email"_s, u"office@example.by"_s);
    all.insert(u"bank"_s, u"ОАО «Банк»"_s);
    all.insert(u"account"_s, u"BY00AKBB30120000000000000000"_s);
    const auto legal = legalFromCustomValues(all);
    QVERIFY(legal);
    QCOMPARE(legal->legalAddress.value_or(QString()), u"Минск, пр. Победителей, 1"_s);
    QCOMPARE(legal->signBasis.value_or(QString()), u"Устава"_s);
    // A code that is not in the map stays absent and does not become an empty text, even though
    // the others are filled.
    QVERIFY(!legal->bik);
    QVERIFY(LegalRequisites::empty() == LegalRequisites {});
}

void TestOrderRules::installationPlaceText_data()
{
    QTest::addColumn<std::optional<QString>>("cemetery");
    QTest::addColumn<bool>("hasDeceased");
    QTest::addColumn<std::optional<QString>>("deceasedCemetery");
    QTest::addColumn<std::optional<QString>>("place"); // none: no text

    // A typed constant, since the value streamed into a row has to have the exact type of its
    // column, which a bare std::nullopt does not.
    const std::optional<QString> none;
    // The order's own cemetery takes precedence over that of the deceased person, while plot
    // details still come from the person.
    QTest::newRow("cemetery and parts")
        << std::optional<QString>(u"Северное"_s) << true << std::optional<QString>(u"Южное"_s)
        << std::optional<QString>(u"Северное, участок 12, место 3, номер учёта участка A-7"_s);
    // A cemetery of blanks counts as not given, so the person's is used, trimmed.
    QTest::newRow("blank cemetery: the deceased's")
        << std::optional<QString>(u"  "_s) << true << std::optional<QString>(u" Южное "_s)
        << std::optional<QString>(u"Южное, участок 12, место 3, номер учёта участка A-7"_s);
    QTest::newRow("no deceased") << std::optional<QString>(u" Северное "_s) << false << none
                                 << std::optional<QString>(u"Северное"_s);
    QTest::newRow("nothing") << none << false << none << none;
}

void TestOrderRules::installationPlaceText()
{
    QFETCH(std::optional<QString>, cemetery);
    QFETCH(bool, hasDeceased);
    QFETCH(std::optional<QString>, deceasedCemetery);
    QFETCH(std::optional<QString>, place);

    // Filled in for all rows, but handed over just where hasDeceased is set; otherwise the
    // function gets a null pointer.
    Deceased deceased;
    deceased.cemetery = deceasedCemetery;
    deceased.section = u"12"_s;
    // The blank row must leave no trace in the expected text, not even its label or a comma. The
    // place " 3" is trimmed before use.
    deceased.row = u"  "_s;
    deceased.place = u" 3"_s;
    deceased.plotAccountNumber = u"A-7"_s;
    QCOMPARE(installationPlace(cemetery, hasDeceased ? &deceased : nullptr), place);

    // A deceased person with nothing filled in adds nothing.
    const Deceased unknown;
    // The result has to be absent and not an empty text, so that a caller can tell that there is
    // nothing to print.
    QCOMPARE(installationPlace(std::nullopt, &unknown), std::optional<QString>());
}

LAPIDOR_TEST_GUILESS_MAIN(TestOrderRules)
} // namespace tst_order_rules
#include "tst_order_rules.moc"
