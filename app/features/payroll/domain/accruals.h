#pragma once

// A month's accrual lines from the inputs of a period and the rates, the server's own sheet,
// and the lines an approved month missed, carried into the next one.

#include "features/payroll/domain/payroll_records.h"

#include <QList>
#include <QString>

#include <optional>

namespace lapidor {

// Payment lines (sale, then refund), then visit lines, then task lines, each in input order.
QList<Accrual> computeAccruals(
    const PayrollSources &sources, const PayrollRates &rates, const QString &ym);

// The lines of the answer of GET "/payroll/sheet"; none when its "users" is no list, so that
// the client computes the month itself. A mistyped field is a TypeError.
std::optional<QList<Accrual>> readPayrollSheet(const Json &answer, const QString &ym);

// The current lines, then copies of the previous month's lines the approved month lacks,
// marked as carried from it. Unchanged without an approved previous month.
QList<Accrual> openMonthAccruals(const QList<Accrual> &current, const QList<Accrual> &previous,
    const std::optional<PayrollMonth> &approvedPrevious);

QString previousMonth(const QString &ym); // "2025-01" → "2024-12"
QString nextMonth(const QString &ym); // "2024-12" → "2025-01"

// Paid payments of managed orders that give no sale line for lack of a margin share.
int paymentsWithoutMargin(
    const PayrollSources &sources, const PayrollRates &rates, const QString &ym);
// Payments of the month whose order has no manager, whatever their amount.
int unassignedPayments(const PayrollSources &sources, const QString &ym);

} // namespace lapidor
