#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace lapidor::site_visits {

struct SiteVisit;

// Minutes from midnight as "HH:mm"; 1440 is "24:00".
QString availabilityClock(int minutes);

// The working hours of one day in minutes from local midnight, 0 ≤ start < end ≤ 1440.
struct DayWindow
{
    int startMin = 0;
    int endMin = 0;

    // "09:00–18:00"; the whole day is "00:00–24:00".
    QString label() const;

    // A list of exactly two numbers, truncated; none for another shape, a null item or a
    // window out of bounds. An item that is neither a number nor null is a TypeError.
    static std::optional<DayWindow> fromJson(const Json &value);
    Json toJson() const; // [startMin, endMin]

    friend bool operator==(const DayWindow &, const DayWindow &) = default;
};

// A surveyor's hours: a window per weekday (1 = Monday … 7 = Sunday; a missing day is off)
// and dated exceptions under their day keys ("2025-03-08"; none is a day off).
struct SurveyorAvailability
{
    QMap<int, DayWindow> weekly;
    QMap<QString, std::optional<DayWindow>> exceptions;

    // Monday to Saturday 09:00–18:00, Sunday off, no exceptions: what holds while the server
    // has nothing for the surveyor.
    static SurveyorAvailability defaults();
    // The stored document; anything but an object is the default. A "weekly" that is not an
    // object is the default week, while an object without a valid day is a week without work.
    // Every exception is kept, an unreadable window as a day off. A mistyped window item is a
    // TypeError.
    static SurveyorAvailability fromMap(const Json &map);

    // The window of the local date of the day: its exception when there is one, else its
    // weekday's; none on a day off.
    std::optional<DayWindow> windowOn(const DateTime &day) const;

    friend bool operator==(const SurveyorAvailability &, const SurveyorAvailability &) = default;
};

// The free starts, ascending, for a visit of durationMin minutes on the local date of the day:
// every 30 minutes from the window's start while the visit fits in the window, none before
// notBefore, none overlapping a visit that takes place (touching is fine). The visits are the
// surveyor's, chosen by the caller.
QList<DateTime> freeVisitStarts(const SurveyorAvailability &availability,
    const QList<SiteVisit> &visits, const DateTime &day, int durationMin,
    const DateTime &notBefore);

} // namespace lapidor::site_visits
