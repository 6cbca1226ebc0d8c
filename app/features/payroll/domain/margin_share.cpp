/*
 * Works out what part of an order's revenue is left after cost, and prepares frozen shares for
 * display. orderMarginShare gives a share from order lines, and marginRecompute records a change
 * when a live share differs from the frozen one. frozenMarginRows selects and sorts the rows of a
 * month, and frozenMarginLabel turns one row into a line of text. Shares are held as fractions and
 * become percent only in percentOf.
 */
#include "features/payroll/domain/margin_share.h"

#include "core/utils/display_time.h"
#include "core/utils/numbers.h"

#include <algorithm>
#include <cmath>

namespace lapidor {

std::optional<double> orderMarginShare(const QList<MarginLine> &lines)
{
    double revenue = 0.0;
    double covered = 0.0;
    double cost = 0.0;
    for (const MarginLine &line : lines) {
        revenue += line.total;
        if (line.unitCost) {
            covered += line.total;
            cost += *line.unitCost * line.qty;
        }
    }
    // The revenue test comes first because it guards the division. Past both tests covered is
    // above zero too, so the next division holds.
    if (revenue <= 0 || covered / revenue < 0.9)
        return std::nullopt;
    // Measured against the costed lines only. Lines of 950 with a cost of 570 and 50 without a
    // cost cover 0.95 of revenue and give 380 / 950 = 0.4, not 0.38.
    const double share = (covered - cost) / covered;
    if (!std::isfinite(share))
        return std::nullopt;
    // A cost above the revenue gives 0, not a negative base.
    return std::clamp(share, 0.0, 1.0);
}

QList<FrozenMarginRow> frozenMarginRows(
    const PayrollSources &sources, const QHash<QString, FrozenMargin> &frozen, const QString &ym)
{
    const auto inMonth = [&ym](const std::optional<DateTime> &time) {
        return time && payrollMonthOf(*time) == ym;
    };
    // The list keeps the order first met, which a QHash does not; numbers doubles as the set of
    // orders already taken. The first matching payment supplies the number, or the order id if it
    // has none.
    QStringList orders;
    QHash<QString, QString> numbers;
    for (const PayrollPayment &payment : sources.payments) {
        if (!(inMonth(payment.paidAt) || inMonth(payment.voidedAt))
            || !sources.managers.contains(payment.orderId) || numbers.contains(payment.orderId))
            continue;
        orders.append(payment.orderId);
        numbers.insert(payment.orderId, payment.orderNumber.value_or(payment.orderId));
    }
    QList<FrozenMarginRow> rows;
    for (const QString &orderId : orders) {
        const auto entry = frozen.constFind(orderId);
        if (entry == frozen.constEnd())
            continue;
        rows.append(
            { entry->frozenAt, entry->last, orderId, numbers.value(orderId), entry->share });
    }
    // Numbers are compared as text, so "10" comes before "9"; equal numbers keep their payment
    // order.
    std::stable_sort(
        rows.begin(), rows.end(), [](const FrozenMarginRow &a, const FrozenMarginRow &b) {
            return a.orderNumber < b.orderNumber;
        });
    return rows;
}

std::optional<MarginRecompute> marginRecompute(
    const QString &userId, const QString &userName, std::optional<double> live, double frozen)
{
    // The tolerance keeps floating-point noise from being recorded as a change.
    if (!live || std::abs(*live - frozen) < 1e-9)
        return std::nullopt;
    return MarginRecompute { userId, userName, frozen, *live };
}

std::optional<MarginRecompute> marginRecomputeFromMap(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto from = value.find("recomputedFrom");
    const auto share = value.find("share");
    // Both shares are required, while a missing id or name becomes empty; frozenMarginLabel shows
    // a general word for an empty name.
    if (from == value.end() || !from->is_number() || share == value.end() || !share->is_number())
        return std::nullopt;
    return MarginRecompute { jsonOptString(value, "recomputedById").value_or(QString()),
        saneText(jsonOptString(value, "recomputedByName").value_or(QString())), asNum(*from),
        asNum(*share) };
}

QString percentOf(double share)
{
    return QString::number(qint64(roundHalfAwayFromZero(share * 100))) + QStringLiteral(" %");
}

QString frozenMarginLabel(const FrozenMarginRow &row)
{
    QString text
        = row.orderNumber + QStringLiteral(" · ") + percentOf(row.share) + QStringLiteral(" · ");
    if (!row.frozenAt) {
        text += QStringLiteral("заморожено, ждёт синхронизации");
    } else {
        // The server's stamp is shown on the workshop's calendar.
        text += QStringLiteral("заморожено ") + displayDate(*row.frozenAt);
    }
    if (row.last) {
        const QString by
            = row.last->byName.isEmpty() ? QStringLiteral("руководитель") : row.last->byName;
        text += QStringLiteral(" · пересчитал ") + by + QStringLiteral(": ")
            + percentOf(row.last->from) + QStringLiteral(" → ") + percentOf(row.last->to);
    }
    return text;
}

} // namespace lapidor
