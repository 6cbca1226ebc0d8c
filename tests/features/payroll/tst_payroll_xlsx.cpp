// The payroll sheet and the timesheet as workbooks, read back by openpyxl and LibreOffice; the
// organisation's name on the loopback backend; the share action over the share service.
#include "core/platform/platform_error.h"
#include "core/platform/share_service_provider.h"
#include "core/state/container.h"
#include "core/utils/errors.h"
#include "core/utils/xlsx.h"
#include "features/payroll/data/xlsx_export.h"
#include "features/payroll/domain/payroll_sheets.h"
#include "features/settings/data/org_requisites_providers.h"
#include "support/environment_scope.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/signed_in_overrides.h"
#include "support/xlsx_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_payroll_xlsx {

namespace {

// Stubbed as the reply's address and then used to count requests in organisationName, so both look
// at the same route.
const QString requisitesPath = u"/api/settings/orgRequisites"_s;
// A fixed moment passed to both workbook builders, so the bytes they produce do not hang on the
// clock of the machine running the tests.
const DateTime sheetTime = DateTime::local(2024, 4, 2, 10, 30, 0);

// Makes one accrual of March 2024. The name follows from the key: u1 is Иванов and any other key
// is Петров. The id joins the kind's code and the amount, so two lines of one kind with equal
// amounts would share an id. An empty rate means the line carries none; the amount is taken as
// given and never computed from base and rate.
Accrual line(
    AccrualKind kind, const QString &user, double base, std::optional<double> rate, double amount)
{
    Accrual a;
    a.id = accrualKindCode(kind) + u'_' + QString::number(amount);
    a.kind = kind;
    a.userKey = user;
    a.userName = user == u"u1"_s ? u"Иванов И."_s : u"Петров П."_s;
    a.month = u"2024-03"_s;
    a.base = base;
    a.rate = rate;
    a.amount = amount;
    return a;
}

// Петров: a sale at a margin share, a carried refund and a manual line outside the columns;
// Иванов: a visit, a piece-rate engraving and an installation.
QList<Accrual> marchAccruals()
{
    // Base 500 at 10 percent gives 50. The share 0.375 is 37.5 percent and has to appear in the
    // notes as 38 %; it is exact in binary, so the rounding is tested on a true half.
    Accrual sale = line(AccrualKind::sale, u"u2"_s, 500, 10, 50);
    sale.orderNumber = u"З-101"_s;
    sale.marginShare = 0.375;
    // Negative base and amount: the refund lowers the employee's order payments, 50 - 20 = 30,
    // instead of having a column of its own. carriedFrom names the month it came from and ends up
    // in the note.
    Accrual refund = line(AccrualKind::refund, u"u2"_s, -200, 10, -20);
    refund.orderNumber = u"З-99"_s;
    refund.carriedFrom = u"2024-02"_s;
    // Has an amount but no rate, which is normal for piece work: the rate cell then reads
    // "расценка" and the sheet gets no warning about missing rates. The share 0.125 is 12.5
    // percent and must print as 13 %, which rounding halves to the even number would turn into 12.
    Accrual engraving = line(AccrualKind::engraving, u"u1"_s, 300, std::nullopt, 45.25);
    engraving.orderNumber = u"З-101"_s;
    engraving.piece = u"портрет 1"_s;
    engraving.marginShare = 0.125;
    // Петров's lines come first and manual stands between sale and refund. The expected sheets put
    // Иванов first, yet keep this order within each person, so the list tests both the sorting by
    // name and its stability.
    return { sale, line(AccrualKind::manual, u"u2"_s, 1, 100, 100), refund,
        line(AccrualKind::visit, u"u1"_s, 1, 20.5, 20.5), engraving,
        line(AccrualKind::installation, u"u1"_s, 1, 40, 40) };
}

// An index past the end or a missing "sheets" key gives an empty object, so a lost sheet shows up
// as a failed comparison and not as a crash.
QJsonObject sheetOf(const QJsonObject &book, int index)
{
    return book.value("sheets"_L1).toArray().at(index).toObject();
}

// The share service as the platform sees it: the file is read while it is being shared.
class ReadingShareService : public ShareService
{
public:
    // Records the path and bytes before it looks at failure, so a refused share is counted in
    // shared as well. A file that cannot be opened leaves no entry, and the tests notice that by
    // the size of the list.
    QCoro::Task<bool> shareFile(QString filePath) override
    {
        QFile file(filePath);
        if (file.open(QIODevice::ReadOnly))
            shared.append({ filePath, file.readAll() });
        if (failure)
            throw PlatformError(*failure);
        co_return true;
    }

