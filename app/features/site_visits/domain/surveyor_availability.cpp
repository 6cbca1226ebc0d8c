/*
 * Works out when a surveyor can start a visit. Stored JSON becomes weekly windows and dated
 * exceptions, windowOn picks the window that holds on a date, and freeVisitStarts steps through it
 * and drops starts that come too early or collide with a visit. Windows are kept in minutes from
 * local midnight and turn into date-times only when a start is built. An empty window stands for a
 * day off.
 */
#include "features/site_visits/domain/surveyor_availability.h"

#include "features/shifts/domain/work_day.h"
#include "features/site_visits/domain/site_visit.h"

#include <algorithm>
#include <cmath>

namespace lapidor::site_visits {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int availabilityDayMinutes = 24 * 60;
constexpr int availabilityStepMinutes = 30;

// A window item: a number without its fraction, or none for null.
std::optional<double> availabilityItem(const Json &item)
{
    // Null and a wrong type part ways here: null only makes the window unreadable, while a text or
    // a boolean throws and ends the whole read.
    if (item.is_null())
        return std::nullopt;
    if (!item.is_number())
        throw TypeError(u"A day window holds numbers, not %1"_s.arg(jsonTypeName(item)));
    return std::trunc(item.get<double>());
}

} // namespace

QString availabilityClock(int minutes)
{
    // Both parts are padded to two digits: 545 gives "09:05".
    return u"%1:%2"_s.arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString DayWindow::label() const
{
    return availabilityClock(startMin) + u'–' + availabilityClock(endMin);
}

std::optional<DayWindow> DayWindow::fromJson(const Json &value)
{
    if (!value.is_array() || value.size() != 2)
        return std::nullopt;
    const std::optional<double> start = availabilityItem(value.at(0));
    const std::optional<double> end = availabilityItem(value.at(1));
    // The bounds are compared as doubles before the casts below, so a huge figure is refused and
    // can't overflow an int. [540.9, 1080] becomes 540 to 1080, but [600, 600.5] is refused
    // because both ends truncate to 600.
    if (!start || !end || *start < 0 || *end > availabilityDayMinutes || !(*start < *end))
        return std::nullopt;
    return DayWindow { int(*start), int(*end) };
}

Json DayWindow::toJson() const
{
    return Json::array({ startMin, endMin });
}

SurveyorAvailability SurveyorAvailability::defaults()
{
    SurveyorAvailability availability;
    for (int weekday = 1; weekday <= 6; ++weekday)
        availability.weekly.insert(weekday, DayWindow { 540, 1080 });
    return availability;
}

SurveyorAvailability SurveyorAvailability::fromMap(const Json &map)
{
    if (!map.is_object())
        return defaults();
    SurveyorAvailability availability;
    const auto weekly = map.find("weekly");
    if (weekly != map.end() && weekly->is_object()) {
        for (auto entry = weekly->begin(); entry != weekly->end(); ++entry) {
            bool isNumber = false;
            const int weekday = QString::fromStdString(entry.key()).toInt(&isNumber);
            // The window is read before the key is judged, so a mistyped item throws even under a
            // key that would be skipped.
            const std::optional<DayWindow> window = DayWindow::fromJson(entry.value());
            if (isNumber && weekday >= 1 && weekday <= 7 && window)
                availability.weekly.insert(weekday, *window);
        }
    } else {
        availability.weekly = defaults().weekly;
    }
    const auto exceptions = map.find("exceptions");
    if (exceptions != map.end() && exceptions->is_object()) {
        for (auto entry = exceptions->begin(); entry != exceptions->end(); ++entry) {
            // An unreadable window is stored as an empty optional, not skipped. Without the key,
            // windowOn would fall back to the weekday's hours and offer work on that date.
            availability.exceptions.insert(
                QString::fromStdString(entry.key()), DayWindow::fromJson(entry.value()));
        }
    }
    return availability;
}

std::optional<DayWindow> SurveyorAvailability::windowOn(const DateTime &day) const
{
    // Finding the key settles the day, even when its value is none.
    const auto exception = exceptions.constFind(dayKey(day));
    if (exception != exceptions.cend())
        return *exception;
    const auto window = weekly.constFind(day.toLocal().weekday());
    if (window == weekly.cend())
        return std::nullopt;
    return *window;
}

QList<DateTime> freeVisitStarts(const SurveyorAvailability &availability,
    const QList<SiteVisit> &visits, const DateTime &day, int durationMin, const DateTime &notBefore)
{
    QList<DateTime> starts;
    const std::optional<DayWindow> window = availability.windowOn(day);
    if (!window || durationMin < 1)
        return starts;

    const DateTime date = day.toLocal();
    const qint64 duration = qint64(durationMin) * 60;
    // The sum is made in 64 bits, so a very long duration can't overflow. A visit may end exactly
    // at closing: in 09:00–18:00 the last start for 120 minutes is 16:00, as 960 + 120 = 1080.
    for (int minute = window->startMin; minute + qint64(durationMin) <= window->endMin;
         minute += availabilityStepMinutes) {
        // Only the calendar date of the argument is used, so its time of day has no effect on the
        // starts.
        const DateTime start
            = DateTime::local(date.year(), date.month(), date.day(), minute / 60, minute % 60);
        if (start < notBefore)
            continue;
        const DateTime end = start.addSeconds(duration);
        // Strict comparisons on both sides let visits touch: a start at 10:00 for 120 minutes is
        // free beside a visit at 12:00, but not beside one at 11:30.
        const bool busy = std::any_of(visits.cbegin(), visits.cend(), [&](const SiteVisit &visit) {
            return !isCalledOff(visit.status) && start < visit.endsAt() && visit.plannedAt < end;
        });
        if (!busy)
            starts.append(start);
    }
    return starts;
}

} // namespace lapidor::site_visits
