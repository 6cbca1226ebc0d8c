#pragma once

// The review debt: rows shown on earlier mornings and never resolved, found by comparing the
// day snapshots with the keys resolved since.

#include "features/leads/domain/review_marks.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace lapidor {

struct ReviewDebt
{
    // Unresolved rows of the 14 days before today, earliest day first, then by reference.
    QList<ReviewDayRow> rows;
    // Unresolved rows 15 to 28 days old: counted, not listed.
    int stale = 0;

    friend bool operator==(const ReviewDebt &, const ReviewDebt &) = default;

    // The number of different days among rows.
    int days() const;
};

// The first day the debt looks at: 28 days before today. FormatException for a day text that
// does not read as a date.
QString reviewDebtFrom(const QString &today);

// The debt of today from the keys snapshotted per day and the keys resolved since. Today's
// rows never count, rows older than 28 days are ignored, and a key snapshotted under a day
// other than its own is no row of that day. FormatException for an unreadable today.
ReviewDebt reviewDebt(const QMap<QString, QStringList> &snapshots, const QSet<QString> &resolved,
    const QString &today);

} // namespace lapidor
