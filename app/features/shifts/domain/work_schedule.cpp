/*
 * Reads and writes a work schedule and answers whether a date is a planned working day. The
 * pattern chooses the rule; the anchor is read for any pattern but matters only to the 2/2 cycle.
 */
#include "features/shifts/domain/work_schedule.h"

namespace lapidor {

namespace {

// These texts must match the ones fromMap compares with, or a written schedule would not read
// back.
const char *patternText(SchedulePattern pattern)
{
    switch (pattern) {
    case SchedulePattern::fiveTwo:
        return "5/2";
    case SchedulePattern::twoTwo:
        return "2/2";
    case SchedulePattern::daily:
        break;
    }
    return "daily";
}

// The local calendar date as a UTC midnight, so that a daylight saving change never makes a
// day of 23 or 25 hours.
DateTime civilDate(const DateTime &time)
{
    const DateTime local = time.toLocal();
    return DateTime::utc(local.year(), local.month(), local.day());
}

} // namespace

std::optional<WorkSchedule> WorkSchedule::fromMap(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto pattern = value.find("pattern");
    if (pattern == value.end() || !pattern->is_string())
        return std::nullopt;
    WorkSchedule schedule;
    const QString text = asString(*pattern);
    if (text == u"daily")
        schedule.pattern = SchedulePattern::daily;
    else if (text == u"5/2")
        schedule.pattern = SchedulePattern::fiveTwo;
    else if (text == u"2/2")
        schedule.pattern = SchedulePattern::twoTwo;
    else
        return std::nullopt;
    const auto anchor = value.find("anchor");
    if (anchor != value.end() && anchor->is_string())
        schedule.anchor = DateTime::tryParse(asString(*anchor));
    return schedule;
}

Json WorkSchedule::toMap() const
{
    Json map { { "pattern", patternText(pattern) } };
    if (anchor)
        map["anchor"] = anchor->toLocal().toIso8601().toStdString();
    return map;
}

bool WorkSchedule::isPlannedDay(const DateTime &date) const
{
    switch (pattern) {
    case SchedulePattern::twoTwo: {
        if (!anchor)
            return true;
        // Both sides are UTC midnights, so the difference is a whole number of days and the
        // division drops nothing.
        const qint64 n = civilDate(date).differenceMicroseconds(civilDate(*anchor))
            / (qint64(86'400) * 1'000'000);
        // The remainder takes the sign of n, so 4 is added to bring dates before the anchor into 0
        // to 3. The day before gives -1, then 3, a day off; three days before gives -3, then 1, a
        // working day.
        const qint64 phase = ((n % 4) + 4) % 4;
        return phase == 0 || phase == 1;
    }
    case SchedulePattern::fiveTwo:
        return date.toLocal().weekday() <= 5;
    case SchedulePattern::daily:
        break;
    }
    return true;
}

} // namespace lapidor
