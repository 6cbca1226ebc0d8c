#pragma once

#include "features/leads/domain/review_marks.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace lapidor {

// The marks of the morning review, kept on the server only.
class MorningReviewStore
{
public:
    virtual ~MorningReviewStore() = default;

    // The marks of that morning by their keys.
    virtual QCoro::Task<ReviewMarks> forDay(QString day) = 0;
    // Completes when the server has taken the mark.
    virtual QCoro::Task<void> resolve(ReviewMark mark) = 0;
};

// The keys of the rows each morning showed, and the keys resolved since a day.
class MorningReviewDebtStore
{
public:
    virtual ~MorningReviewDebtStore() = default;

    // Completes when the server has stored the keys of rows shown that morning.
    virtual QCoro::Task<void> snapshot(QString day, QStringList keys) = 0;
    // The keys snapshotted per day, from the first day on.
    virtual QCoro::Task<QMap<QString, QStringList>> snapshotsSince(QString firstDay) = 0;
    // The keys resolved since the first day.
    virtual QCoro::Task<QSet<QString>> resolvedSince(QString firstDay) = 0;
};

} // namespace lapidor
