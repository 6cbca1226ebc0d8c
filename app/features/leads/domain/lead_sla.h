#pragma once

// The first-touch promise: the settings (minutes and working hours), the deadline of a new
// lead, its standing against it, the overdue leads, the short text of an overdue time and the
// fields that record a first touch. Times are local wall-clock times, taken as they were read.

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "features/leads/domain/lead.h"

#include <QList>
#include <QString>

#include <optional>

namespace lapidor {

struct LeadSlaSettings
{
    int firstTouchMinutes = 15; // 1–1440
    int workStartHour = 9; // 0–23
    int workEndHour = 18; // 1–24

    friend bool operator==(const LeadSlaSettings &, const LeadSlaSettings &) = default;

    // The default for a value that is no object; each key truncated, out of its range its
    // default; an end not after the start becomes 18. A present key that is no number (or
    // beyond the integer range) is a TypeError.
    static LeadSlaSettings fromMap(const Json &value);
    // "firstTouchMinutes", "workStartHour", "workEndHour".
    Json toMap() const;
};

// The standing of one lead against its deadline at the moment now.
struct LeadSlaStatus
{
    DateTime dueAt;
    DateTime now;

    friend bool operator==(const LeadSlaStatus &, const LeadSlaStatus &) = default;

    bool isOverdue() const { return now > dueAt; }
    // Whole minutes past the deadline; 0 when not overdue.
    qint64 overdueMinutes() const;
};

// The minutes allowed for a lead received at that moment: the set minutes within working
// hours; outside them at least until an hour after the next start of the day. The hours are
// local: a time with a zone is read in local time.
int slaLimitMinutes(const DateTime &receivedAt, const LeadSlaSettings &settings);

// The deadline of a lead received at that moment: the set minutes of elapsed time within
// working hours; outside them the limit on the office calendar (a night of a clock change
// still ends at the start of the day plus an hour), or the set minutes when they reach
// further. In the zone flag of receivedAt.
DateTime slaDueAt(const DateTime &receivedAt, const LeadSlaSettings &settings);

// None for a lead already touched or past the first stage.
std::optional<LeadSlaStatus> leadSlaStatus(
    const Lead &lead, const DateTime &now, const LeadSlaSettings &settings);

// The overdue leads, received earliest first.
QList<Lead> overdueLeads(
    const QList<Lead> &leads, const DateTime &now, const LeadSlaSettings &settings);

// "59 мин", "1 ч", "1 ч 1 мин", "1 дн".
QString formatOverdue(qint64 minutes);

// The kind of touch written for a message sent to the customer.
inline constexpr QLatin1StringView messageOutTouch { "msg_out" };

// "firstTouchAt", "firstTouchBy" (null for an empty id), "firstTouchSrc"; none for a lead
// already touched or closed.
std::optional<Json> leadFirstTouchFields(const Lead &lead, const QString &userId,
    const DateTime &now, const QString &source = messageOutTouch);

} // namespace lapidor