    // Path and contents as they were during the call; the contents have to be copied here because
    // the file is gone by the time a test can look.
    QList<std::pair<QString, QByteArray>> shared;
    // When set, shareFile throws a PlatformError with this message; when empty, sharing succeeds.
    std::optional<QString> failure;
};

} // namespace

// The builders are tested from the outside: each workbook is written to bytes, read by another
// program and compared as cell texts. Organisation name and sharing are tested through a
// ProviderContainer with replaced providers.
class TestPayrollXlsx : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test takes a slot ending in _data as the source of rows for the slot of the same name
    // without it, and runs that slot once per row. Renaming one of a pair without the other cuts
    // the link.
    void monthArithmetic_data();
    void monthArithmetic();
    void hours_data();
    void hours();
    void payrollWorkbook();
    void payrollHeadAndTail_data();
    void payrollHeadAndTail();
    void timesheetWorkbook();
    void emptyTimesheet();
    void libreOfficeReadsBothSheets();
    void outsideTextsReadBackClean();
    void organisationName_data();
    void organisationName();
    void shareHandsOnANamedFile();
    void shareFailuresReachTheCaller();
};

// January and December cover both ends of the month names; 2024 and 2023 give February with and
// without the leap day.
void TestPayrollXlsx::monthArithmetic_data()
{
    // Columns have to be declared before the first row, and QFETCH finds them by name and exact
    // type, so a change here needs the same change in monthArithmetic.
    QTest::addColumn<QString>("ym");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("days");
    QTest::newRow("January") << u"2025-01"_s << u"январь 2025"_s << 31;
    QTest::newRow("leap February") << u"2024-02"_s << u"февраль 2024"_s << 29;
    QTest::newRow("February") << u"2023-02"_s << u"февраль 2023"_s << 28;
    QTest::newRow("March") << u"2024-03"_s << u"март 2024"_s << 31;
    QTest::newRow("April") << u"2024-04"_s << u"апрель 2024"_s << 30;
    QTest::newRow("December") << u"2024-12"_s << u"декабрь 2024"_s << 31;
}

void TestPayrollXlsx::monthArithmetic()
{
    QFETCH(QString, ym);
    QFETCH(QString, title);
    QFETCH(int, days);
    QCOMPARE(monthTitle(ym), title);
    QCOMPARE(sheetDaysIn(ym), days);
}

// Hours are minutes / 60 rounded to one decimal, with halves going up. A tenth of an hour is 6
// minutes, so 3 minutes = 0.05 becomes 0.1 while 2 minutes = 0.033 becomes 0. In the same way 45
// gives 0.75 and so 0.8, and 485 gives 8.083 and so 8.1.
void TestPayrollXlsx::hours_data()
{
    QTest::addColumn<qint64>("minutes");
    QTest::addColumn<double>("hours");
    QTest::newRow("none") << qint64(0) << 0.0;
    QTest::newRow("half a tenth rounds up") << qint64(3) << 0.1;
    QTest::newRow("below half a tenth") << qint64(2) << 0.0;
    QTest::newRow("45") << qint64(45) << 0.8;
    QTest::newRow("480") << qint64(480) << 8.0;
    QTest::newRow("485") << qint64(485) << 8.1;
}

void TestPayrollXlsx::hours()
{
    QFETCH(qint64, minutes);
    QFETCH(double, hours);
    QCOMPARE(sheetHours(minutes), hours);
}

