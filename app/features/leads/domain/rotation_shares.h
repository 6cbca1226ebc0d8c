#pragma once

// Shift shares: the part of the day's working hours each rotation member actually works,
// which scales his fair share of new leads.

#include "core/utils/date_time.h"
#include "features/leads/domain/rotation_member.h"
#include "features/shifts/domain/work_day.h"

#include <QList>

namespace lapidor {

// The share of the working hours from startHour to endHour covered from the first span's
// start to the last span's end (the end of the working hours while that span is open); breaks
// and gaps are not subtracted. 1 for a day without spans or for hours that span no time;
// otherwise clamped to 0.05 … 1.
double shiftShareOf(const WorkDay &workDay, int endHour, int startHour);

// The shares of the work days dated on the day's local date; a later work day of a user
// replaces an earlier one.
ShiftShares shiftSharesOf(
    const QList<WorkDay> &workDays, const DateTime &day, int endHour, int startHour);

} // namespace lapidor
