/*
 * Checks the payroll rules as plain functions over values, without server or window. Most of the
 * tests build a PayrollSources or Json by hand, pass it to a calculation such as computeAccruals()
 * or a fromMap(), and compare the resulting accrual lines by id, order and amount. The lines then
 * feed further steps: grouping into rows per person, storing an approved month and reading it
 * back, and carrying late lines into the open month. Months are local, so initTestCase() fixes the
 * time zone before any date is made.
 */
#include "core/utils/errors.h"
#include "features/payroll/domain/accruals.h"
#include "features/payroll/domain/engraving_piece_rates.h"
#include "features/payroll/domain/margin_share.h"
#include "features/payroll/domain/payroll_records.h"
#include "support/test_main.h"

#include <QtTest>

#include <ctime>

using namespace lapidor;
using namespace Qt::Literals::StringLiterals;

namespace tst_payroll {

namespace {

// The number shown for an order is derived from its id, so o1 becomes №o1. The struct is filled by
// position, in an order unlike the parameters', so a change to its fields must be followed here.
PayrollPayment payment(const QString &id, const QString &orderId, double amount,
    std::optional<DateTime> paidAt, std::optional<DateTime> voidedAt = std::nullopt)
{
    return PayrollPayment { amount, id, orderId, u"№"_s + orderId, paidAt, voidedAt };
}

// The worker is given by id, by name, or by neither, which is how the tests reach the fallback
// from id to name.
PayrollTask task(const QString &id, const QString &type, const QString &orderId,
    std::optional<QString> assigneeId, DateTime completedAt,
    std::optional<QString> name = std::nullopt)
{
    return PayrollTask { assigneeId, name, completedAt, id, orderId, u"№"_s + orderId, type };
}

// Noon by default, which keeps a day well away from the midnight edges that decide its month.
DateTime march(int day, int hour = 12)
{
    return DateTime::local(2024, 3, day, hour);
}

// Key and name are the same text, so lines group by the name given. The rate is set to 1 because a
// line without a rate would make its row report a missing one.
Accrual line(const QString &id, double amount, const QString &name = u"Анна"_s)
{
    Accrual accrual;
    accrual.id = id;
    accrual.userKey = name;
    accrual.userName = name;
    accrual.month = u"2024-03"_s;
    accrual.amount = amount;
    accrual.rate = 1;
    return accrual;
}

// Keeps order and duplicates, so comparing its result also checks the sequence of lines and
// repeated ids.
QStringList ids(const QList<Accrual> &lines)
{
    QStringList out;
    for (const Accrual &accrual : lines)
        out.append(accrual.id);
    return out;
}

// Sets the manager's part and leaves the other rates at their defaults, so a test that pays visits
// or tasks has to set those itself.
PayrollRates ratesWith(
    std::optional<double> managerPercent, ManagerBase base = ManagerBase::revenue)
{
    PayrollRates rates;
    rates.managerPercent = managerPercent;
    rates.managerBase = base;
    return rates;
}

} // namespace

class TestPayroll : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Months are local: a zone east of UTC, where a UTC time late on the last day is the
        // first of the next month.
        qputenv("TZ", "Europe/Minsk");
        // Needed after qputenv(): it makes the C library take over the new TZ value.
        tzset();
    }

    void ratesRead()
    {
        // Holds values of the right type but out of range, such as -3, which are read as unset
        // rather than refused. The two spellings of 30 by 40 become one key, where the later
        // price, 22, replaces 20; "big" is no size and -1 no price, so both entries go. Of the
        // piece engravers, the empty string, the number and the repeat are dropped.
        const Json stored { { "managerPercent", -3 }, { "surveyorPerVisit", 150 },
            { "engraverPercent", nullptr }, { "managerBase", "MARGIN" },
            { "engraverPiece",
                Json {
                    { "portraitBySize",
                        Json { { "30х40", 20 }, { "30*40", 22 }, { "big", 5 }, { "40x60", -1 } } },
                    { "perLetter", 1.5 }, { "perElement", -2 } } },
            { "pieceEngravers", Json::array({ "u1", "", 7, "u1" }) } };
        const PayrollRates rates = PayrollRates::fromMap(stored);
        QVERIFY(!rates.managerPercent);
        QCOMPARE(rates.surveyorPerVisit, std::optional(150.0));
        QVERIFY(!rates.engraverPercent && !rates.installerPerJob);
        // The code is matched by exact case: "MARGIN" is unknown and falls back to revenue, while
        // "margin" is read further down.
        QVERIFY(rates.managerBase == ManagerBase::revenue);
        QCOMPARE(rates.pieceEngravers, QStringList { u"u1"_s });
        QCOMPARE(rates.engraverPiece.portraitBySize.entries(),
            (QList<std::pair<QString, double>> { { u"30×40"_s, 22.0 } }));
        QCOMPARE(rates.engraverPiece.perLetter, std::optional(1.5));
        QVERIFY(!rates.engraverPiece.perElement);

        // Json that is no object at all gives the default rates instead of an error.
        QCOMPARE(PayrollRates::fromMap(Json(5)), PayrollRates());
        QVERIFY(PayrollRates::fromMap(Json { { "managerBase", "margin" } }).managerBase
            == ManagerBase::margin);
        // A wrong type is treated more strictly than a bad number: the string "5" throws, also
        // when it sits deep inside the size table.
        QVERIFY_THROWS_EXCEPTION(
            TypeError, PayrollRates::fromMap(Json { { "managerPercent", "5" } }));
        QVERIFY_THROWS_EXCEPTION(TypeError,
            PayrollRates::fromMap(Json {
                { "engraverPiece", Json { { "portraitBySize", Json { { "30x40", "5" } } } } } }));
    }

    void ratesWrittenAndEngraversToggled()
    {
        PayrollRates rates = ratesWith(5, ManagerBase::margin);
        rates.engraverPiece.portraitBySize.set(u"30×40"_s, 25);
        rates.pieceEngravers = { u"a"_s, u"b"_s };
        // Pins the stored form exactly: the order of the keys, unset rates written as null rather
        // than left out, and whole numbers written with a decimal part.
        QCOMPARE(jsonDumpString(rates.toMap()),
            uR"({"managerPercent":5.0,"surveyorPerVisit":null,"engraverPercent":null,"installerPerJob":null,"managerBase":"margin","engraverPiece":{"portraitBySize":{"30×40":25.0},"perLetter":null,"perElement":null},"pieceEngravers":["a","b"]})"_s);
        QCOMPARE(PayrollRates::fromMap(rates.toMap()), rates);

        // Switching on someone already listed changes nothing, and a new one goes to the end.
        QCOMPARE(
            rates.withPieceEngraver(u"a"_s, true).pieceEngravers, (QStringList { u"a"_s, u"b"_s }));
        QCOMPARE(rates.withPieceEngraver(u"c"_s, true).pieceEngravers,
            (QStringList { u"a"_s, u"b"_s, u"c"_s }));
        const PayrollRates off = rates.withPieceEngraver(u"a"_s, false);
        QCOMPARE(off.pieceEngravers, QStringList { u"b"_s });
        QCOMPARE(off.managerPercent, rates.managerPercent);
        // withPieceEngraver() returns a changed copy; the original still has its two engravers
        // after all three calls.
        QCOMPARE(rates.pieceEngravers.size(), 2);
    }

    void accrualsWrittenAndReadBack()
    {
        // Gives the optional fields different states, so the text below shows how set and unset
        // ones are written and the round trip covers both.
        Accrual accrual = line(u"sale_p1"_s, 12.5);
        accrual.kind = AccrualKind::engraving;
        accrual.piece = u"по расценке"_s;
        accrual.pieceMissing = true;
        accrual.rate.reset();
        QCOMPARE(jsonDumpString(accrual.toMap()),
            uR"({"id":"sale_p1","kind":"engraving","userKey":"Анна","userName":"Анна","month":"2024-03","base":0.0,"rate":null,"amount":12.5,"orderNumber":null,"carriedFrom":null,"marginShare":null,"piece":"по расценке","pieceMissing":true})"_s);
        QCOMPARE(Accrual::fromMap(accrual.toMap()), std::optional(accrual));

        // Six entries, of which two survive. One has no id, one an unknown kind, one a string as
        // its amount, and one is a bare number. The first "v" stays even though its pieceMissing
        // is the string "true", which is read as false.
        const Json month { { "ym", "2024-03" },
            { "accruals",
                Json::array(
                    { Json { { "kind", "sale" } }, Json { { "id", "x" }, { "kind", "bonus" } },
                        Json { { "id", "v" }, { "kind", "visit" }, { "pieceMissing", "true" } },
                        Json { { "id", "m" }, { "kind", "sale" }, { "amount", "5" } },
                        Json { { "id", "v" }, { "kind", "sale" } }, 5 }) } };
        const std::optional<PayrollMonth> read = PayrollMonth::fromMap(month);
        QVERIFY(read);
        // A mistyped line is skipped; a repeated id stays, as it was approved (two payments
        // without an id give two lines "sale_").
        QCOMPARE(ids(read->accruals), (QStringList { u"v"_s, u"v"_s }));
        QCOMPARE(read->accruals[0].base, 0.0);
        QVERIFY(!read->accruals[0].pieceMissing);
        QCOMPARE(read->approvedByName, QString());
        // Without ym there is no month to return, so the result is empty; a list of accruals that
        // is no array throws instead.
        QVERIFY(!PayrollMonth::fromMap(Json { { "accruals", Json::array() } }));
        QVERIFY_THROWS_EXCEPTION(
            TypeError, PayrollMonth::fromMap(Json { { "ym", "2024-03" }, { "accruals", "x" } }));
        // Read on its own, a mistyped line throws. It is PayrollMonth::fromMap() that skips such a
        // line so that the rest of the month can be read.
        QVERIFY_THROWS_EXCEPTION(TypeError,
            Accrual::fromMap(Json { { "id", "a" }, { "kind", "sale" }, { "amount", "5" } }));
        QVERIFY_THROWS_EXCEPTION(TypeError,
            Accrual::fromMap(Json { { "id", "a" }, { "kind", "sale" }, { "orderNumber", 5 } }));

        // The amounts add up to 0.305, which is written as a total of 0.31, rounded to two
        // decimals.
        PayrollMonth approved { u"2024-03"_s,
            { line(u"a"_s, 0.1), line(u"b"_s, 0.2), line(u"c"_s, 0.005) }, u"Босс"_s };
        const Json written = approved.toMap();
        // The first key has to be ym, so the written object keeps the order in which its keys were
        // added.
        QCOMPARE(QString::fromStdString(written.begin().key()), u"ym"_s);
        QCOMPARE(written.at("total").get<double>(), 0.31);
        QCOMPARE(PayrollMonth::fromMap(written), std::optional(approved));
    }

    void rowsAndMoney()
    {
        Accrual unrated = line(u"x"_s, 1, u"Вера"_s);
        unrated.rate.reset();
        Accrual piece = line(u"y"_s, 1, u"Анна"_s);
        piece.rate.reset();
        piece.piece = u"по расценке: знаков 3"_s;
        // Six lines for four people, deliberately mixed. Rows come out sorted by name with the
        // empty name first, while the lines inside a row keep their input order: a, d, c.
        const QList<PayrollRow> rows = payrollRows(
            { unrated, line(u"a"_s, 0.1, u"Борис"_s), piece, line(u"d"_s, 0.2, u"Борис"_s),
                line(u"e"_s, 1, QString()), line(u"c"_s, 0.005, u"Борис"_s) });
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0].userName, QString());
        QCOMPARE(rows[1].userName, u"Анна"_s);
        QCOMPARE(rows[2].userName, u"Борис"_s);
        QCOMPARE(rows[3].userName, u"Вера"_s);
        QCOMPARE(ids(rows[2].accruals), (QStringList { u"a"_s, u"d"_s, u"c"_s }));
        QCOMPARE(rows[2].total(), 0.31);
        QVERIFY(!rows[2].rateMissing());
        // A line without a rate is not reported when it carries a piece text, because it was paid
        // by piece. The line without either one is reported.
        QVERIFY(!rows[1].rateMissing());
        QVERIFY(rows[3].rateMissing());
        piece.pieceMissing = true;
        // With pieceMissing set, the piece text no longer excuses the absent rate. The extra
        // parentheses keep the macro from splitting its argument at the commas inside the braces.
        QVERIFY((PayrollRow { u"Анна"_s, u"Анна"_s, { piece } }.rateMissing()));

        QCOMPARE(accrualKindLabel(AccrualKind::manual), u"Ручная премия / вычет"_s);
        // The code is matched by exact case, so "MeetDone" gives no kind.
        QVERIFY(accrualKindFromCode(u"meetDone"_s) == std::optional(AccrualKind::meetDone));
        QVERIFY(!accrualKindFromCode(u"MeetDone"_s));
        QCOMPARE(toString(ManagerBase::margin), u"ManagerBase.margin"_s);
    }

    void pieceRates_data()
    {
        QTest::addColumn<QStringList>("portraits");
        QTest::addColumn<qint64>("letters");
        QTest::addColumn<std::optional<double>>("perLetter");
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QString>("text");
        // 2 × 25 for the sized portraits plus 12 × 1.5 for the letters makes 68. The portrait
        // without a size adds nothing but sets the missing flag and is named at the end of the
        // text.
        QTest::newRow("portrait without size")
            << QStringList { u"30×40"_s, u"30×40"_s, QString() } << qint64(12) << std::optional(1.5)
            << 68.0 << true
            << u"по расценке: портрет 30×40 ×2, портрет без размера ×1, знаков 12; нет расценки: портрет без размера"_s;
        // The portraits still pay 2 × 25 = 50; the twelve letters have no price, so they count as
        // missing and add nothing.
        QTest::newRow("letters without price")
            << QStringList { u"30×40"_s, u"30×40"_s } << qint64(12) << std::optional<double>()
            << 50.0 << true << u"по расценке: портрет 30×40 ×2, знаков 12; нет расценки: знак"_s;
        // The letter price is unset here too, but with no letters to pay it isn't missed.
        QTest::newRow("all priced")
            << QStringList { u"40×60"_s } << qint64(0) << std::optional<double>() << 40.0 << false
            << u"по расценке: портрет 40×60 ×1"_s;
        // An estimate without anything to price pays 0 and counts as missing, although a letter
        // price is set.
        QTest::newRow("no signs") << QStringList() << qint64(0) << std::optional(1.5) << 0.0 << true
                                  << u"по расценке: в смете нет признаков"_s;
    }

    void pieceRates()
    {
        QFETCH(QStringList, portraits);
        QFETCH(qint64, letters);
        EngravingPieceRates rates;
        rates.portraitBySize.set(u"30×40"_s, 25);
        rates.portraitBySize.set(u"40×60"_s, 40);
        QFETCH(std::optional<double>, perLetter);
        rates.perLetter = perLetter;
        EngravingSigns signs;
        signs.engravingPortraits = portraits;
        signs.engravingLetters = letters;
        const PieceAccrual piece = pieceAccrual(signs, rates);
        QTEST(piece.amount, "amount");
        QTEST(piece.missing, "missing");
        QTEST(piece.text, "text");
        // No signs at all read the same as signs that are empty.
        QCOMPARE(pieceAccrual(std::nullopt, rates).text, u"по расценке: в смете нет признаков"_s);
    }

    void portraitRatesText()
    {
        // The sides may be joined by a Latin x, a Cyrillic х or ×; the price may follow =, a colon
        // or a dash, with a decimal comma. The last line sets 40×60 again, so 31 replaces 30.5.
        // Blank lines are ignored.
        const PortraitRatesText parsed = parsePortraitRates(
            u"30x40 = 25\n  40×60: 30,5 \n\n50-60 = 10\n0x40 = 10\n30x40 = -5\n40х60 — 31"_s);
        QCOMPARE(parsed.rates.entries(),
            (QList<std::pair<QString, double>> { { u"30×40"_s, 25.0 }, { u"40×60"_s, 31.0 } }));
        // Refused lines come back as they were typed, without outer spaces, in their order: an
        // unknown separator between the sides, a side of zero, a negative price. The refused -5
        // leaves the earlier 25 for 30×40 standing.
        QCOMPARE(
            parsed.rejected, (QStringList { u"50-60 = 10"_s, u"0x40 = 10"_s, u"30x40 = -5"_s }));

        PortraitPrices prices;
        prices.set(u"30×40"_s, 25);
        prices.set(u"40×60"_s, 30.5);
        // The written form uses × and a decimal point, and parsing it again must give equal
        // prices.
        QCOMPARE(formatPortraitRates(prices), u"30×40 = 25.0\n40×60 = 30.5"_s);
        QCOMPARE(parsePortraitRates(formatPortraitRates(prices)).rates, prices);
    }

    void paymentLines()
    {
        PayrollSources sources;
        sources.managers.insert(u"o1"_s, { u"m1"_s, u"Мария"_s });
        sources.managers.insert(u"o2"_s, { u"m1"_s, u"Мария"_s });
        // The lines follow the order of this list, not the dates: p1 of 5 March comes before p2 of
        // 2 March. A payment that is both paid and refunded in the month gives a sale line and
        // then a refund line.
        sources.payments = {
            payment(u"p1"_s, u"o1"_s, 1000, march(5)),
            payment(u"p2"_s, u"o2"_s, 300, march(2), march(20)), // paid and refunded in March
            payment(u"p3"_s, u"o1"_s, 0, march(6)),
            payment(u"p4"_s, u"o3"_s, 500, march(7)), // no manager
            payment(u"p5"_s, u"o3"_s, -5, march(8)),
            payment(u"p6"_s, u"o1"_s, 200, DateTime::local(2024, 2, 20),
                march(1, 10)), // refunded in March
        };

        // Without a percentage the lines are still made, with amount 0 and no rate, so the lack
        // can be seen in the sheet. p3 and p5, which are not above zero, and p4, which has no
        // manager, give none.
        const QList<Accrual> noPercent
            = computeAccruals(sources, ratesWith(std::nullopt), u"2024-03"_s);
        QCOMPARE(ids(noPercent),
            (QStringList { u"sale_p1"_s, u"sale_p2"_s, u"refund_p2"_s, u"refund_p6"_s }));
        for (const Accrual &accrual : noPercent) {
            QCOMPARE(accrual.amount, 0.0);
            QVERIFY(!accrual.rate);
        }

        // Only o1 gets a share. On the margin base both lines of p2 drop out, since a line there
        // needs the share of its order.
        sources.marginShares.insert(u"o1"_s, 0.33333);
        const PayrollRates margin = ratesWith(5, ManagerBase::margin);
        const QList<Accrual> lines = computeAccruals(sources, margin, u"2024-03"_s);
        QCOMPARE(ids(lines), (QStringList { u"sale_p1"_s, u"refund_p6"_s }));
        // 1000 × 0.33333 is 333.33, and 5 % of that is 16.67 after rounding. The refund works the
        // same way with a minus: 200 × 0.33333 gives -66.67 and then -3.33.
        QCOMPARE(lines[0].base, 333.33);
        QCOMPARE(lines[0].amount, 16.67);
        QCOMPARE(lines[0].marginShare, std::optional(0.33333));
        QCOMPARE(lines[0].userKey, u"m1"_s);
        QCOMPARE(lines[1].base, -66.67);
        QCOMPARE(lines[1].amount, -3.33);
        QCOMPARE(lines[1].month, u"2024-03"_s);

        // p2 lacks a share; p3 and p5 pay nothing; p4 and p5 have no manager.
        QCOMPARE(paymentsWithoutMargin(sources, margin, u"2024-03"_s), 1);
        // On the revenue base no share is needed, so nothing is counted as lacking one.
        QCOMPARE(paymentsWithoutMargin(sources, ratesWith(5), u"2024-03"_s), 0);
        // p5 is counted although its amount is negative; what matters here is the order without a
        // manager, not the sum.
        QCOMPARE(unassignedPayments(sources, u"2024-03"_s), 2);
        // February's computation has only p6's sale.
        QCOMPARE(ids(computeAccruals(sources, margin, u"2024-02"_s)), QStringList { u"sale_p6"_s });
    }

    void monthsAreLocal()
    {
        // 00:30 on 1 March in Minsk, sent in UTC: March's, not February's.
        PayrollSources sources;
        sources.managers.insert(u"o1"_s, { u"m1"_s, u"Мария"_s });
        sources.payments
            = { payment(u"p1"_s, u"o1"_s, 100, DateTime::parse(u"2024-02-29T21:30:00Z")) };
        // 21:30 UTC on 31 March is 00:30 on 1 April in Minsk, so this visit belongs to April.
        // Together with the payment it tests both ends of March.
        sources.visits
            = { PayrollVisit { DateTime::parse(u"2024-03-31T21:30:00Z"), u"v1"_s, u"Олег"_s } };
        QCOMPARE(ids(computeAccruals(sources, ratesWith(5), u"2024-03"_s)),
            QStringList { u"sale_p1"_s });
        QCOMPARE(ids(computeAccruals(sources, ratesWith(5), u"2024-04"_s)),
            QStringList { u"visit_v1"_s });
        QCOMPARE(payrollMonthOf(DateTime::parse(u"2024-02-29T21:30:00Z")), u"2024-03"_s);
    }

    // Payments and visits the server sent without an id still pay, and an approved month keeps
    // every line of them when it is read back.
    void linesOfRecordsWithoutAnId()
    {
        PayrollRates rates = ratesWith(10);
        rates.surveyorPerVisit = 40;
        PayrollSources sources;
        sources.managers.insert(u"o1"_s, { u"m1"_s, u"Мария"_s });
        // Both payments have an empty id, so their lines share the id "sale_" and can be told
        // apart by amount alone.
        sources.payments = { payment(QString(), u"o1"_s, 1000, march(5)),
            payment(QString(), u"o1"_s, 500, march(6)) };
        sources.visits = { PayrollVisit { march(4), QString(), u"Олег"_s } };
        const auto total = [](const QList<Accrual> &accruals) {
            double sum = 0;
            for (const Accrual &accrual : accruals)
                sum += accrual.amount;
            return sum;
        };
        const QList<Accrual> lines = computeAccruals(sources, rates, u"2024-03"_s);
        QCOMPARE(ids(lines), (QStringList { u"sale_"_s, u"sale_"_s, u"visit_"_s }));
        // 10 % of 1000 and of 500 plus one visit at 40: 100 + 50 + 40 = 190.
        QCOMPARE(total(lines), 190.0);

        const PayrollMonth approved { u"2024-03"_s, lines, u"Босс"_s };
        const std::optional<PayrollMonth> read = PayrollMonth::fromMap(approved.toMap());
        QVERIFY(read);
        // Dropping repeated ids while reading would lose one of the two sales, so the total is
        // compared again after the round trip.
        QCOMPARE(total(read->accruals), 190.0);
    }

    void visitAndTaskLines()
    {
        PayrollRates rates;
        rates.surveyorPerVisit = 40.5;
        rates.engraverPercent = 10;
        rates.installerPerJob = 100;
        rates.managerPercent = 5;
        rates.pieceEngravers = { u"piece"_s };
        PayrollSources sources;
        // The manager is known by key and name, the visit below by the same name alone. That
        // difference is what splits this person into two rows at the end.
        sources.managers.insert(u"o1"_s, { u"u7"_s, u"Олег"_s });
        sources.payments = { payment(u"p1"_s, u"o1"_s, 100, march(3)) };
        sources.visits = { PayrollVisit { march(4), u"v1"_s, u"Олег"_s },
            PayrollVisit { DateTime::local(2024, 4, 1), u"v2"_s, u"Олег"_s } };
        sources.engravingTotals.insert(u"o1"_s, 555);
        // An installation is shared by the different workers on one order, so o1 has three shares
        // and its repeated worker in t4 adds none. t9 names nobody, t10 is a type that isn't paid,
        // and t11 was completed in April, so these three give no line.
        sources.tasks = {
            task(u"t1"_s, u"INSTALLATION"_s, u"o1"_s, u"i1"_s, march(10)),
            task(u"t2"_s, u"INSTALLATION"_s, u"o1"_s, std::nullopt, march(10), u"Бригада"_s),
            task(u"t3"_s, u"INSTALLATION"_s, u"o1"_s, u"i3"_s, march(11)),
            task(u"t4"_s, u"INSTALLATION"_s, u"o1"_s, u"i1"_s, march(12)), // same order again
            task(u"t5"_s, u"INSTALLATION"_s, u"o2"_s, u"i1"_s, march(12)),
            task(u"t6"_s, u"ENGRAVING"_s, u"o1"_s, u"e1"_s, march(13)),
            task(u"t7"_s, u"ENGRAVING"_s, u"o9"_s, u"e1"_s, march(13)), // no engraving lines
            task(u"t8"_s, u"ENGRAVING"_s, u"o9"_s, u"piece"_s, march(14), u"Пётр"_s),
            task(u"t9"_s, u"ENGRAVING"_s, u"o1"_s, std::nullopt, march(14)),
            task(u"t10"_s, u"DELIVERY"_s, u"o1"_s, u"d1"_s, march(14)),
            task(u"t11"_s, u"ENGRAVING"_s, u"o1"_s, u"e1"_s, DateTime::local(2024, 4, 1)),
        };
        const QList<Accrual> lines = computeAccruals(sources, rates, u"2024-03"_s);
        // Lines come grouped as sales, visits, installations and engravings. An installation's id
        // is made of order and worker, with the name standing in when there is no worker id; an
        // engraving's id uses the task.
        QCOMPARE(ids(lines),
            (QStringList { u"sale_p1"_s, u"visit_v1"_s, u"installation_o1_i1"_s,
                u"installation_o1_Бригада"_s, u"installation_o1_i3"_s, u"installation_o2_i1"_s,
                u"engraving_t6"_s, u"engraving_t7"_s, u"engraving_t8"_s }));
        const Accrual &visit = lines[1];
        QCOMPARE(visit.userKey, u"name:Олег"_s);
        QCOMPARE(visit.amount, 40.5);
        QCOMPARE(visit.base, 1.0);
        // The base of an installation is the worker's part of the job: a third of 100 is 33.33.
        // The lone worker on o2 gets the full 100.
        QCOMPARE(lines[2].base, 1.0 / 3);
        QCOMPARE(lines[2].amount, 33.33);
        QCOMPARE(lines[3].userName, u"Бригада"_s);
        QCOMPARE(lines[5].amount, 100.0);
        // 10 % of the 555 engraved on o1 is 55.5. The next line's order has no engraving total, so
        // it stays in the list with base 0 and keeps its rate.
        QCOMPARE(lines[6].base, 555.0);
        QCOMPARE(lines[6].amount, 55.5);
        QCOMPARE(lines[7].base, 0.0);
        QCOMPARE(lines[7].rate, std::optional(10.0));
        // This worker is listed in pieceEngravers, so the percentage isn't used and the rate is
        // empty. With no signs for the order the piece pay is 0 and flagged as missing.
        const Accrual &piece = lines[8];
        QCOMPARE(piece.userName, u"Пётр"_s);
        QCOMPARE(piece.amount, 0.0);
        QCOMPARE(piece.piece, std::optional(u"по расценке: в смете нет признаков"_s));
        QVERIFY(piece.pieceMissing && !piece.rate);

        // The manager who also surveys gets two rows.
        const QList<PayrollRow> rows = payrollRows(lines);
        QStringList keys;
        for (const PayrollRow &row : rows)
            keys.append(row.userKey);
        QVERIFY(keys.contains(u"u7"_s) && keys.contains(u"name:Олег"_s));
    }

    void serverSheet()
    {
        // Covers usable rows next to those that must go: one marked void, one of an unknown
        // component, a user whose rows are no array, and a bare number in place of a user.
        const Json answer { { "users",
            Json::array(
                { Json { { "userId", "u1" }, { "name", "Анна" },
                      { "rows",
                          Json::array({ Json { { "component", "meet_set" }, { "amountKop", 150000 },
                                            { "marginKop", 3000000 }, { "pct", 500 } },
                              Json { { "component", "sale" }, { "status", "void" } },
                              Json { { "component", "bonus" } },
                              Json { { "id", "r9" }, { "component", "manual" },
                                  { "amountKop", -2000 } } }) } },
                    Json { { "name", "РОП" },
                        { "rows", Json::array({ Json { { "component", "rop" } } }) } },
                    Json { { "userId", "u2" }, { "rows", "none" } }, 5 }) } };
        const std::optional<QList<Accrual>> lines = readPayrollSheet(answer, u"2024-03"_s);
        QVERIFY(lines);
        // A row without an id is named after its user and the count of lines already read, so
        // skipped rows use up no number. The last user has no id either, hence "null", with 2 for
        // the two lines before it.
        QCOMPARE(ids(*lines), (QStringList { u"u1-0"_s, u"r9"_s, u"null-2"_s }));
        const Accrual &meet = lines->at(0);
        QVERIFY(meet.kind == AccrualKind::meetSet);
        // Money arrives in hundredths and is divided by 100: 150000 becomes 1500 and 3000000
        // becomes 30000. The percentage is scaled the same way, from 500 to 5.
        QCOMPARE(meet.amount, 1500.0);
        QCOMPARE(meet.base, 30000.0);
        QCOMPARE(meet.rate, std::optional(5.0));
        QCOMPARE(lines->at(1).amount, -20.0);
        QVERIFY(!lines->at(1).rate);
        // Without a userId the key is taken from the component, so the line still has someone to
        // be grouped under.
        QCOMPARE(lines->at(2).userKey, u"rop"_s);
        QCOMPARE(lines->at(2).userName, u"РОП"_s);

        // An empty list of users is a valid sheet without lines. A users value that is null or
        // absent gives no sheet at all, so a caller can tell the two apart.
        QCOMPARE(readPayrollSheet(Json { { "users", Json::array() } }, u"2024-03"_s),
            std::optional(QList<Accrual>()));
        QVERIFY(!readPayrollSheet(Json { { "users", nullptr } }, u"2024-03"_s));
        QVERIFY(!readPayrollSheet(Json::object(), u"2024-03"_s));
        // A mistyped user or row is skipped; the rest of the sheet stays.
        const std::optional<QList<Accrual>> mistyped = readPayrollSheet(
            Json { { "users",
                Json::array({ Json { { "userId", 5 },
                                  { "rows", Json::array({ Json { { "component", "kp" } } }) } },
                    Json { { "rows",
                        Json::array({ Json { { "component", "kp" }, { "amountKop", "1" } },
                            Json { { "component", "kp" }, { "amountKop", 100 } } }) } } }) } },
            u"2024-03"_s);
        QVERIFY(mistyped);
        // The user with a numeric id and the row with a string amount are both skipped, and the
        // one row left is numbered from 0.
        QCOMPARE(ids(*mistyped), QStringList { u"null-0"_s });
    }

    void carriedLines()
    {
        // March approved with A and B; C reached the server after the approval.
        const QList<Accrual> march
            = { line(u"sale_A"_s, 10), line(u"sale_B"_s, 20), line(u"sale_C"_s, 30) };
        // A was approved with 11 but now computes to 10. Lines are matched by id, so the changed
        // amount isn't carried over.
        const PayrollMonth approved { u"2024-03"_s,
            { line(u"sale_A"_s, 11), line(u"sale_B"_s, 20) }, u"Босс"_s };
        const QList<Accrual> april = { line(u"sale_D"_s, 5) };
        const QList<Accrual> open = openMonthAccruals(april, march, approved);
        // The open month's own lines come first, then the carried ones. A carried line keeps its
        // month and amount and records in carriedFrom where it came from.
        QCOMPARE(ids(open), (QStringList { u"sale_D"_s, u"sale_C"_s }));
        QCOMPARE(open[1].carriedFrom, std::optional(u"2024-03"_s));
        QCOMPARE(open[1].month, u"2024-03"_s);
        QCOMPARE(open[1].amount, 30.0);
        // While March isn't approved its lines are still its own, so nothing is carried and April
        // is returned unchanged.
        QCOMPARE(openMonthAccruals(april, march, std::nullopt), april);

        QCOMPARE(previousMonth(u"2025-01"_s), u"2024-12"_s);
        QCOMPARE(previousMonth(u"2024-03"_s), u"2024-02"_s);
        QCOMPARE(nextMonth(u"2024-12"_s), u"2025-01"_s);
    }

    void marginShares_data()
    {
        QTest::addColumn<QList<MarginLine>>("lines");
        QTest::addColumn<std::optional<double>>("share");
        // A MarginLine holds a count, the price of the whole line and the cost of one piece. Here
        // lines with a known cost make up 600 of 1000, too little to judge the order, so there is
        // no share.
        QTest::newRow("costs cover too little") << QList<MarginLine> { { 2, 600, 200.0 },
            { 1, 400, std::nullopt } } << std::optional<double>();
        // Costs are known for 950 of 1000, which is enough. The share is taken from those lines
        // alone: (950 - 2 × 300) / 950.
        QTest::newRow("costed lines measure it") << QList<MarginLine> { { 2, 950, 300.0 },
            { 1, 50, std::nullopt } } << std::optional<double>(350.0 / 950);
        // The cost of 2 × 80 = 160 exceeds the price of 100; the share stops at 0 instead of going
        // negative.
        QTest::newRow("cost above price")
            << QList<MarginLine> { { 2, 100, 80.0 } } << std::optional<double>(0.0);
        // A total of zero leaves nothing to divide by, so the result is empty rather than 0.
        QTest::newRow("total zero")
            << QList<MarginLine> { { 1, 0, 0.0 } } << std::optional<double>();
        QTest::newRow("no lines") << QList<MarginLine>() << std::optional<double>();
    }

    void marginShares()
    {
        QFETCH(QList<MarginLine>, lines);
        QTEST(orderMarginShare(lines), "share");
    }

    void marginTexts()
    {
        QCOMPARE(percentOf(350.0 / 950), u"37 %"_s);
        // Whole percents, with a half rounded up: 0.5 % is shown as 1 %.
        QCOMPARE(percentOf(0.005), u"1 %"_s);
        // The new share is passed before the old one. A difference in the tenth decimal is no
        // recompute, and neither is an absent new share.
        QVERIFY(!marginRecompute(u"u1"_s, u"Анна"_s, 0.3, 0.3000000001));
        QVERIFY(!marginRecompute(u"u1"_s, u"Анна"_s, std::nullopt, 0.3));
        // The result stores the shares the other way round from the call, old before new: 0.3,
        // then 0.4.
        QCOMPARE(marginRecompute(u"u1"_s, u"Анна"_s, 0.4, 0.3),
            std::optional(MarginRecompute { u"u1"_s, u"Анна"_s, 0.3, 0.4 }));
        QCOMPARE(marginRecomputeFromMap(Json { { "recomputedFrom", 0.3 }, { "share", 0.4 } }),
            std::optional(MarginRecompute { {}, {}, 0.3, 0.4 }));
        QVERIFY(!marginRecomputeFromMap(Json { { "recomputedFrom", "0.3" }, { "share", 0.4 } }));

        // Without a freeze time the label says that the row awaits synchronisation. The recompute
        // has an empty name, and the label then speaks of the manager in general.
        FrozenMarginRow row { std::nullopt, MarginRecompute { u"u1"_s, QString(), 0.3, 0.368 },
            u"o1"_s, u"ORD-7"_s, 0.368 };
        QCOMPARE(frozenMarginLabel(row),
            u"ORD-7 · 37 % · заморожено, ждёт синхронизации · пересчитал руководитель: 30 % → 37 %"_s);
        // The server's UTC stamp is a local date: 23:30 UTC is the next day in Minsk.
        row.frozenAt = DateTime::parse(u"2024-03-04T23:30:00Z");
        row.last.reset();
        QCOMPARE(frozenMarginLabel(row), u"ORD-7 · 37 % · заморожено 05.03.2024"_s);
    }

    void frozenRows()
    {
        PayrollSources sources;
        sources.managers.insert(u"o1"_s, { u"m"_s, u"М"_s });
        sources.managers.insert(u"o2"_s, { u"m"_s, u"М"_s });
        sources.managers.insert(u"o4"_s, { u"m"_s, u"М"_s });
        // Paid in February but refunded in March, so o2 still belongs to March. Its order number
        // is removed to test the fallback to the order id.
        PayrollPayment unnumbered
            = payment(u"p3"_s, u"o2"_s, 10, DateTime::local(2024, 2, 1), march(2));
        unnumbered.orderNumber.reset();
        // o1 has two payments but must give one row. o3 has a frozen share but no manager, and o4
        // a manager but no frozen share, so neither appears.
        sources.payments = { payment(u"p1"_s, u"o1"_s, 10, march(1)), unnumbered,
            payment(u"p2"_s, u"o3"_s, 10, march(1)), payment(u"p4"_s, u"o4"_s, 10, march(1)),
            payment(u"p5"_s, u"o1"_s, 10, DateTime::local(2024, 2, 1)) };
        QHash<QString, FrozenMargin> frozen;
        frozen.insert(u"o1"_s, { std::nullopt, std::nullopt, 0.2 });
        frozen.insert(u"o2"_s, { std::nullopt, std::nullopt, 0.3 });
        frozen.insert(u"o3"_s, { std::nullopt, std::nullopt, 0.4 });
        const QList<FrozenMarginRow> rows = frozenMarginRows(sources, frozen, u"2024-03"_s);
        QCOMPARE(rows.size(), 2);
        // The rows don't follow the payments, which would put o1 first.
        QCOMPARE(rows[0].orderNumber, u"o2"_s);
        QCOMPARE(rows[0].share, 0.3);
        QCOMPARE(rows[1].orderNumber, u"№o1"_s);
    }
};

// No test here makes a widget. The .moc include below is needed because the Q_OBJECT class lives
// in this .cpp file.
LAPIDOR_TEST_GUILESS_MAIN(TestPayroll)
} // namespace tst_payroll
#include "tst_payroll.moc"
