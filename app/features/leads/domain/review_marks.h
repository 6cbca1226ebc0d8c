#pragma once

// The morning review: the kinds of reviewed rows, what was done about a row, the key that
// names one row of one morning, and the mark that resolves it.

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>

#include <optional>

namespace lapidor {

// The kind of a reviewed row; its reference is a lead id, or an escaped staff name (stagesRef)
// for stages.
enum class ReviewKind { unanswered, deferred, stages };

QString reviewKindCode(ReviewKind kind);
// The kind whose code equals the text exactly; none otherwise.
std::optional<ReviewKind> reviewKindFromCode(QStringView code);
// The same for a JSON value; none for a value that is not text.
std::optional<ReviewKind> reviewKindFromCode(const Json &code);
// A QString converts both ways: this overload settles which.
inline std::optional<ReviewKind> reviewKindFromCode(const QString &code)
{
    return reviewKindFromCode(QStringView(code));
}

// What was done about a row.
enum class ReviewAction { talked, take, falseAlarm };

QString reviewActionCode(ReviewAction action);
QString reviewActionLabel(ReviewAction action);
std::optional<ReviewAction> reviewActionFromCode(QStringView code);
std::optional<ReviewAction> reviewActionFromCode(const Json &code);
inline std::optional<ReviewAction> reviewActionFromCode(const QString &code)
{
    return reviewActionFromCode(QStringView(code));
}
// In the order in which they are offered.
QList<ReviewAction> allReviewActions();

// "YYYY-MM-DD" of the time's own calendar fields (UTC fields for a UTC time): the year of at
// least four digits.
QString reviewDay(const DateTime &time);

// Names one row of one morning: day, "_", kind code, "_", reference.
QString reviewKey(const QString &day, ReviewKind kind, const QString &ref);

// A row of one morning as its key names it.
struct ReviewDayRow
{
    QString day;
    ReviewKind kind = ReviewKind::unanswered;
    QString ref;

    friend bool operator==(const ReviewDayRow &, const ReviewDayRow &) = default;
};

// The row a key names; none for a key that is not one. The reference is all after the kind,
// so it may hold "_" itself.
std::optional<ReviewDayRow> reviewRowOfKey(const QString &key);

// A staff name as the reference of a stages row: "%" and "/" escaped, so that the name can sit
// in a key and in a path.
QString stagesRef(const QString &name);
// The name back, in one pass: "%252F" gives "%2F", not "/".
QString stagesName(const QString &ref);

// One resolution of one row. day is the morning the row was shown on, not the day it was
// resolved.
struct ReviewMark
{
    QString day;
    ReviewKind kind = ReviewKind::unanswered;
    QString ref;
    ReviewAction action = ReviewAction::talked;
    QString note;
    QString byId;
    QString byName;
    DateTime at;

    friend bool operator==(const ReviewMark &, const ReviewMark &) = default;

    QString key() const;

    // "day", "kind", "ref", "action", "note", "byId", "byName", "at" (ISO-8601 text). The note
    // is trimmed and cut to its first 500 characters.
    Json toMap() const;
    // None when the kind, the action or the time is missing or unreadable, or "day" or "ref" is
    // no text, or "ref" is empty. Other texts that are missing or mistyped read as empty.
    static std::optional<ReviewMark> fromMap(const Json &map);
};

// The marks of one morning by their keys.
using ReviewMarks = QMap<QString, ReviewMark>;

// Why a resolution note is not accepted; none when it is. A false alarm needs a reason of at
// least 10 characters, the other actions take any note.
std::optional<QString> reviewNoteError(ReviewAction action, const QString &note);

} // namespace lapidor
