/*
 * Turns stored JSON into one user's day of spans and breaks and back, sums the minutes, and
 * applies the shift operations to copies of a day. A record that does not read gives none and the
 * list holding it drops it, so a break without a readable start does not lose the day. The state
 * lives in the last elements: a day is on shift while its last span has no end, and on a break
 * while that span's last break has none. So startBreak, endBreak and endShift copy the last span,
 * change it and put it back with withLast.
 */
#include "features/shifts/domain/work_day.h"

#include "core/utils/errors.h"

#include <algorithm>

namespace lapidor {

namespace {

// A stored date-time: ISO-8601 text; anything else, or text that does not parse, is none.
std::optional<DateTime> readDate(const Json &object, const char *key)
{
    const auto member = object.find(key);
    if (member == object.end() || !member->is_string())
        return std::nullopt;
    return DateTime::tryParse(asString(*member));
}

// Elements of the list under key that read, in order; nothing when it is no list.
template <typename Record> QList<Record> readList(const Json &object, const char *key)
{
    QList<Record> records;
    const auto member = object.find(key);
    if (member == object.end() || !member->is_array())
        return records;
    // Only a none is skipped. An exception thrown by fromMap, such as the one for a mistyped
    // optional key, passes through and ends the whole read.
    for (const Json &element : *member) {
        if (std::optional<Record> record = Record::fromMap(element))
            records.append(std::move(*record));
    }
    return records;
}

// The width of two is a minimum: 5 gives "05", 12 stays "12".
QString twoDigits(int number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

// A missing time is written as null and not left out. readDate accepts only text, so the null
// comes back as none and an open end survives the round trip.
Json timeJson(const std::optional<DateTime> &time)
{
    return time ? Json(time->toLocal().toIso8601().toStdString()) : Json(nullptr);
}

// Whole minutes of elapsed time from a to b, truncated; 0 unless b is after a.
int minutesBetween(const DateTime &a, const DateTime &b)
{
    if (!(b > a))
        return 0;
    // The difference is in microseconds, 60'000'000 to the minute: 90 seconds give 1, 59 seconds
    // give 0.
    return int(b.differenceMicroseconds(a) / 60'000'000);
}

// Begins as an array so that an empty list is still written as a list.
template <typename Record> Json mapList(const QList<Record> &records)
{
    Json list = Json::array();
    for (const Record &record : records)
        list.push_back(record.toMap());
    return list;
}

const QString notStarted = QStringLiteral("Смена не начата");

// Gives a copy of the open span. Changes to it do not reach the day until withLast stores it.
WorkSpan requireOpen(const WorkDay &day)
{
    std::optional<WorkSpan> open = day.openSpan();
    if (!open)
        throw StateError(notStarted);
    return *open;
}

// Takes the day by value, so the caller's day stays as it was. The day must have a span, because
// last() needs an element; the callers go through requireOpen first, which throws for a day
// without one.
WorkDay withLast(WorkDay day, WorkSpan span)
{
    day.spans.last() = std::move(span);
    return day;
}

} // namespace

Json WorkBreak::toMap() const
{
    return Json { { "start", timeJson(start) }, { "end", timeJson(end) },
        { "kind", kind.toStdString() } };
}

Json WorkSpanEdit::toMap() const
{
    Json map { { "at", timeJson(at) }, { "byName", byName.toStdString() },
        { "reason", reason.toStdString() }, { "prevStart", timeJson(prevStart) },
        { "prevEnd", timeJson(prevEnd) } };
    // The three keys are written together. A null on one side is read back as none, since
    // WorkBreak::fromMap takes only objects.
    if (breakEdit) {
        map["breakEdit"] = true;
        map["breakBefore"] = breakBefore ? breakBefore->toMap() : Json(nullptr);
        map["breakAfter"] = breakAfter ? breakAfter->toMap() : Json(nullptr);
    }
    return map;
}

Json WorkSpan::toMap() const
{
    Json map { { "start", timeJson(start) }, { "end", timeJson(end) },
        { "breaks", mapList(breaks) }, { "autoClosed", autoClosed } };
    if (!edits.isEmpty())
        map["edits"] = mapList(edits);
    if (startLat && startLng) {
        map["startLat"] = *startLat;
        map["startLng"] = *startLng;
    }
    return map;
}

// Emptiness is tested first because constLast needs an element. The result is a copy: to end the
// break a caller has to write to breaks.last(), as endBreak and endShift do.
std::optional<WorkBreak> WorkSpan::openBreak() const
{
    if (breaks.isEmpty() || breaks.constLast().end)
        return std::nullopt;
    return breaks.constLast();
}

// From 09:00 to 18:00 with a lunch of 45 minutes and a meeting of an hour this is 540 - 45 = 495;
// the meeting takes nothing off. A running lunch is measured up to the same moment as the open
// span, so the result stands nearly still while it lasts.
int WorkSpan::workedMinutes(const DateTime &now) const
{
    const DateTime spanEnd = end.value_or(now);
    int minutes = minutesBetween(start, spanEnd);
    for (const WorkBreak &pause : breaks) {
        if (!pause.isMeeting())
            minutes -= minutesBetween(pause.start, pause.end.value_or(spanEnd));
    }
    // Lunches may add up to more than the span: 10 minutes of span with a stored lunch of 30 would
    // give -20.
    return std::max(minutes, 0);
}

int WorkSpan::breakMinutes(const DateTime &now) const
{
    const DateTime spanEnd = end.value_or(now);
    int minutes = 0;
    for (const WorkBreak &pause : breaks) {
        if (!pause.isMeeting())
            minutes += minutesBetween(pause.start, pause.end.value_or(spanEnd));
    }
    return minutes;
}

std::optional<WorkBreak> WorkBreak::fromMap(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<DateTime> start = readDate(value, "start");
    if (!start)
        return std::nullopt;
    WorkBreak result;
    result.start = *start;
    result.end = readDate(value, "end");
    const auto kind = value.find("kind");
    const bool meeting = kind != value.end() && kind->is_string() && asString(*kind) == u"meeting";
    result.kind = meeting ? QStringLiteral("meeting") : QStringLiteral("lunch");
    return result;
}

std::optional<WorkSpanEdit> WorkSpanEdit::fromMap(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    // The typed key first, so that a mistyped one fails even in an edit that is dropped.
    const QString byName = saneText(jsonOptString(value, "byName").value_or(QString()));
    const std::optional<DateTime> at = readDate(value, "at");
    const auto reason = value.find("reason");
    if (!at || reason == value.end() || !reason->is_string())
        return std::nullopt;
    WorkSpanEdit edit;
    edit.at = *at;
    edit.byName = byName;
    edit.reason = saneText(asString(*reason));
    edit.prevStart = readDate(value, "prevStart");
    edit.prevEnd = readDate(value, "prevEnd");
    edit.breakEdit = jsonIsTrue(value, "breakEdit");
    if (const auto before = value.find("breakBefore"); before != value.end())
        edit.breakBefore = WorkBreak::fromMap(*before);
    if (const auto after = value.find("breakAfter"); after != value.end())
        edit.breakAfter = WorkBreak::fromMap(*after);
    return edit;
}

std::optional<WorkSpan> WorkSpan::fromMap(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    // Both coordinates are read before the start is checked, so a mistyped one throws even when
    // the span itself would be dropped.
    const std::optional<double> startLat = jsonOptNum(value, "startLat");
    const std::optional<double> startLng = jsonOptNum(value, "startLng");
    const std::optional<DateTime> start = readDate(value, "start");
    if (!start)
        return std::nullopt;
    WorkSpan span;
    span.start = *start;
    // An end that is missing or does not parse becomes none, which makes the span open if it is
    // the last of its day.
    span.end = readDate(value, "end");
    span.breaks = readList<WorkBreak>(value, "breaks");
    span.autoClosed = jsonIsTrue(value, "autoClosed");
    span.edits = readList<WorkSpanEdit>(value, "edits");
    span.startLat = startLat;
    span.startLng = startLng;
    return span;
}

std::optional<WorkSpan> WorkDay::openSpan() const
{
    if (spans.isEmpty() || spans.constLast().end)
        return std::nullopt;
    return spans.constLast();
}

QString WorkDay::id() const
{
    return workDayId(userId, date);
}

bool WorkDay::hasEdited() const
{
    return std::ranges::any_of(spans, [](const WorkSpan &span) { return !span.edits.isEmpty(); });
}

bool WorkDay::hasAutoClosed() const
{
    // The pointer to the data member serves as the test: any_of reads autoClosed from the spans.
    return std::ranges::any_of(spans, &WorkSpan::autoClosed);
}

int WorkDay::workedMinutes(const DateTime &now) const
{
    int minutes = 0;
    for (const WorkSpan &span : spans)
        minutes += span.workedMinutes(now);
    return minutes;
}

// Exactly 120 minutes is not yet long. Lunches of 70 and 60 minutes in one span make 130 and
// count; the same two in separate spans do not.
bool WorkDay::longBreak(const DateTime &now) const
{
    return std::ranges::any_of(
        spans, [&now](const WorkSpan &span) { return span.breakMinutes(now) > 120; });
}

// The month is derived from the date at writing, and fromMap does not read it back, so the date
// alone decides.
Json WorkDay::toMap() const
{
    return Json { { "userId", userId.toStdString() }, { "userName", userName.toStdString() },
        { "date", date.toStdString() }, { "month", month().toStdString() },
        { "spans", mapList(spans) } };
}

std::optional<WorkDay> WorkDay::fromMap(const Json &map)
{
    if (!map.is_object())
        return std::nullopt;
    const QString userName = saneText(jsonOptString(map, "userName").value_or(QString()));
    const auto userId = map.find("userId");
    const auto date = map.find("date");
    if (userId == map.end() || !userId->is_string() || date == map.end() || !date->is_string())
        return std::nullopt;
    WorkDay day;
    day.date = asString(*date);
    // Only the length is checked: "2024-5-3" has 8 characters and is refused, while other text of
    // 10 characters passes. That is why closeForgotten counts the parts of the date again.
    if (day.date.size() != 10)
        return std::nullopt;
    day.userId = asString(*userId);
    day.userName = userName;
    day.spans = readList<WorkSpan>(map, "spans");
    return day;
}

// The time is made local before its date is taken: 22:30 UTC on 3 May belongs to 4 May where the
// clock is three hours ahead.
QString dayKey(const DateTime &time)
{
    const DateTime local = time.toLocal();
    return QString::number(local.year()) + QLatin1Char('-') + twoDigits(local.month())
        + QLatin1Char('-') + twoDigits(local.day());
}

QString monthKey(const DateTime &time)
{
    const QString day = dayKey(time);
    // Cuts the "-03" off the end, so the length of the year does not matter.
    return day.left(day.size() - 3);
}

QString workDayId(const QString &userId, const QString &date)
{
    return userId + QLatin1Char('_') + date;
}

WorkDay startShift(const std::optional<WorkDay> &day, std::optional<double> lat,
    std::optional<double> lng, const DateTime &now, const QString &userId, const QString &userName)
{
    // userId and userName serve only a new day; a day that is passed in keeps its own user, name
    // and date.
    WorkDay result = day ? *day : WorkDay { userId, userName, dayKey(now), {} };
    if (result.openSpan())
        return result;
    WorkSpan span;
    span.start = now;
    span.startLat = lat;
    span.startLng = lng;
    result.spans.append(std::move(span));
    return result;
}

WorkDay startBreak(const WorkDay &day, const DateTime &now, const QString &kind)
{
    WorkSpan span = requireOpen(day);
    // A running break makes this a repeated request, answered with the unchanged day, whereas a
    // day without an open span throws in requireOpen.
    if (span.openBreak())
        return day;
    span.breaks.append(WorkBreak { now, std::nullopt,
        kind == u"meeting" ? QStringLiteral("meeting") : QStringLiteral("lunch") });
    return withLast(day, std::move(span));
}

WorkDay endBreak(const WorkDay &day, const DateTime &now)
{
    WorkSpan span = requireOpen(day);
    if (!span.openBreak())
        return day;
    // openBreak gave a copy, so the end is written to the list element itself.
    span.breaks.last().end = now;
    return withLast(day, std::move(span));
}

WorkDay endShift(const WorkDay &day, const DateTime &now, bool autoClosed)
{
    WorkSpan span = requireOpen(day);
    // A closed span must not keep a running break. Lunch since 13:00 and the shift ended at 13:20
    // leaves a lunch of 20 minutes.
    if (span.openBreak())
        span.breaks.last().end = now;
    span.end = now;
    span.autoClosed = autoClosed;
    return withLast(day, std::move(span));
}

bool mayStillRun(const WorkSpan &span, const DateTime &now)
{
    // Widened to 64 bits before multiplying: 16 hours are 57,600,000,000 microseconds, too many
    // for a 32-bit int. At exactly 16 hours the span no longer counts as running.
    constexpr qint64 reach = qint64(shiftReachHours) * 3600 * 1'000'000;
    return !span.end && now.differenceMicroseconds(span.start) < reach;
}

std::optional<WorkDay> closeForgotten(const WorkDay &day, const DateTime &now)
{
    const std::optional<WorkSpan> open = day.openSpan();
    // The keys are compared as text. A span open since 22:00 on 3 May is left alone at 01:00 on 4
    // May, being three hours old, and is closed from 14:00 on, when 16 hours have passed.
    if (!open || !(day.date < dayKey(now)) || mayStillRun(*open, now))
        return std::nullopt;
    const QStringList parts = day.date.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return std::nullopt;
    const int year = parts[0].toInt();
    const int month = parts[1].toInt();
    const int date = parts[2].toInt();
    DateTime closeAt = DateTime::local(year, month, date, 18);
    if (!(closeAt > open->start))
        closeAt = DateTime::local(year, month, date, 23, 59, 59);
    // The span may have begun later than its day's date says, because startShift appends to
    // whatever day it is given. Such a span ends at its own start and counts 0 minutes.
    if (closeAt < open->start)
        closeAt = open->start;
    // endShift also ends a running break at closeAt. If that break began after closeAt,
    // minutesBetween counts it as 0.
    return endShift(day, closeAt, true);
}

// Among running days the later date wins, and of two with the same date the first in the list. At
// 01:00 on 4 May a shift open since 22:00 on 3 May gives the day of 3 May, even if 4 May has a day
// with no open span. running points into the list, and the result is a copy.
std::optional<WorkDay> currentWorkDay(const QList<WorkDay> &days, const DateTime &now)
{
    const WorkDay *running = nullptr;
    for (const WorkDay &day : days) {
        const std::optional<WorkSpan> open = day.openSpan();
        if (open && mayStillRun(*open, now) && (!running || running->date < day.date))
            running = &day;
    }
    if (running)
        return *running;
    const QString today = dayKey(now);
    const auto found = std::ranges::find(days, today, &WorkDay::date);
    if (found == days.end())
        return std::nullopt;
    return *found;
}

ShiftState shiftStateOf(const std::optional<WorkDay> &day)
{
    const std::optional<WorkSpan> open = day ? day->openSpan() : std::nullopt;
    if (!open)
        return ShiftState::off;
    return open->openBreak() ? ShiftState::onBreak : ShiftState::working;
}

QString formatWorked(int minutes)
{
    // 125 minutes give 2 whole hours and a rest of 5, padded to "05".
    const int rest = ((minutes % 60) + 60) % 60;
    return QString::number(minutes / 60) + QStringLiteral(" ч ") + twoDigits(rest)
        + QStringLiteral(" мин");
}

} // namespace lapidor