// Compares complete cell lists, so an extra cell fails the test just as a missing one does. Each
// entry is the cell's address, value, type and, where set, "bold". Rows 2, 6 and 11 are spacers
// without cells and so do not appear, while a cell holding empty text does, with two spaces after
// its address.
void TestPayrollXlsx::payrollWorkbook()
{
    const QJsonObject book = readXlsxWithPython(buildPayrollXlsx(
        marchAccruals(), u"Сидорова А."_s, u"ООО Камень"_s, u"2024-03"_s, sheetTime));
    // Both checks come before any cell is compared, so that a reader that failed is reported with
    // openpyxl's own message and not as a long list of differences.
    QVERIFY(!book.isEmpty());
    QVERIFY2(
        !book.contains("openpyxlError"_L1), qPrintable(book.value("openpyxlError"_L1).toString()));
    // One row per employee. Иванов: 20.5 + 45.25 + 40 = 105.75. Петров: 50 - 20 = 30 in order
    // payments, and 130 overall with the manual 100. The last column therefore adds up to 235.75,
    // which is 100 more than the four group totals together.
    const QJsonObject payroll = sheetOf(book, 0);
    QCOMPARE(payroll.value("title"_L1).toString(), u"Ведомость"_s);
    // Rows by name; the manual line counts in the total only; group sums and totals are reals.
    QCOMPARE(xlsxCells(payroll),
        (QStringList { u"A1 Организация: ООО Камень str bold"_s,
            u"A3 Ведомость начислений str bold"_s, u"A4 за период: март 2024 str"_s,
            u"A5 Утвердил: Сидорова А. str"_s, u"A7 № str bold"_s, u"B7 ФИО str bold"_s,
            u"C7 Оплаты заказов (за вычетом возвратов) str bold"_s, u"D7 Выезды str bold"_s,
            u"E7 Гравировка str bold"_s, u"F7 Установка str bold"_s,
            u"G7 Всего начислено, BYN str bold"_s, u"A8 1 int"_s, u"B8 Иванов И. str"_s,
            u"C8 0 float"_s, u"D8 20.5 float"_s, u"E8 45.25 float"_s, u"F8 40 float"_s,
            u"G8 105.75 float"_s, u"A9 2 int"_s, u"B9 Петров П. str"_s, u"C9 30 float"_s,
            u"D9 0 float"_s, u"E9 0 float"_s, u"F9 0 float"_s, u"G9 130 float"_s,
            u"A10  str bold"_s, u"B10 ИТОГО str bold"_s, u"C10 30 float bold"_s,
            u"D10 20.5 float bold"_s, u"E10 45.25 float bold"_s, u"F10 40 float bold"_s,
            u"G10 235.75 float bold"_s, u"A12 Руководитель _________________________ str"_s }));
    // Compared as objects, so the order of the columns is irrelevant, but a column without a
    // width, or one too many, fails.
    QCOMPARE(payroll.value("widths"_L1).toObject(),
        (QJsonObject { { "A"_L1, 5.0 }, { "B"_L1, 30.0 }, { "C"_L1, 18.0 }, { "D"_L1, 12.0 },
            { "E"_L1, 14.0 }, { "F"_L1, 14.0 }, { "G"_L1, 18.0 } }));

    // The second sheet gives one row per accrual, so each amount on the first can be followed back
    // to its lines.
    const QJsonObject reasons = sheetOf(book, 1);
    QCOMPARE(reasons.value("title"_L1).toString(), u"Поводы"_s);
    // The note is put together from the parts a line has, joined by "; ": the piece, then the
    // margin share, or the month a refund was carried from. The labels of the kinds come from
    // accrualKindLabel, so rewording one does not break this test.
    QCOMPARE(xlsxCells(reasons),
        (QStringList { u"A1 Сотрудник str bold"_s, u"B1 Повод str bold"_s, u"C1 Заказ str bold"_s,
            u"D1 База str bold"_s, u"E1 Ставка str bold"_s, u"F1 Сумма, BYN str bold"_s,
            u"G1 Примечание str bold"_s, u"A2 Иванов И. str"_s,
            u"B2 "_s + accrualKindLabel(AccrualKind::visit) + u" str"_s, u"C2  str"_s,
            u"D2 1 float"_s, u"E2 20.5 float"_s, u"F2 20.5 float"_s, u"G2  str"_s,
            u"A3 Иванов И. str"_s, u"B3 "_s + accrualKindLabel(AccrualKind::engraving) + u" str"_s,
            u"C3 З-101 str"_s, u"D3 300 float"_s, u"E3 расценка str"_s, u"F3 45.25 float"_s,
            u"G3 портрет 1; от маржи 13 % str"_s, u"A4 Иванов И. str"_s,
            u"B4 "_s + accrualKindLabel(AccrualKind::installation) + u" str"_s, u"C4  str"_s,
            u"D4 1 float"_s, u"E4 40 float"_s, u"F4 40 float"_s, u"G4  str"_s,
            u"A5 Петров П. str"_s, u"B5 "_s + accrualKindLabel(AccrualKind::sale) + u" str"_s,
            u"C5 З-101 str"_s, u"D5 500 float"_s, u"E5 10 float"_s, u"F5 50 float"_s,
            u"G5 от маржи 38 % str"_s, u"A6 Петров П. str"_s,
            u"B6 "_s + accrualKindLabel(AccrualKind::manual) + u" str"_s, u"C6  str"_s,
            u"D6 1 float"_s, u"E6 100 float"_s, u"F6 100 float"_s, u"G6  str"_s,
            u"A7 Петров П. str"_s, u"B7 "_s + accrualKindLabel(AccrualKind::refund) + u" str"_s,
            u"C7 З-99 str"_s, u"D7 -200 float"_s, u"E7 10 float"_s, u"F7 -20 float"_s,
            u"G7 перенесено из 2024-02 str"_s }));
    QCOMPARE(reasons.value("widths"_L1).toObject(),
        (QJsonObject { { "A"_L1, 26.0 }, { "B"_L1, 18.0 }, { "C"_L1, 16.0 }, { "D"_L1, 12.0 },
            { "E"_L1, 10.0 }, { "F"_L1, 12.0 }, { "G"_L1, 24.0 } }));
}

