/*
 * Finds rows that were snapshotted on past days and have no resolved key. Each day's keys are
 * filtered, parsed by reviewRowOfKey, and then either listed or merely counted, depending on the
 * day's age. Both window limits come from shiftedDay, which gives the same text form as the
 * snapshot days, so plain text comparison works.
 */
#include "features/leads/domain/review_debt.h"

#include <algorithm>

namespace lapidor {

namespace {

constexpr int listedDays = 14;
constexpr int countedDays = 28;

// The day n days after day, counted on UTC midnights so that no zone moves it.
QString shiftedDay(const QString &day, int n)
{
    return reviewDay(DateTime::parse(day + QStringLiteral("T00:00:00Z")).addDays(n));
}

} // namespace

int ReviewDebt::days() const
{
    QSet<QString> seen;
    for (const ReviewDayRow &row : rows)
        seen.insert(row.day);
    return int(seen.size());
}

QString reviewDebtFrom(const QString &today)
{
    return shiftedDay(today, -countedDays);
}

ReviewDebt reviewDebt(const QMap<QString, QStringList> &snapshots, const QSet<QString> &resolved,
    const QString &today)
{
    // Day texts order as dates when compared as texts.
    const QString listedFrom = shiftedDay(today, -listedDays);
    const QString from = reviewDebtFrom(today);
    ReviewDebt debt;
    for (auto entry = snapshots.cbegin(); entry != snapshots.cend(); ++entry) {
        const QString &day = entry.key();
        // The first day of the window is included and today is not. For 29 March the window starts
        // on 1 March and the listed part on 15 March.
        if (day >= today || day < from)
            continue;
        QSet<QString> seen;
        for (const QString &key : entry.value()) {
            // A key repeated within a day counts once, in the list as well as in stale.
            if (seen.contains(key))
                continue;
            seen.insert(key);
            if (resolved.contains(key))
                continue;
            const std::optional<ReviewDayRow> row = reviewRowOfKey(key);
            if (!row || row->day != day)
                continue;
            if (day < listedFrom)
                ++debt.stale;
            else
                debt.rows.append(*row);
        }
    }
    std::stable_sort(
        debt.rows.begin(), debt.rows.end(), [](const ReviewDayRow &a, const ReviewDayRow &b) {
            // Rows of the same day and reference but different kinds keep their snapshot order, as
            // the sort is stable.
            return a.day != b.day ? a.day < b.day : a.ref < b.ref;
        });
    return debt;
}

} // namespace lapidor
