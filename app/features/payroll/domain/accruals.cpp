/*
 * Turns payroll sources and rates into the accrual lines of a month, and reads the same kind of
 * lines from a server sheet. computeAccruals runs three passes, over payments, visits and tasks,
 * and each one filters by month itself, so the sources may span more than one month. Line ids are
 * derived from the records and not from a counter, so computing a month again gives the same ids.
 * openMonthAccruals depends on that when it compares a recomputed month with its approved lines.
 * The two counters at the end report payments that brought no sale line for lack of a margin share
 * or a manager.
 */
#include "features/payroll/domain/accruals.h"

#include "core/utils/json_records.h"
#include "core/utils/numbers.h"
#include "features/shifts/domain/work_day.h"

#include <QSet>

namespace lapidor {

namespace {

// A missing time belongs to no month, so unpaid or unvoided payments drop out here.
bool inMonth(const std::optional<DateTime> &time, const QString &ym)
{
    return time && payrollMonthOf(*time) == ym;
}

// 10 percent of 1234.56 is 123.456 and comes out as 123.46. Without a rate the amount is 0, and
// the line is still written.
double percentAmount(const std::optional<double> &percent, double base)
{
    return percent ? roundTo(*percent * base / 100, 2) : 0.0;
}

// The id identifies the person, and the name stands in when there is none. With neither, the task
// gets no line, as there is nobody to credit.
std::optional<QString> assigneeKey(const PayrollTask &task)
{
    if (task.assigneeId)
        return task.assigneeId;
    return task.assigneeName;
}

Accrual lineOf(AccrualKind kind, QString id, const QString &ym)
{
    Accrual line;
    line.kind = kind;
    line.id = std::move(id);
    line.month = ym;
    return line;
}

// A payment can give two lines, a sale in the month it was paid and a refund in the month it was
// voided. If both fall in one month they cancel out; otherwise the refund lowers the later month
// and the earlier one stays as it was.
void addPaymentLines(QList<Accrual> &out, const PayrollSources &sources, const PayrollRates &rates,
    const QString &ym)
{
    const bool marginMode = rates.managerBase == ManagerBase::margin;
    for (const PayrollPayment &payment : sources.payments) {
        const auto manager = sources.managers.constFind(payment.orderId);
        if (manager == sources.managers.constEnd() || payment.amount <= 0)
            continue;
        double share = 1.0;
        if (marginMode) {
            const auto entry = sources.marginShares.constFind(payment.orderId);
            // In margin mode an order without a known share gets no line at all, rather than one
            // on the full payment.
            if (entry == sources.marginShares.constEnd())
                continue;
            share = *entry;
        }
        // The base is rounded before the percentage is taken, so the amount can be checked against
        // the base shown. A payment of 1000 with share 0.4 and 5 percent gives base 400 and amount
        // 20.
        const double base = roundTo(payment.amount * share, 2);
        const double amount = percentAmount(rates.managerPercent, base);
        const auto fill = [&](Accrual line) {
            line.userKey = manager->id;
            line.userName = manager->name;
            line.rate = rates.managerPercent;
            line.orderNumber = payment.orderNumber;
            if (marginMode)
                line.marginShare = share;
            return line;
        };
        if (inMonth(payment.paidAt, ym)) {
            // The prefixes keep the sale and the refund of one payment apart, since lines are
            // matched by id alone.
            Accrual sale
                = fill(lineOf(AccrualKind::sale, QStringLiteral("sale_") + payment.id, ym));
            sale.base = base;
            sale.amount = amount;
            out.append(sale);
        }
        if (inMonth(payment.voidedAt, ym)) {
            // The refund mirrors the sale with the current rates and share: for the example above,
            // base -400 and amount -20.
            Accrual refund
                = fill(lineOf(AccrualKind::refund, QStringLiteral("refund_") + payment.id, ym));
            refund.base = -base;
            refund.amount = -amount;
            out.append(refund);
        }
    }
}

void addVisitLines(QList<Accrual> &out, const PayrollSources &sources, const PayrollRates &rates,
    const QString &ym)
{
    for (const PayrollVisit &visit : sources.visits) {
        if (payrollMonthOf(visit.completedAt) != ym)
            continue;
        Accrual line = lineOf(AccrualKind::visit, QStringLiteral("visit_") + visit.id, ym);
        // A visit carries only the surveyor's name. The prefix marks the key as made from a name,
        // so it isn't mistaken for a user id.
        line.userKey = QStringLiteral("name:") + visit.surveyor;
        line.userName = visit.surveyor;
        // The base counts visits, one per line; without a rate the line stays, with amount 0.
        line.base = 1;
        line.amount = rates.surveyorPerVisit.value_or(0.0);
        line.rate = rates.surveyorPerVisit;
        out.append(line);
    }
}

void addTaskLines(QList<Accrual> &out, const PayrollSources &sources, const PayrollRates &rates,
    const QString &ym)
{
    static const QString engraving = QStringLiteral("ENGRAVING");
    static const QString installation = QStringLiteral("INSTALLATION");

    // A first pass counts the distinct installers of each order, because the pay per job is split
    // among them and must be known before the first line is written. Only tasks completed in this
    // month count, so someone who finished in another month doesn't reduce the split.
    QHash<QString, QSet<QString>> installers;
    for (const PayrollTask &task : sources.tasks) {
        const std::optional<QString> key = assigneeKey(task);
        if (task.type == installation && key && payrollMonthOf(task.completedAt) == ym)
            installers[task.orderId].insert(*key);
    }

    QSet<QString> handled;
    for (const PayrollTask &task : sources.tasks) {
        const std::optional<QString> key = assigneeKey(task);
        if (!key || payrollMonthOf(task.completedAt) != ym)
            continue;
        const auto fill = [&](Accrual line) {
            line.userKey = *key;
            line.userName = task.assigneeName.value_or(*key);
            line.orderNumber = task.orderNumber;
            return line;
        };
        if (task.type == engraving) {
            Accrual line
                = fill(lineOf(AccrualKind::engraving, QStringLiteral("engraving_") + task.id, ym));
            // Engravers paid by the piece are paid by the order's signs, the others by a
            // percentage of its engraving lines.
            if (rates.pieceEngravers.contains(*key)) {
                const auto signs = sources.engravingSigns.constFind(task.orderId);
                // An order without an entry is passed on as none, leaving it to pieceAccrual to
                // report what is missing.
                const PieceAccrual piece = pieceAccrual(signs == sources.engravingSigns.constEnd()
                        ? std::nullopt
                        : std::optional<EngravingSigns>(*signs),
                    rates.engraverPiece);
                // Piece pay has no percentage behind it, so base and amount are the same and the
                // rate stays unset.
                line.base = piece.amount;
                line.amount = piece.amount;
                line.piece = piece.text;
                line.pieceMissing = piece.missing;
            } else {
                line.base = sources.engravingTotals.value(task.orderId, 0.0);
                line.amount = percentAmount(rates.engraverPercent, line.base);
                line.rate = rates.engraverPercent;
            }
            out.append(line);
        } else if (task.type == installation) {
            // One person gets one installation line per order, however many tasks he completed
            // there; the first task in the list supplies the name and order number.
            const QString pair = task.orderId + QLatin1Char('|') + *key;
            if (handled.contains(pair))
                continue;
            handled.insert(pair);
            // With a rate of 1000 and three installers, each line has base 1/3 and amount 333.33.
            // The lower bound of 1 rules out a division by zero.
            const double count
                = double(std::max<qsizetype>(1, installers.value(task.orderId).size()));
            // The id names the order and the person, not the task, so it doesn't change with which
            // of several tasks comes first.
            Accrual line = fill(lineOf(AccrualKind::installation,
                QStringLiteral("installation_") + task.orderId + QLatin1Char('_') + *key, ym));
            line.base = 1 / count;
            line.amount = rates.installerPerJob ? roundTo(*rates.installerPerJob / count, 2) : 0.0;
            line.rate = rates.installerPerJob;
            out.append(line);
        }
    }
}

// A component not listed here gives none, and the sheet reader then leaves its row out.
std::optional<AccrualKind> sheetKind(const QString &component)
{
    if (component == u"meet_set")
        return AccrualKind::meetSet;
    if (component == u"meet_done")
        return AccrualKind::meetDone;
    if (component == u"kp")
        return AccrualKind::kp;
    if (component == u"sale")
        return AccrualKind::sale;
    if (component == u"rop")
        return AccrualKind::rop;
    if (component == u"manual")
        return AccrualKind::manual;
    return std::nullopt;
}

// The month may be 0 or 13 when it comes from previousMonth or nextMonth, so the turn of the year
// rests on DateTime::local carrying it over: month 0 of 2024 has to become December 2023.
QString monthKeyOf(int year, int month)
{
    return monthKey(DateTime::local(year, month, 1));
}

} // namespace

QList<Accrual> computeAccruals(
    const PayrollSources &sources, const PayrollRates &rates, const QString &ym)
{
    QList<Accrual> out;
    addPaymentLines(out, sources, rates, ym);
    addVisitLines(out, sources, rates, ym);
    addTaskLines(out, sources, rates, ym);
    return out;
}

// None means that the answer has no "users" list and the client must compute the month itself. A
// list without usable rows gives an empty sheet, which still replaces the computation.
std::optional<QList<Accrual>> readPayrollSheet(const Json &answer, const QString &ym)
{
    const Json *users = jsonListMember(answer, "users");
    if (!users)
        return std::nullopt;
    struct SheetUser
    {
        std::optional<QString> id;
        QString name;
        // Points into the answer, so a SheetUser must not outlive it.
        const Json *rows = nullptr;
    };
    // One collector serves all users, so the running number in the made-up ids below goes on from
    // one user to the next instead of starting over.
    RecordCollector<Accrual> lines(u"payroll sheet row");
    for (const Json &element : *users) {
        const std::optional<SheetUser> user
            = readRecord(element, u"payroll sheet user", [](const Json &value) {
                  if (!value.is_object())
                      return std::optional<SheetUser>();
                  return std::optional<SheetUser>(SheetUser { jsonOptString(value, "userId"),
                      saneText(jsonOptString(value, "name").value_or(QString())),
                      jsonListMember(value, "rows") });
              });
        if (!user || !user->rows)
            continue;
        for (const Json &row : *user->rows) {
            lines.add(
                row,
                [&](const Json &value) -> std::optional<Accrual> {
                    if (!value.is_object())
                        return std::nullopt;
                    const std::optional<QString> status = jsonOptString(value, "status");
                    const std::optional<AccrualKind> kind
                        = sheetKind(jsonOptString(value, "component").value_or(QString()));
                    const std::optional<double> amountKop = jsonOptNum(value, "amountKop");
                    const std::optional<double> marginKop = jsonOptNum(value, "marginKop");
                    const std::optional<double> pct = jsonOptNum(value, "pct");
                    const std::optional<QString> id = jsonOptString(value, "id");
                    if (status == u"void" || !kind)
                        return std::nullopt;
                    // A row without an id gets one from the user's id and the number of lines so
                    // far: user "u1" with four lines collected gives "u1-4".
                    Accrual line = lineOf(*kind,
                        id ? *id
                           : user->id.value_or(QStringLiteral("null")) + QLatin1Char('-')
                                + QString::number(lines.size()),
                        ym);
                    line.userKey = user->id.value_or(QStringLiteral("rop"));
                    line.userName = user->name;
                    // Amounts arrive in hundredths: 12345 becomes 123.45. A missing amount or
                    // margin counts as 0.
                    line.amount = amountKop.value_or(0.0) / 100;
                    line.base = marginKop.value_or(0.0) / 100;
                    // The percentage is in hundredths too, so 250 becomes a rate of 2.5; without
                    // it the rate stays unset.
                    if (pct)
                        line.rate = *pct / 100;
                    return line;
                },
                [](const Accrual &line) { return line.id; });
        }
    }
    return lines.take();
}

// Adds to the open month what the approved previous month doesn't contain. If lines a and b were
// approved and a new computation gives a, b and c, only c is carried over.
QList<Accrual> openMonthAccruals(const QList<Accrual> &current, const QList<Accrual> &previous,
    const std::optional<PayrollMonth> &approvedPrevious)
{
    if (!approvedPrevious)
        return current;
    // Ids alone are compared, so an approved line isn't added again even if its amount would now
    // come out differently.
    QSet<QString> paid;
    for (const Accrual &line : approvedPrevious->accruals)
        paid.insert(line.id);
    QList<Accrual> out = current;
    for (const Accrual &line : previous) {
        if (paid.contains(line.id))
            continue;
        Accrual copy = line;
        // The copy keeps its own month and only gains the mark of where it was carried from.
        copy.carriedFrom = approvedPrevious->ym;
        out.append(copy);
    }
    return out;
}

QString previousMonth(const QString &ym)
{
    return monthKeyOf(QStringView(ym).left(4).toInt(), QStringView(ym).mid(5, 2).toInt() - 1);
}

QString nextMonth(const QString &ym)
{
    return monthKeyOf(QStringView(ym).left(4).toInt(), QStringView(ym).mid(5, 2).toInt() + 1);
}

// Repeats the conditions under which addPaymentLines skips a managed payment for want of a share,
// so the two must change together. Refunds aren't counted, only payments made in the month.
int paymentsWithoutMargin(
    const PayrollSources &sources, const PayrollRates &rates, const QString &ym)
{
    if (rates.managerBase != ManagerBase::margin)
        return 0;
    int count = 0;
    for (const PayrollPayment &payment : sources.payments)
        if (sources.managers.contains(payment.orderId)
            && !sources.marginShares.contains(payment.orderId) && payment.amount > 0
            && inMonth(payment.paidAt, ym))
            ++count;
    return count;
}

// The amount isn't looked at here, so payments of zero or less count as well.
int unassignedPayments(const PayrollSources &sources, const QString &ym)
{
    int count = 0;
    for (const PayrollPayment &payment : sources.payments)
        if (!sources.managers.contains(payment.orderId) && inMonth(payment.paidAt, ym))
            ++count;
    return count;
}

} // namespace lapidor