void TestPayrollXlsx::payrollHeadAndTail_data()
{
    QTest::addColumn<QList<Accrual>>("accruals");
    QTest::addColumn<std::optional<QString>>("approver");
    QTest::addColumn<QStringList>("tail"); // cells from row 5 on, the header left out

    // A sale with neither rate nor amount: it must count as zero and bring up the note under the
    // totals.
    Accrual noRate = line(AccrualKind::sale, u"u1"_s, 100, std::nullopt, 0);
    // For an engraving an empty rate alone is no cause for the note, as the piece in marchAccruals
    // shows; here pieceMissing is what calls for it.
    Accrual missingPiece = line(AccrualKind::engraving, u"u1"_s, 100, std::nullopt, 0);
    missingPiece.piece = u"портрет 1"_s;
    missingPiece.pieceMissing = true;
    // With no employees the totals follow the header directly, in row 8.
    const QStringList zeros { u"A8  str bold"_s, u"B8 ИТОГО str bold"_s, u"C8 0 float bold"_s,
        u"D8 0 float bold"_s, u"E8 0 float bold"_s, u"F8 0 float bold"_s, u"G8 0 float bold"_s };
    const QStringList oneZeroRow { u"A8 1 int"_s, u"B8 Иванов И. str"_s, u"C8 0 float"_s,
        u"D8 0 float"_s, u"E8 0 float"_s, u"F8 0 float"_s, u"G8 0 float"_s };
    // One employee pushes the totals down to row 9. Replacing "8 " with its space touches just the
    // address, since none of these cells has an 8 before a space elsewhere.
    QStringList totals9;
    for (const QString &cell : zeros)
        totals9 << QString(cell).replace(u"8 "_s, u"9 "_s);

    // The signature stands two rows below the totals, 8 and 10 here. The note about missing rates
    // takes that place and moves the signature two further: totals 9, note 11, signature 13. The
    // empty approver is spelled out as an optional because the row's value must have exactly the
    // column's type.
    QTest::newRow("no employees, not approved")
        << QList<Accrual>() << std::optional<QString>()
        << (QStringList { u"A5 Не утверждена — суммы могут измениться str"_s } + zeros
               + QStringList { u"A10 Руководитель _________________________ str"_s });
    QTest::newRow("a line without a rate")
        << QList<Accrual> { noRate } << std::optional<QString>(u"Сидорова А."_s)
        << (QStringList { u"A5 Утвердил: Сидорова А. str"_s } + oneZeroRow + totals9
               + QStringList { u"A11 Есть строки без ставки — посчитаны нулём str"_s,
                   u"A13 Руководитель _________________________ str"_s });
    QTest::newRow("a piece without its price")
        << QList<Accrual> { missingPiece } << std::optional<QString>()
        << (QStringList { u"A5 Не утверждена — суммы могут измениться str"_s } + oneZeroRow
               + totals9
               + QStringList { u"A11 Есть строки без ставки — посчитаны нулём str"_s,
                   u"A13 Руководитель _________________________ str"_s });
}

void TestPayrollXlsx::payrollHeadAndTail()
{
    QFETCH(QList<Accrual>, accruals);
    QFETCH(std::optional<QString>, approver);
    QFETCH(QStringList, tail);
    const QJsonObject book = readXlsxWithPython(
        buildPayrollXlsx(accruals, approver, u"ООО Камень"_s, u"2024-03"_s, sheetTime));
    QVERIFY(!book.isEmpty());
    QStringList cells = xlsxCells(sheetOf(book, 0));
    // Drops A1, A3 and A4, which are the same for each row of data; row 2 has no cells. What
    // remains starts at A5, the approval line.
    cells.erase(cells.begin(), cells.begin() + 3);
    // Columns have one letter here, so the two characters after it are "7 " just for row 7.
    cells.removeIf([](const QString &cell) { return cell.mid(1, 2) == u"7 "_s; }); // the header
    QCOMPARE(cells, tail);
}

