#pragma once

// Gathers a period's payments, completed tasks and visits, the orders' managers, engraving
// facts and margin shares, and assembles a month's lines from them.

#include "features/orders/domain/order.h"
#include "features/payroll/data/payroll_store.h"
#include "features/tasks/domain/task.h"

#include <functional>
#include <memory>

namespace lapidor {

using PayrollTasksLoader = std::function<QCoro::Task<QList<Task>>()>;
using PayrollOrderLoader = std::function<QCoro::Task<Order>(QString orderId)>;

// The share of the order's lines with their unit costs.
std::optional<double> orderMarginShareOf(const Order &order);
// The summed signs of the lines that have any; none when no line has.
std::optional<EngravingSigns> engravingSignsOf(const Order &order);
// The total of the order's engraving lines.
double engravingLinesTotal(const Order &order);

// From start (included) to end (excluded). In margin mode a managed order without a frozen
// share gets its live share, frozen in the background without waiting.
QCoro::Task<PayrollSources> loadPayrollSources(std::shared_ptr<PayrollStore> store, DateTime start,
    DateTime end, bool margin, PayrollTasksLoader loadTasks, PayrollOrderLoader loadOrder);

// The share frozen now when the rates take the margin and the order had none frozen; none
// otherwise. Refusals of the freeze are StateErrors with the server's words.
QCoro::Task<std::optional<double>> freezeMarginOnPayment(PayrollOrderLoader loadOrder,
    QString orderId, std::optional<QString> paymentId, std::shared_ptr<PayrollStore> store);

// The period loader the providers hand out: start, end, margin flag.
using PayrollLoader
    = std::function<QCoro::Task<PayrollSources>(DateTime start, DateTime end, bool margin)>;

// A month as the payroll page shows it: the lines, the approved month when there is one, and
// the sources the lines of an open month came from.
struct PayrollMonthLoad
{
    QList<Accrual> lines;
    std::optional<PayrollMonth> approved;
    std::optional<PayrollSources> sources; // none for an approved month
};

// An approved month's stored lines; else the server's sheet; else the computed month with the
// lines the approved previous month missed.
QCoro::Task<PayrollMonthLoad> loadPayrollMonth(
    std::shared_ptr<PayrollStore> store, PayrollLoader load, PayrollRates rates, QString ym);
// The lines alone of loadPayrollMonth.
QCoro::Task<QList<Accrual>> loadMonthAccruals(
    std::shared_ptr<PayrollStore> store, PayrollLoader load, PayrollRates rates, QString ym);

} // namespace lapidor
