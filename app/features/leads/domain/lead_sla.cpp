/*
 * Works out by when a new lead must be answered and which leads have missed that moment.
 * slaLimitMinutes finds the allowance, slaDueAt turns it into an instant, leadSlaStatus pairs that
 * with now, and overdueLeads filters a list by the result. Inside working hours the allowance is
 * elapsed time; outside them it follows the office calendar. leadFirstTouchFields supplies the
 * fields whose firstTouchAt ends the wait.
 */
#include "features/leads/domain/lead_sla.h"

#include "core/utils/display_time.h"
#include "features/leads/domain/lead_values.h"

#include <algorithm>

namespace lapidor {

namespace {

int inRangeOrDefault(const Json &value, std::string_view key, int low, int high, int fallback)
{
    // The range is checked on the 64-bit value before narrowing, so 4294967297 falls back to the
    // default and does not wrap to 1.
    const std::optional<qint64> read = leadTruncatedInt(value, key);
    if (!read || *read < low || *read > high)
        return fallback;
    return int(*read);
}

} // namespace

LeadSlaSettings LeadSlaSettings::fromMap(const Json &value)
{
    LeadSlaSettings settings;
    if (!value.is_object())
        return settings;
    const LeadSlaSettings defaults;
    settings.firstTouchMinutes
        = inRangeOrDefault(value, "firstTouchMinutes", 1, 1440, defaults.firstTouchMinutes);
    settings.workStartHour
        = inRangeOrDefault(value, "workStartHour", 0, 23, defaults.workStartHour);
    // The end may be 24 because it is exclusive: the working day then runs to midnight.
    settings.workEndHour = inRangeOrDefault(value, "workEndHour", 1, 24, defaults.workEndHour);
    if (settings.workEndHour <= settings.workStartHour)
        settings.workEndHour = defaults.workEndHour;
    return settings;
}

Json LeadSlaSettings::toMap() const
{
    return Json { { "firstTouchMinutes", firstTouchMinutes }, { "workStartHour", workStartHour },
        { "workEndHour", workEndHour } };
}

qint64 LeadSlaStatus::overdueMinutes() const
{
    if (!isOverdue())
        return 0;
    // Integer division drops the seconds: 119 seconds late is 1 minute, and a lead 30 seconds late
    // is overdue with 0 minutes.
    return now.differenceMicroseconds(dueAt) / (60LL * 1000 * 1000);
}

int slaLimitMinutes(const DateTime &receivedAt, const LeadSlaSettings &settings)
{
    // Working hours are on the office clock: a time with a zone (a message's UTC stamp) is
    // read in local time first.
    const DateTime local = staffReadTime(receivedAt);
    const int hour = local.hour();
    // The start hour is included and the end hour is not: with 9 to 18, a lead at 18:00 is already
    // outside.
    if (settings.workStartHour <= hour && hour < settings.workEndHour)
        return settings.firstTouchMinutes;
    // Holds whole hours to the next start of work, kept non-negative by the double modulo. With a
    // start at 9, a lead at 20:30 gives −11, so 13 hours, and a wait of 780 − 30 + 60 = 810
    // minutes, which ends at 10:00.
    const int days = ((settings.workStartHour - hour) % 24 + 24) % 24;
    const int wait = days * 60 - local.minute() + 60;
    // A promise longer than the wait wins: 1440 minutes at 20:30 stays 1440.
    return std::max(settings.firstTouchMinutes, wait);
}

DateTime slaDueAt(const DateTime &receivedAt, const LeadSlaSettings &settings)
{
    const DateTime elapsed = receivedAt.addSeconds(qint64(settings.firstTouchMinutes) * 60);
    const DateTime local = staffReadTime(receivedAt);
    const int limit = slaLimitMinutes(receivedAt, settings);
    // Equality means working hours, or a promise at least as long as the wait; both are plain
    // elapsed time.
    if (limit == settings.firstTouchMinutes)
        return elapsed;
    // The wait runs to a time of day on the office clock: counted on the calendar, so that a
    // night with a clock change still ends at the start of the day plus an hour.
    const DateTime wall = DateTime::local(local.year(), local.month(), local.day(), local.hour(),
        local.minute() + limit, local.second(), local.millisecond(), local.microsecond());
    // On a night an hour shorter the calendar time can come before the promise has elapsed. With a
    // promise of 800 minutes and a wait of 810, only 750 minutes really pass by 10:00, so the
    // elapsed deadline is taken.
    const DateTime due = std::max(wall, elapsed);
    return receivedAt.isUtc() ? due.toUtc() : due.toLocal();
}

std::optional<LeadSlaStatus> leadSlaStatus(
    const Lead &lead, const DateTime &now, const LeadSlaSettings &settings)
{
    if (lead.firstTouchAt || lead.stage != LeadStage::inquiry)
        return std::nullopt;
    return LeadSlaStatus { slaDueAt(lead.receivedAt, settings), now };
}

QList<Lead> overdueLeads(
    const QList<Lead> &leads, const DateTime &now, const LeadSlaSettings &settings)
{
    QList<Lead> overdue;
    for (const Lead &lead : leads) {
        const std::optional<LeadSlaStatus> status = leadSlaStatus(lead, now, settings);
        if (status && status->isOverdue())
            overdue.append(lead);
    }
    // Leads received at the same instant keep their order from the input.
    std::stable_sort(overdue.begin(), overdue.end(),
        [](const Lead &a, const Lead &b) { return a.receivedAt < b.receivedAt; });
    return overdue;
}

QString formatOverdue(qint64 minutes)
{
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral(" мин");
    // Days are cut, not rounded, and the hours are dropped: 2879 minutes reads "1 дн".
    if (minutes >= 1440)
        return QString::number(minutes / 1440) + QStringLiteral(" дн");
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return QString::number(hours) + QStringLiteral(" ч");
    return QString::number(hours) + QStringLiteral(" ч ") + QString::number(rest)
        + QStringLiteral(" мин");
}

std::optional<Json> leadFirstTouchFields(
    const Lead &lead, const QString &userId, const DateTime &now, const QString &source)
{
    // Keeps the first touch from being moved by later messages. Unlike leadSlaStatus, it still
    // accepts an untouched lead that has left inquiry, as long as it is open.
    if (lead.firstTouchAt || isClosedLeadStage(lead.stage))
        return std::nullopt;
    return Json { { "firstTouchAt", leadDateJson(now) },
        { "firstTouchBy", userId.isEmpty() ? Json(nullptr) : toJson(userId) },
        { "firstTouchSrc", source } };
}

} // namespace lapidor