// Day d stands in column d + 2, counting A as 1: the 3rd in E, the 5th in G, the 10th in L and the
// 30th in AF. The checks below rely on this.
void TestPayrollXlsx::timesheetWorkbook()
{
    TimesheetRow ivanov;
    ivanov.userId = u"u1"_s;
    ivanov.userName = u"Иванов И."_s;
    // A full day, a day entered with zero minutes and a day that needs rounding. The zero entry
    // must look the same as no entry at all.
    ivanov.minutesByDate
        = { { u"2024-04-03"_s, 480 }, { u"2024-04-05"_s, 0 }, { u"2024-04-10"_s, 485 } };
    TimesheetRow petrov;
    petrov.userId = u"u2"_s;
    petrov.userName = u"Петров П."_s;
    petrov.minutesByDate = { { u"2024-04-30"_s, 45 } };
    // In the given order, not by name.
    const QJsonObject book = readXlsxWithPython(
        buildTimesheetXlsx(u"ООО Камень"_s, { petrov, ivanov }, u"2024-04"_s, sheetTime));
    QVERIFY(!book.isEmpty());
    const QJsonObject sheet = sheetOf(book, 0);
    QCOMPARE(sheet.value("title"_L1).toString(), u"Табель"_s);
    const QMap<QString, QString> cells = xlsxCellMap(sheet);

    QCOMPARE(cells.value(u"A1"_s), u"Организация: ООО Камень str bold"_s);
    QCOMPARE(cells.value(u"A2"_s), u"Табель учёта использования рабочего времени str bold"_s);
    QCOMPARE(cells.value(u"A3"_s), u"за апрель 2024 str"_s);
    // 2 + 30 + 2 columns; the days are texts.
    QCOMPARE(cells.value(u"C5"_s), u"1 str bold"_s);
    // April has 30 days, so the last day is column 32, AF, and the two sums follow it. A longer or
    // shorter month moves them.
    QCOMPARE(cells.value(u"AF5"_s), u"30 str bold"_s);
    QCOMPARE(cells.value(u"AG5"_s), u"Дни str bold"_s);
    QCOMPARE(cells.value(u"AH5"_s), u"Часы str bold"_s);
    QVERIFY(!cells.contains(u"AI5"_s));

    QCOMPARE(cells.value(u"A6"_s), u"1 int"_s);
    QCOMPARE(cells.value(u"B6"_s), u"Петров П. str"_s);
    QCOMPARE(cells.value(u"AF6"_s), u"0.8 float"_s);
    QCOMPARE(cells.value(u"AG6"_s), u"1 int"_s);
    QCOMPARE(cells.value(u"AH6"_s), u"0.8 float"_s);
    QCOMPARE(cells.value(u"B7"_s), u"Иванов И. str"_s);
    QCOMPARE(cells.value(u"D7"_s), u"В str"_s); // the 2nd: no entry
    QCOMPARE(cells.value(u"E7"_s), u"8 float"_s); // the 3rd: 480 minutes
    QCOMPARE(cells.value(u"G7"_s), u"В str"_s); // the 5th: 0 minutes
    QCOMPARE(cells.value(u"L7"_s), u"8.1 float"_s);
    // Three entries but two days: the one with zero minutes is not a day worked.
    QCOMPARE(cells.value(u"AG7"_s), u"2 int"_s);
    QCOMPARE(cells.value(u"AH7"_s), u"16.1 float"_s);
    // Counts the marks for days off over the whole sheet: 30 - 1 for Петров and 30 - 2 for Иванов.
    // The totals row leaves its day cells empty, so it adds none.
    int offDays = 0;
    for (auto it = cells.cbegin(); it != cells.cend(); ++it)
        offDays += it.value() == u"В str"_s;
    QCOMPARE(offDays, 29 + 28);

    QCOMPARE(cells.value(u"A8"_s), u" str bold"_s);
    QCOMPARE(cells.value(u"B8"_s), u"ИТОГО str bold"_s);
    QCOMPARE(cells.value(u"C8"_s), u" str bold"_s);
    QCOMPARE(cells.value(u"AF8"_s), u" str bold"_s);
    // 1 + 2 days, kept as an integer while hours are reals.
    QCOMPARE(cells.value(u"AG8"_s), u"3 int bold"_s);
    // The total is rounded once, from minutes: 45 + 480 + 485 = 1010, or 16.83 hours, so 16.8.
    // Adding the rounded row sums 0.8 and 16.1 would give 16.9.
    QCOMPARE(cells.value(u"AH8"_s), u"16.8 float bold"_s);
    QVERIFY(!cells.contains(u"A9"_s));

    // Columns are counted from 0 here, so 2 to 31 are the thirty days, C to AF. The two sum
    // columns have no width set, and an entry for them would fail the comparison.
    QJsonObject widths { { "A"_L1, 5.0 }, { "B"_L1, 26.0 } };
    for (int column = 2; column <= 31; ++column)
        widths.insert(xlsxColumn(column), 5.0);
    QCOMPARE(sheet.value("widths"_L1).toObject(), widths);
}

