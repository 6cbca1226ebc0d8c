#pragma once

// The margin share of an order, as the manager's base in margin mode, and the shares the server
// froze so that later changes of costs do not change what was paid.

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "features/payroll/domain/payroll_records.h"

#include <QList>
#include <QString>

#include <optional>

namespace lapidor {

struct MarginLine
{
    double qty = 0.0;
    double total = 0.0;
    std::optional<double> unitCost;
};

// Who recomputed a frozen share, and from what to what.
struct MarginRecompute
{
    QString byId;
    QString byName;
    double from = 0.0;
    double to = 0.0;

    friend bool operator==(const MarginRecompute &, const MarginRecompute &) = default;
};

struct FrozenMargin
{
    std::optional<DateTime> frozenAt; // none while the server has not stamped it
    std::optional<MarginRecompute> last;
    double share = 0.0;

    friend bool operator==(const FrozenMargin &, const FrozenMargin &) = default;
};

struct FrozenMarginRow
{
    std::optional<DateTime> frozenAt;
    std::optional<MarginRecompute> last;
    QString orderId;
    QString orderNumber;
    double share = 0.0;

    friend bool operator==(const FrozenMarginRow &, const FrozenMarginRow &) = default;
};

// 0..1 of the costed lines' revenue that is not cost; none unless costs cover 90 % of revenue.
std::optional<double> orderMarginShare(const QList<MarginLine> &lines);

// The frozen shares of the managed orders paid or refunded in the month, by order number.
QList<FrozenMarginRow> frozenMarginRows(
    const PayrollSources &sources, const QHash<QString, FrozenMargin> &frozen, const QString &ym);

// None when the live share is unknown or the same as the frozen one.
std::optional<MarginRecompute> marginRecompute(
    const QString &userId, const QString &userName, std::optional<double> live, double frozen);
std::optional<MarginRecompute> marginRecomputeFromMap(const Json &value);

QString percentOf(double share); // 0.368 → "37 %"
QString frozenMarginLabel(const FrozenMarginRow &row);

} // namespace lapidor
