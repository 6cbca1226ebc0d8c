#pragma once

// One user's recorded working time on one calendar date, as the server keeps it. Only what is
// read back is modelled here: the readers of the stored map form, the open span and the day key.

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

    // None unless "userId" is a text and "date" a text of exactly 10 characters; spans that do
    // not read are left out. A "userName" that is neither missing, null nor a text is a
    // TypeError, as are the mistyped optional keys of its spans and edits.
    static std::optional<WorkDay> fromMap(const Json &map);

    friend bool operator==(const WorkDay &, const WorkDay &) = default;
};

// "YYYY-MM-DD" of the local calendar date of the time: the year in plain decimal, month and
// day with two digits. Such keys compare in date order as plain text.
QString dayKey(const DateTime &time);

} // namespace lapidor