// Without employees the totals row follows the header at once, with zeros that keep their types.
// February 2024 has 29 days, so the last day is AE and the sums are in AF and AG.
void TestPayrollXlsx::emptyTimesheet()
{
    const QJsonObject book = readXlsxWithPython(
        buildTimesheetXlsx(u"____________________"_s, {}, u"2024-02"_s, sheetTime));
    QVERIFY(!book.isEmpty());
    const QMap<QString, QString> cells = xlsxCellMap(sheetOf(book, 0));
    QCOMPARE(cells.value(u"A1"_s), u"Организация: ____________________ str bold"_s);
    QCOMPARE(cells.value(u"AE5"_s), u"29 str bold"_s);
    QCOMPARE(cells.value(u"AF5"_s), u"Дни str bold"_s);
    QCOMPARE(cells.value(u"B6"_s), u"ИТОГО str bold"_s);
    QCOMPARE(cells.value(u"AF6"_s), u"0 int bold"_s);
    QCOMPARE(cells.value(u"AG6"_s), u"0 float bold"_s);
    QVERIFY(!cells.contains(u"A7"_s));
}

// One run for both workbooks. A control character in the organisation's name would make
// LibreOffice drop the rest of the sheet; dropped by the writer, every row arrives.
// Names and notes from the server reach both workbooks without invisible format characters,
// and a carriage return of theirs stays one.
void TestPayrollXlsx::outsideTextsReadBackClean()
{
    Accrual sale = line(AccrualKind::sale, u"u2"_s, 500, 10, 50);
    // A right-to-left override would make the digits after it display in reverse, and a zero-width
    // space would make two equal-looking names differ. Both have to go while the visible text
    // stays as it was.
    sale.userName = u"Петров\u202E00.005\u200B П."_s;
    // The isolate character is dropped, but the line break stays. XML parsers turn a plain
    // carriage return into a line feed, so it survives the round trip only if the writer escapes
    // it.
    sale.orderNumber = u"З-\u2066101\r\n"_s;
    const QJsonObject payroll = readXlsxWithPython(buildPayrollXlsx(
        { sale }, u"Сидорова\u00AD А."_s, u"ООО\uFEFF Камень\r"_s, u"2024-03"_s, sheetTime));
    QVERIFY(!payroll.isEmpty());
    QVERIFY2(!payroll.contains("openpyxlError"_L1),
        qPrintable(payroll.value("openpyxlError"_L1).toString()));
    const QMap<QString, QString> sheet = xlsxCellMap(sheetOf(payroll, 0));
    QCOMPARE(sheet.value(u"A1"_s), u"Организация: ООО Камень\r str bold"_s);
    QCOMPARE(sheet.value(u"A5"_s), u"Утвердил: Сидорова А. str"_s);
    QCOMPARE(sheet.value(u"B8"_s), u"Петров00.005 П. str"_s);
    // The same accrual feeds the second sheet, where the name and the order number must be cleaned
    // too.
    const QMap<QString, QString> reasons = xlsxCellMap(sheetOf(payroll, 1));
    QCOMPARE(reasons.value(u"A2"_s), u"Петров00.005 П. str"_s);
    QCOMPARE(reasons.value(u"C2"_s), u"З-101\r\n str"_s);

    // The timesheet has a builder of its own, so the cleaning is checked there separately, with a
    // pair of embedding marks around the surname.
    TimesheetRow row;
    row.userId = u"u1"_s;
    row.userName = u"\u202BИванов\u202C И."_s;
    row.minutesByDate = { { u"2024-04-03"_s, 480 } };
    const QJsonObject timesheet
        = readXlsxWithPython(buildTimesheetXlsx(u"ООО Камень"_s, { row }, u"2024-04"_s, sheetTime));
    QVERIFY(!timesheet.isEmpty());
    QCOMPARE(xlsxCellMap(sheetOf(timesheet, 0)).value(u"B6"_s), u"Иванов И. str"_s);
}

