#pragma once

// One user's recorded working time on one calendar date, as the server keeps it: the records and
// their map form, the day and month keys, the minutes worked and the pure shift operations.

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace lapidor {

// A pause inside a span. A "lunch" is time off work; a "meeting" counts as working time.
struct WorkBreak
{
    DateTime start;
    std::optional<DateTime> end; // none while the break runs
    QString kind = QStringLiteral("lunch"); // "lunch" or "meeting"

    // None unless the value is an object whose "start" reads as a date-time. Any kind but
    // "meeting" reads as "lunch".
    static std::optional<WorkBreak> fromMap(const Json &value);
    // "start", "end" (null while running), "kind"; date-times as local ISO-8601 text.
    Json toMap() const;

    bool isMeeting() const { return kind == u"meeting"; }

    friend bool operator==(const WorkBreak &, const WorkBreak &) = default;
};

// One manual correction of a span or of one of its breaks.
struct WorkSpanEdit
{
    DateTime at;
    QString byName; // empty when unknown
    QString reason;
    std::optional<DateTime> prevStart; // none for a span the correction added
    std::optional<DateTime> prevEnd;
    bool breakEdit = false;
    std::optional<WorkBreak> breakBefore; // none when a break was added
    std::optional<WorkBreak> breakAfter; // none when a break was removed

    // None unless the value is an object with a readable "at" and a text "reason". A "byName"
    // that is neither missing, null nor a text is a TypeError.
    static std::optional<WorkSpanEdit> fromMap(const Json &value);
    // "at", "byName", "reason", "prevStart", "prevEnd"; a break correction adds "breakEdit",
    // "breakBefore" and "breakAfter".
    Json toMap() const;

    friend bool operator==(const WorkSpanEdit &, const WorkSpanEdit &) = default;
};

// One stretch of work between checking in and checking out.
struct WorkSpan
{
    DateTime start;
    std::optional<DateTime> end; // none while the span is open
    QList<WorkBreak> breaks;
    bool autoClosed = false; // closed by the forgotten-shift rule
    QList<WorkSpanEdit> edits; // oldest first
    std::optional<double> startLat;
    std::optional<double> startLng;

    // None unless the value is an object whose "start" reads as a date-time; unreadable
    // breaks and edits are left out. A "startLat" or "startLng" that is neither missing, null
    // nor a number is a TypeError.
    static std::optional<WorkSpan> fromMap(const Json &value);
    // "start", "end", "breaks", "autoClosed", then "edits" when there are any and "startLat",
    // "startLng" when both are known.
    Json toMap() const;

    // The last break while it has no end; none otherwise.
    std::optional<WorkBreak> openBreak() const;
    // Whole minutes from the start to the end (now while open) less the lunches, never below
    // zero. Each lunch is truncated on its own and not clipped to the span.
    int workedMinutes(const DateTime &now) const;
    // The lunches' whole minutes, each up to its end, else the span's end, else now.
    int breakMinutes(const DateTime &now) const;

    friend bool operator==(const WorkSpan &, const WorkSpan &) = default;
};

// One user's working day.
struct WorkDay
{
    QString userId;
    QString userName; // empty when the stored day has none
    QString date; // "YYYY-MM-DD"
    QList<WorkSpan> spans; // in the order stored

    // The last span while it has no end; none otherwise. Only the last span is ever open.
    std::optional<WorkSpan> openSpan() const;

    QString id() const; // workDayId of the user and the date
    QString month() const { return date.left(7); }
    bool hasEdited() const;
    bool hasAutoClosed() const;
    int workedMinutes(const DateTime &now) const;
    // Some single span has more than two hours of lunches; spans are not added together.
    bool longBreak(const DateTime &now) const;

    // "userId", "userName", "date", "month", "spans", as the server stores a day.
    Json toMap() const;

    // None unless "userId" is a text and "date" a text of exactly 10 characters; spans that do
    // not read are left out. A "userName" that is neither missing, null nor a text is a
    // TypeError, as are the mistyped optional keys of its spans and edits.
    static std::optional<WorkDay> fromMap(const Json &map);

    friend bool operator==(const WorkDay &, const WorkDay &) = default;
};

// "YYYY-MM-DD" of the local calendar date of the time: the year in plain decimal, month and
// day with two digits. Such keys compare in date order as plain text.
QString dayKey(const DateTime &time);
// "YYYY-MM" of the local date of the time.
QString monthKey(const DateTime &time);
// The stored id of a user's day: "u42_2024-05-03".
QString workDayId(const QString &userId, const QString &date);

enum class ShiftState { off, working, onBreak };

// The shift operations: each gives a new day and leaves the one given alone.

// Opens a span at now with the position, unless the day already has an open one. Without a
// day, a new one of the user on now's date.
WorkDay startShift(const std::optional<WorkDay> &day, std::optional<double> lat,
    std::optional<double> lng, const DateTime &now, const QString &userId, const QString &userName);
// A break of the kind ("meeting", anything else is a lunch) in the open span, unless one runs.
// StateError "Смена не начата" without an open span, as for endBreak and endShift.
WorkDay startBreak(const WorkDay &day, const DateTime &now, const QString &kind);
WorkDay endBreak(const WorkDay &day, const DateTime &now);
// Ends the open span, and its running break, at now.
WorkDay endShift(const WorkDay &day, const DateTime &now, bool autoClosed = false);
// How long after its start an open span may still be a shift in progress: a working day's
// reach. A shift may run past midnight; one open longer than this was forgotten.
inline constexpr int shiftReachHours = 16;

// The span is open and fewer than shiftReachHours have passed since its start.
bool mayStillRun(const WorkSpan &span, const DateTime &now);

// A span left open on an earlier date, and past the reach of a shift, ends at 18:00 of that
// date, or at 23:59:59 when it began at 18:00 or later, and never before its own start; none
// when nothing is to be closed.
std::optional<WorkDay> closeForgotten(const WorkDay &day, const DateTime &now);
// The day the shift actions work on at now: the latest day whose open span may still run (a
// shift begun before midnight stays on its start date), else the first day of now's date.
std::optional<WorkDay> currentWorkDay(const QList<WorkDay> &days, const DateTime &now);
ShiftState shiftStateOf(const std::optional<WorkDay> &day);
// "2 ч 05 мин".
QString formatWorked(int minutes);

} // namespace lapidor
