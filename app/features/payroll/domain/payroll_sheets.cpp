/*
 * Builds two workbooks from ready data: the month's payroll sheet and the staff timesheet. For
 * payroll, accruals are first gathered into one row per employee, and that row list feeds both the
 * summary sheet and the line-by-line sheet. The timesheet takes its rows as given and spreads each
 * over the days of the month. Both builders append rows from top to bottom, so bold rows are
 * marked by position and have to follow any change in the heading lines. A month key that gives no
 * valid month throws ArgumentError before any workbook is written.
 */
#include "features/payroll/domain/payroll_sheets.h"

#include "core/utils/errors.h"
#include "core/utils/numbers.h"
#include "core/utils/xlsx.h"

#include <QDate>

#include <array>
#include <vector>

namespace lapidor {

namespace {

struct PayrollSheetGroup
{
    QString title;
    std::vector<AccrualKind> kinds;
};

// Meetings, offers, the sales head's share and manual lines belong to no column: they count in
// the total only.
const std::array<PayrollSheetGroup, 4> &payrollSheetGroups()
{
    // The order here is the column order of the summary sheet. buildPayrollXlsx keeps its column
    // sums in an array of four addressed by the same index, so a new group needs that array
    // widened too.
    static const std::array<PayrollSheetGroup, 4> groups {
        PayrollSheetGroup { QStringLiteral("Оплаты заказов (за вычетом возвратов)"),
            { AccrualKind::sale, AccrualKind::refund } },
        PayrollSheetGroup { QStringLiteral("Выезды"), { AccrualKind::visit } },
        PayrollSheetGroup { QStringLiteral("Гравировка"), { AccrualKind::engraving } },
        PayrollSheetGroup { QStringLiteral("Установка"), { AccrualKind::installation } },
    };
    return groups;
}

bool payrollGroupHolds(const PayrollSheetGroup &group, AccrualKind kind)
{
    for (AccrualKind k : group.kinds) {
        if (k == kind)
            return true;
    }
    return false;
}

// Joins whichever of the three remarks are present, so a line with none gets an empty cell. The
// margin share is a fraction shown as a whole percent: 0.352 becomes 35.2 and is written as 35.
QString payrollAccrualNote(const Accrual &accrual)
{
    QStringList parts;
    if (accrual.piece)
        parts << *accrual.piece;
    if (accrual.marginShare) {
        parts << QStringLiteral("от маржи %1 %").arg(roundToInt(*accrual.marginShare * 100.0));
    }
    if (accrual.carriedFrom)
        parts << QStringLiteral("перенесено из ") + *accrual.carriedFrom;
    return parts.join(QStringLiteral("; "));
}

XlsxSheet payrollAccrualsSheet(const QList<PayrollRow> &rows)
{
    XlsxSheet sheet { QStringLiteral("Поводы"), {}, { 0 },
        { { 0, 26 }, { 1, 18 }, { 2, 16 }, { 3, 12 }, { 4, 10 }, { 5, 12 }, { 6, 24 } } };
    sheet.rows.push_back({ QStringLiteral("Сотрудник"), QStringLiteral("Повод"),
        QStringLiteral("Заказ"), QStringLiteral("База"), QStringLiteral("Ставка"),
        QStringLiteral("Сумма, BYN"), QStringLiteral("Примечание") });
    for (const PayrollRow &row : rows) {
        for (const Accrual &accrual : row.accruals) {
            // Piece work is tested first, so a line with a piece text reads "расценка" even when
            // it also carries a rate. A missing rate is written out in words, which keeps it apart
            // from a rate of 0.
            XlsxCell rate;
            if (accrual.piece)
                rate = QStringLiteral("расценка");
            else if (accrual.rate)
                rate = *accrual.rate;
            else
                rate = QStringLiteral("не задана");
            sheet.rows.push_back({ row.userName, accrualKindLabel(accrual.kind),
                accrual.orderNumber.value_or(QString()), accrual.base, rate, accrual.amount,
                payrollAccrualNote(accrual) });
        }
    }
    return sheet;
}

} // namespace

QString monthTitle(const QString &ym)
{
    static const std::array<const char16_t *, 12> names { u"январь", u"февраль", u"март", u"апрель",
        u"май", u"июнь", u"июль", u"август", u"сентябрь", u"октябрь", u"ноябрь", u"декабрь" };
    // For "2024-03" the two characters from position 5 give 3, which picks names[2]. toInt returns
    // 0 for text that is not a number, so a malformed month fails the range check below as well.
    const int month = ym.mid(5, 2).toInt();
    if (month < 1 || month > 12)
        throw ArgumentError(QStringLiteral("Not a month key: ") + ym);
    return QString::fromUtf16(names[std::size_t(month - 1)]) + u' ' + ym.left(4);
}

// Six minutes are a tenth of an hour, so the minutes are rounded to whole tenths and then divided
// by ten: 500 / 6 = 83.33, rounded to 83, gives 8.3.
double sheetHours(qint64 minutes)
{
    return double(roundToInt(double(minutes) / 6.0)) / 10.0;
}

int sheetDaysIn(const QString &ym)
{
    // QDate supplies both the validity check and the leap years: "2024-02" gives 29, while month
    // 13 or text that is not a number gives an invalid date.
    const QDate first(ym.left(4).toInt(), ym.mid(5, 2).toInt(), 1);
    if (!first.isValid())
        throw ArgumentError(QStringLiteral("Not a month key: ") + ym);
    return first.daysInMonth();
}

QByteArray buildPayrollXlsx(const QList<Accrual> &accruals,
    const std::optional<QString> &approvedByName, const QString &orgName, const QString &ym,
    const DateTime &modified)
{
    const QList<PayrollRow> rows = payrollRows(accruals);
    const auto &groups = payrollSheetGroups();

    // The set holds zero-based indexes of bold rows: 0 is the organization, 2 the title and 6 the
    // column header. The two blank rows below count as well, so adding or removing a heading line
    // shifts these numbers.
    XlsxSheet sheet { QStringLiteral("Ведомость"), {}, { 0, 2, 6 },
        { { 0, 5 }, { 1, 30 }, { 2, 18 }, { 3, 12 }, { 4, 14 }, { 5, 14 }, { 6, 18 } } };
    sheet.rows.push_back({ QStringLiteral("Организация: ") + orgName });
    sheet.rows.push_back({});
    sheet.rows.push_back({ QStringLiteral("Ведомость начислений") });
    sheet.rows.push_back({ QStringLiteral("за период: ") + monthTitle(ym) });
    sheet.rows.push_back(
        { approvedByName ? QStringLiteral("Утвердил: ") + *approvedByName
                         : QStringLiteral("Не утверждена — суммы могут измениться") });
    sheet.rows.push_back({});
    XlsxRow header { QStringLiteral("№"), QStringLiteral("ФИО") };
    for (const PayrollSheetGroup &group : groups)
        header.push_back(group.title);
    header.push_back(QStringLiteral("Всего начислено, BYN"));
    sheet.rows.push_back(std::move(header));

    // Runs parallel to the groups: entry g sums column g over all employees.
    std::array<double, 4> groupTotals {};
    double grandTotal = 0.0;
    bool rateMissing = false;
    qint64 number = 0;
    for (const PayrollRow &row : rows) {
        XlsxRow line { ++number, row.userName };
        for (std::size_t g = 0; g < groups.size(); ++g) {
            double sum = 0.0;
            for (const Accrual &accrual : row.accruals) {
                if (payrollGroupHolds(groups[g], accrual.kind))
                    sum += accrual.amount;
            }
            // Rounded before it joins the column total, so the bottom line adds up the figures as
            // printed. Three employees with 0.333 each show 0.33 and total 0.99, where the raw
            // sums would give 1.00.
            sum = roundTo(sum, 2);
            groupTotals[g] += sum;
            line.push_back(sum);
        }
        // Summed from all the employee's lines rather than from the four columns, because kinds
        // outside the groups must be included. The total may therefore differ from the sum of the
        // cells to its left.
        double total = 0.0;
        for (const Accrual &accrual : row.accruals)
            total += accrual.amount;
        total = roundTo(total, 2);
        grandTotal += total;
        line.push_back(total);
        sheet.rows.push_back(std::move(line));
        rateMissing = rateMissing || row.rateMissing();
    }
    // Taken before the totals row is pushed, when the row count equals the index that row is about
    // to get.
    sheet.boldRows.insert(int(sheet.rows.size()));
    XlsxRow totals { QString(), QStringLiteral("ИТОГО") };
    // The addends already have two decimals; rounding again removes the binary residue that adding
    // doubles leaves.
    for (double sum : groupTotals)
        totals.push_back(roundTo(sum, 2));
    totals.push_back(roundTo(grandTotal, 2));
    sheet.rows.push_back(std::move(totals));
    if (rateMissing) {
        sheet.rows.push_back({});
        sheet.rows.push_back({ QStringLiteral("Есть строки без ставки — посчитаны нулём") });
    }
    sheet.rows.push_back({});
    sheet.rows.push_back({ QStringLiteral("Руководитель _________________________") });

    return buildXlsx({ sheet, payrollAccrualsSheet(rows) }, modified);
}

QByteArray buildTimesheetXlsx(const QString &orgName, const QList<TimesheetRow> &rows,
    const QString &ym, const DateTime &modified)
{
    const int days = sheetDaysIn(ym);
    XlsxSheet sheet { QStringLiteral("Табель"), {}, { 0, 1, 4 }, { { 0, 5 }, { 1, 26 } } };
    // Columns 0 and 1 hold the number and the name, so day d sits in column d + 1: day 1 in column
    // 2, day 31 in column 32.
    for (int d = 1; d <= days; ++d)
        sheet.colWidths[d + 1] = 5;
    sheet.rows.push_back({ QStringLiteral("Организация: ") + orgName });
    sheet.rows.push_back({ QStringLiteral("Табель учёта использования рабочего времени") });
    sheet.rows.push_back({ QStringLiteral("за ") + monthTitle(ym) });
    sheet.rows.push_back({});
    XlsxRow header { QStringLiteral("№"), QStringLiteral("ФИО") };
    for (int d = 1; d <= days; ++d)
        header.push_back(QString::number(d));
    header.push_back(QStringLiteral("Дни"));
    header.push_back(QStringLiteral("Часы"));
    sheet.rows.push_back(std::move(header));

    // The month's date keys, made once for all the rows.
    QStringList dates;
    // The day is padded to two digits, as in "2024-03-05", because minutesByDate is looked up by
    // this exact text.
    for (int d = 1; d <= days; ++d)
        dates.append(ym + u'-' + QStringLiteral("%1").arg(d, 2, 10, QLatin1Char('0')));
    qint64 number = 0;
    qint64 allDays = 0;
    qint64 allMinutes = 0;
    for (const TimesheetRow &row : rows) {
        XlsxRow line { ++number, row.userName };
        // The four extra cells are the number, the name, the day count and the hours.
        line.reserve(std::size_t(days) + 4);
        for (int d = 1; d <= days; ++d) {
            // A date absent from the map counts as 0 minutes, so it gets the same "В" as a day
            // recorded with none.
            const int minutes = row.minutesByDate.value(dates.at(d - 1), 0);
            if (minutes > 0)
                line.push_back(sheetHours(minutes));
            else
                line.push_back(QStringLiteral("В"));
        }
        const int rowDays = row.days();
        const int rowMinutes = row.totalMinutes();
        line.push_back(qint64(rowDays));
        // Hours are converted from the row's minutes, not added up from the day cells, so rounding
        // does not pile up. Two days of 3 minutes show 0.1 each, and a row total of 6 minutes also
        // shows 0.1.
        line.push_back(sheetHours(rowMinutes));
        allDays += rowDays;
        allMinutes += rowMinutes;
        sheet.rows.push_back(std::move(line));
    }
    sheet.boldRows.insert(int(sheet.rows.size()));
    XlsxRow totals { QString(), QStringLiteral("ИТОГО") };
    // Empty cells under the days keep the two sums below "Дни" and "Часы".
    for (int d = 1; d <= days; ++d)
        totals.push_back(QString());
    totals.push_back(allDays);
    // Minutes are summed over all rows and converted once, so this may differ slightly from the
    // sum of the hours column.
    totals.push_back(sheetHours(allMinutes));
    sheet.rows.push_back(std::move(totals));

    return buildXlsx({ sheet }, modified);
}

} // namespace lapidor
