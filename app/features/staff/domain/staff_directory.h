#pragma once

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

namespace lapidor {

// An active colleague as staff pickers list him.
struct StaffEntry
{
    QString id;
    QString name; // may be empty

    friend bool operator==(const StaffEntry &, const StaffEntry &) = default;
};

// The order of every staff list: by the lower-cased name compared code by code (no locale, so
// "ё" comes after "я"), nameless entries last.
QList<StaffEntry> sortStaff(QList<StaffEntry> entries);

// The active colleagues to pick from.
class StaffDirectory
{
public:
    virtual ~StaffDirectory() = default;
    // In sortStaff order.
    virtual QCoro::Task<QList<StaffEntry>> list() = 0;
};

} // namespace lapidor
