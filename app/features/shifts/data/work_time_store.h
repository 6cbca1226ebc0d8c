#pragma once

#include "features/shifts/domain/work_day.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

namespace lapidor {

// That the timesheet of a user for a month was approved, by whom and with how many minutes.
struct WorkTimeApproval
{
    QString approvedByName;
    int minutes = 0;
    QString userId;
    QString ym; // "YYYY-MM"

    friend bool operator==(const WorkTimeApproval &, const WorkTimeApproval &) = default;
};

// The road between the time features and the server's work days. Live: nothing is cached or
// queued, so every call needs the server.
class WorkTimeStore
{
public:
    virtual ~WorkTimeStore() = default;

    // The user's work days from one "YYYY-MM-DD" to another, both included; a single date has
    // from equal to to.
    virtual QCoro::Task<QList<WorkDay>> userDays(QString userId, QString from, QString to) = 0;
    // The days of every user of the organisation in the month "YYYY-MM".
    virtual QCoro::Task<QList<WorkDay>> monthDays(QString ym) = 0;
    // The approvals of the month, of one user when an id is given; a month is approved for a
    // user when the list asked with his id is not empty.
    virtual QCoro::Task<QList<WorkTimeApproval>> approvals(QString ym, QString userId = {}) = 0;
    // Writes the whole day; a refusal is a StateError with the server's words.
    virtual QCoro::Task<void> save(WorkDay day) = 0;
    // Records the approval; a refusal is a StateError with the server's words.
    virtual QCoro::Task<void> approve(WorkTimeApproval approval) = 0;
};

} // namespace lapidor