void TestPayrollXlsx::libreOfficeReadsBothSheets()
{
    QTemporaryDir dir;
    // U+0001 is not allowed in XML 1.0 at all, not even escaped, so dropping it is the only way to
    // a readable sheet.
    const QString org = u"ООО \u0001Камень"_s;
    TimesheetRow row;
    row.userName = u"Иванов И."_s;
    // First and last day of a leap February, so that both edges of the day columns carry a value.
    // Together 530 minutes, or 8.83 hours: the sum reads 8.8, not the 8.9 that 0.8 + 8.1 would
    // give.
    row.minutesByDate = { { u"2024-02-01"_s, 45 }, { u"2024-02-29"_s, 485 } };
    const QList<std::pair<QString, QByteArray>> files {
        { u"vedomost-2024-03.xlsx"_s,
            buildPayrollXlsx(marchAccruals(), std::nullopt, org, u"2024-03"_s, sheetTime) },
        { u"tabel-2024-02.xlsx"_s, buildTimesheetXlsx(org, { row }, u"2024-02"_s, sheetTime) },
    };
    QStringList paths;
    for (const auto &[name, bytes] : files) {
        // Lives for one pass of the loop: its destructor flushes and closes the file, so the
        // converter later finds complete workbooks.
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
        paths << file.fileName();
    }
    QString error;
    const QMap<QString, QString> csv = convertSheetsToCsv(paths, &error);
    QVERIFY2(!csv.isEmpty(), qPrintable(error));
    // One CSV per sheet, named after workbook and sheet. QMap returns its keys sorted, which sets
    // the order expected here.
    QCOMPARE(csv.keys(),
        (QStringList { u"tabel-2024-02-Табель.csv"_s, u"vedomost-2024-03-Ведомость.csv"_s,
            u"vedomost-2024-03-Поводы.csv"_s }));

    QStringList days;
    for (int d = 1; d <= 29; ++d)
        days << QString::number(d);
    QStringList cells { u"0.8"_s };
    for (int d = 2; d <= 28; ++d)
        cells << u"В"_s;
    cells << u"8.1"_s;
    // Each line is padded to the full width of the sheet: 2 + 29 + 2 = 33 columns, hence 32 commas
    // after a lone first cell. In the totals row 29 commas stand for the empty days. The empty
    // string at the end comes from splitting after the last line feed.
    QCOMPARE(csv.value(u"tabel-2024-02-Табель.csv"_s).split(u'\n'),
        (QStringList { u"Организация: ООО Камень"_s + QString(32, u','),
            u"Табель учёта использования рабочего времени"_s + QString(32, u','),
            u"за февраль 2024"_s + QString(32, u','), QString(32, u','),
            u"№,ФИО,"_s + days.join(u',') + u",Дни,Часы"_s,
            u"1,Иванов И.,"_s + cells.join(u',') + u",2,8.8"_s,
            u",ИТОГО"_s + QString(29, u',') + u",2,8.8"_s, QString() }));
    // Seven columns, so six commas. The last heading contains a comma itself and is therefore
    // quoted.
    QCOMPARE(csv.value(u"vedomost-2024-03-Ведомость.csv"_s).split(u'\n'),
        (QStringList { u"Организация: ООО Камень,,,,,,"_s, u",,,,,,"_s,
            u"Ведомость начислений,,,,,,"_s, u"за период: март 2024,,,,,,"_s,
            u"Не утверждена — суммы могут измениться,,,,,,"_s, u",,,,,,"_s,
            u"№,ФИО,Оплаты заказов (за вычетом возвратов),Выезды,Гравировка,Установка,\"Всего начислено, BYN\""_s,
            u"1,Иванов И.,0,20.5,45.25,40,105.75"_s, u"2,Петров П.,30,0,0,0,130"_s,
            u",ИТОГО,30,20.5,45.25,40,235.75"_s, u",,,,,,"_s,
            u"Руководитель _________________________,,,,,,"_s, QString() }));
    const QStringList reasons = csv.value(u"vedomost-2024-03-Поводы.csv"_s).split(u'\n');
    // A heading, six accruals and the empty piece after the last line feed. Index 2 is thus
    // Иванов's second line and index 6 Петров's last.
    QCOMPARE(reasons.size(), 8);
    QCOMPARE(reasons.at(0), u"Сотрудник,Повод,Заказ,База,Ставка,\"Сумма, BYN\",Примечание"_s);
    QCOMPARE(reasons.at(2),
        u"Иванов И.,"_s + accrualKindLabel(AccrualKind::engraving)
            + u",З-101,300,расценка,45.25,портрет 1; от маржи 13 %"_s);
    QCOMPARE(reasons.at(6),
        u"Петров П.,"_s + accrualKindLabel(AccrualKind::refund)
            + u",З-99,-200,10,-20,перенесено из 2024-02"_s);
}

// The outcome is either the trimmed name or a line of underscores. A blank name counts as none,
// and failures of any sort lead to the same underscores.
void TestPayrollXlsx::organisationName_data()
{
    QTest::addColumn<int>("status"); // 0: no server at all
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("name");
    QTest::newRow("trimmed") << 200 << u"  ООО Камень \n"_s << u"ООО Камень"_s;
    QTest::newRow("blank") << 200 << u"   "_s << u"____________________"_s;
    QTest::newRow("no requisites") << 404 << QString() << u"____________________"_s;
    QTest::newRow("server error") << 500 << QString() << u"____________________"_s;
    QTest::newRow("no server") << 0 << QString() << u"____________________"_s;
}

