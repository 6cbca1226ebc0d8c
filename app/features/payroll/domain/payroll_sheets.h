#pragma once

// The month's payroll sheet and staff timesheet as XLSX workbooks.

#include "core/utils/date_time.h"
#include "features/payroll/domain/payroll_records.h"
#include "features/shifts/domain/timesheet.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace lapidor {

// "март 2024" for "2024-03". The key must be "YYYY-MM" with a month 01 to 12.
QString monthTitle(const QString &ym);
// Hours with one decimal: 45 minutes → 0.8, 3 → 0.1 (halves away from zero).
double sheetHours(qint64 minutes);
// 28 to 31.
int sheetDaysIn(const QString &ym);

// "Ведомость" (a line per employee, group sums, totals) and "Поводы" (every accrual). No
// approver: the month is not approved. `modified` stamps the file's entries.
QByteArray buildPayrollXlsx(const QList<Accrual> &accruals,
    const std::optional<QString> &approvedByName, const QString &orgName, const QString &ym,
    const DateTime &modified);

// "Табель": a line per row in the given order, a column per day of the month.
QByteArray buildTimesheetXlsx(const QString &orgName, const QList<TimesheetRow> &rows,
    const QString &ym, const DateTime &modified);

} // namespace lapidor
