#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <optional>

namespace lapidor {

// Stored as "daily", "5/2" and "2/2".
enum class SchedulePattern { daily, fiveTwo, twoTwo };

// On which days an employee's work is planned.
struct WorkSchedule
{
    SchedulePattern pattern = SchedulePattern::daily;
    std::optional<DateTime> anchor; // the first working day of a 2/2 cycle; only its date counts

    // None unless the value is an object whose "pattern" is exactly one of the stored texts;
    // an "anchor" that is no readable text leaves the schedule without one.
    static std::optional<WorkSchedule> fromMap(const Json &value);
    // "pattern", then "anchor" as local ISO-8601 text when there is one.
    Json toMap() const;

    // Whether work is planned on the local calendar date of the time: 2/2 counts whole days
    // from the anchor (anchor day and the next on, two off, backwards too; every day without an
    // anchor), 5/2 skips Saturday and Sunday, daily plans every day.
    bool isPlannedDay(const DateTime &date) const;

    friend bool operator==(const WorkSchedule &, const WorkSchedule &) = default;
};

} // namespace lapidor
