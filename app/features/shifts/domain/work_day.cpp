#include "features/shifts/domain/work_day.h"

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
    for (const Json &element : *member) {
        if (std::optional<Record> record = Record::fromMap(element))
            records.append(std::move(*record));
    }
    return records;
}

bool isTrue(const Json &object, const char *key)
{
    const auto member = object.find(key);
    return member != object.end() && member->is_boolean() && member->get<bool>();
}

QString twoDigits(int number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

} // namespace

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
    const QString byName = jsonOptString(value, "byName").value_or(QString());
    const std::optional<DateTime> at = readDate(value, "at");
    const auto reason = value.find("reason");
    if (!at || reason == value.end() || !reason->is_string())
        return std::nullopt;
    WorkSpanEdit edit;
    edit.at = *at;
    edit.byName = byName;
    edit.reason = asString(*reason);
    edit.prevStart = readDate(value, "prevStart");
    edit.prevEnd = readDate(value, "prevEnd");
    edit.breakEdit = isTrue(value, "breakEdit");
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
    const std::optional<double> startLat = jsonOptNum(value, "startLat");
    const std::optional<double> startLng = jsonOptNum(value, "startLng");
    const std::optional<DateTime> start = readDate(value, "start");
    if (!start)
        return std::nullopt;
    WorkSpan span;
    span.start = *start;
    span.end = readDate(value, "end");
    span.breaks = readList<WorkBreak>(value, "breaks");
    span.autoClosed = isTrue(value, "autoClosed");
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

std::optional<WorkDay> WorkDay::fromMap(const Json &map)
{
    if (!map.is_object())
        return std::nullopt;
    const QString userName = jsonOptString(map, "userName").value_or(QString());
    const auto userId = map.find("userId");
    const auto date = map.find("date");
    if (userId == map.end() || !userId->is_string() || date == map.end() || !date->is_string())
        return std::nullopt;
    WorkDay day;
    day.date = asString(*date);
    if (day.date.size() != 10)
        return std::nullopt;
    day.userId = asString(*userId);
    day.userName = userName;
    day.spans = readList<WorkSpan>(map, "spans");
    return day;
}

QString dayKey(const DateTime &time)
{
    const DateTime local = time.toLocal();
    return QString::number(local.year()) + QLatin1Char('-') + twoDigits(local.month())
        + QLatin1Char('-') + twoDigits(local.day());
}

} // namespace lapidor