void TestPayrollXlsx::organisationName()
{
    QFETCH(int, status);
    QFETCH(QString, company);
    QFETCH(QString, name);
    QTemporaryDir dir;
    FakeBackend backend;
    // Must be the token handed to signedInBackendOverrides below, or the request would not match
    // what the backend demands.
    backend.requireBearerToken(u"A1"_s);
    if (status == 200) {
        backend.on(u"GET"_s, requisitesPath,
            FakeReply::json(Json { { "value", { { "companyName", company.toStdString() } } } }));
    } else if (status > 0) {
        backend.on(
            u"GET"_s, requisitesPath, FakeReply::json(Json { { "message", "нет" } }, status));
    }
    auto overrides = signedInBackendOverrides(
        backend, u"A1"_s, std::make_shared<FakeClock>(), dir.filePath(u"lapidor.db"_s));
    // Relies on the base address being the first of the overrides; putting another one ahead of it
    // would replace the wrong entry. It has to happen before the list is moved into the container.
    if (status == 0)
        overrides.front() = backendBaseUrlProvider.overrideWithValue(unreachableBaseUrl());
    ProviderContainer container(std::move(overrides));
    // Also for 404, 500 and an unreachable server a name is returned: the exception does not reach
    // the caller, so an export can go on without the requisites.
    QCOMPARE(runTask(exportOrgName(container), 30000), name);
    // One request exactly, so an error reply is not tried again. With no server the backend is not
    // addressed and there is nothing to count.
    if (status > 0)
        QCOMPARE(backend.requests(u"GET"_s, requisitesPath).size(), 1);
}

void TestPayrollXlsx::shareHandsOnANamedFile()
{
    // Kept under its own type so the test can read shared afterwards; the provider gets a second
    // pointer to the same object, converted to the interface.
    auto share = std::make_shared<ReadingShareService>();
    ProviderContainer container(
        { shareServiceProvider.overrideWithValue(std::shared_ptr<ShareService>(share)) });
    const QByteArray bytes = buildTimesheetXlsx(u"ООО Камень"_s, {}, u"2024-03"_s, sheetTime);
    runTask(container.read(xlsxShareProvider)(bytes, u"tabel-2024-03.xlsx"_s));
    QCOMPARE(share->shared.size(), 1);
    const auto &[path, content] = share->shared.first();
    // The recipient sees the file's name, so the temporary file must bear the requested one and
    // not a generated one.
    QCOMPARE(QFileInfo(path).fileName(), u"tabel-2024-03.xlsx"_s);
    QCOMPARE(content, bytes);
    // The temporary file goes once the share facility has it.
    QVERIFY(!QFileInfo::exists(path));
}

void TestPayrollXlsx::shareFailuresReachTheCaller()
{
    auto share = std::make_shared<ReadingShareService>();
    // With this set the service records the file and then refuses it.
    share->failure = u"Нет доступа к папке"_s;
    ProviderContainer container(
        { shareServiceProvider.overrideWithValue(std::shared_ptr<ShareService>(share)) });
    const XlsxShare shareXlsx = container.read(xlsxShareProvider);
    // Caught by hand, since the message has to be compared as well as the type: the service's text
    // must arrive unchanged.
    try {
        runTask(shareXlsx(QByteArray("x"), u"vedomost-2024-03.xlsx"_s));
        QFAIL("the failure was swallowed");
    } catch (const PlatformError &e) {
        QCOMPARE(QString::fromUtf8(e.what()), u"Нет доступа к папке"_s);
    }
    // A name that would lead out of the temporary folder reaches no share facility.
    share->failure.reset();
    // The service would now accept a file, so this exception has to come from the step before it.
    QVERIFY_THROWS_EXCEPTION(
        ArgumentError, runTask(shareXlsx(QByteArray("x"), u"../tabel.xlsx"_s)));
    // Still the one entry of the refused share above; a second would mean that the file had been
    // handed on.
    QCOMPARE(share->shared.size(), 1);
    // Nor does a file that could not be written: no temporary folder can be made under a file.
    QTemporaryFile notAFolder;
    // The file gets its real name only when opened, and that name is needed for the next line.
    QVERIFY(notAFolder.open());
    // Qt takes the temporary folder from TMPDIR on Unix. The variable has to stay set until the
    // share below has failed, so this object must live as long as that call.
    const EnvironmentScope tmp("TMPDIR", QFile::encodeName(notAFolder.fileName()));
    QVERIFY_THROWS_EXCEPTION(
        PlatformError, runTask(shareXlsx(QByteArray("x"), u"tabel-2024-03.xlsx"_s)));
    QCOMPARE(share->shared.size(), 1);
}

LAPIDOR_TEST_GUILESS_MAIN(TestPayrollXlsx)
} // namespace tst_payroll_xlsx
#include "tst_payroll_xlsx.moc"
