#pragma once

#include "features/shifts/domain/work_day.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

namespace lapidor {

// The road between the time features and the server's work days. Live: nothing is cached or
// queued, so every call needs the server.
class WorkTimeStore
{
public:
    virtual ~WorkTimeStore() = default;

    // The user's work days from one "YYYY-MM-DD" to another, both included; a single date has
    // from equal to to.
    virtual QCoro::Task<QList<WorkDay>> userDays(QString userId, QString from, QString to) = 0;
};

} // namespace lapidor
