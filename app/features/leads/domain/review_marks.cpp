/*
 * Converts review marks, and the keys that identify reviewed rows, to text or JSON and back. Two
 * tables tie kinds and actions to their stored codes, and lookups in both directions search them.
 * A key joins day, kind code and reference with underscores; reviewKey builds it and
 * reviewRowOfKey takes it apart, so the two must change together. stagesRef encodes a staff name
 * for use as a reference, and stagesName restores it. ReviewMark::toMap and fromMap share the
 * member names in the same way.
 */
#include "features/leads/domain/review_marks.h"

#include "core/utils/shown_text.h"

#include "features/leads/domain/lead_values.h"

#include <array>

namespace lapidor {

namespace {

constexpr qsizetype noteLimit = 500;
constexpr qsizetype falseAlarmNoteMinimum = 10;

// The code is stored in keys and marks, so changing one makes existing data unreadable. It must
// contain no underscore, because reviewRowOfKey ends the kind at the first one.
struct KindRow
{
    ReviewKind kind;
    const char *code;
};

const std::array<KindRow, 3> kindRows { {
    { ReviewKind::unanswered, "unanswered" },
    { ReviewKind::deferred, "deferred" },
    { ReviewKind::stages, "stages" },
} };

// The code is stored and read as Latin-1, while the label is only shown and needs UTF-8.
struct ActionRow
{
    ReviewAction action;
    const char *code;
    const char *label;
};

const std::array<ActionRow, 3> actionRows { {
    { ReviewAction::talked, "talked", "Поговорил с человеком" },
    { ReviewAction::take, "take", "Беру на себя" },
    { ReviewAction::falseAlarm, "false", "Ложное срабатывание" },
} };

QString paddedNumber(int value, int width)
{
    // The sign is added after padding, so -5 at width 4 gives "-0005" and not "00-5".
    const QString digits = QString::number(qAbs(value)).rightJustified(width, QLatin1Char('0'));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

// A text member, or empty when it is missing or of another type.
QString textOrEmpty(const Json &map, std::string_view key)
{
    const auto value = map.find(std::string(key));
    return value != map.end() && value->is_string() ? shownMember(key, asString(*value))
                                                    : QString();
}

// The note as it is stored: trimmed, at most 500 characters, cut between whole clusters.
QString storedNote(const QString &note)
{
    return saneText(note.trimmed(), noteLimit);
}

} // namespace

QString reviewKindCode(ReviewKind kind)
{
    for (const KindRow &row : kindRows) {
        if (row.kind == kind)
            return QString::fromLatin1(row.code);
    }
    // Reached only by a value that has no row in the table, so a new kind needs one there.
    return {};
}

std::optional<ReviewKind> reviewKindFromCode(QStringView code)
{
    for (const KindRow &row : kindRows) {
        if (code == QLatin1StringView(row.code))
            return row.kind;
    }
    return std::nullopt;
}

std::optional<ReviewKind> reviewKindFromCode(const Json &code)
{
    if (!code.is_string())
        return std::nullopt;
    return reviewKindFromCode(asString(code));
}

QString reviewActionCode(ReviewAction action)
{
    for (const ActionRow &row : actionRows) {
        if (row.action == action)
            return QString::fromLatin1(row.code);
    }
    return {};
}

QString reviewActionLabel(ReviewAction action)
{
    for (const ActionRow &row : actionRows) {
        if (row.action == action)
            return QString::fromUtf8(row.label);
    }
    return {};
}

std::optional<ReviewAction> reviewActionFromCode(QStringView code)
{
    for (const ActionRow &row : actionRows) {
        if (code == QLatin1StringView(row.code))
            return row.action;
    }
    return std::nullopt;
}

std::optional<ReviewAction> reviewActionFromCode(const Json &code)
{
    if (!code.is_string())
        return std::nullopt;
    return reviewActionFromCode(asString(code));
}

QList<ReviewAction> allReviewActions()
{
    // Follows the table, whose order is therefore the order callers get.
    QList<ReviewAction> actions;
    for (const ActionRow &row : actionRows)
        actions.append(row.action);
    return actions;
}

QString reviewDay(const DateTime &time)
{
    // Uses the time's own year, month and day without converting zones; the caller chooses local
    // or UTC beforehand. The fixed widths let day texts sort as dates.
    return paddedNumber(time.year(), 4) + QLatin1Char('-') + paddedNumber(time.month(), 2)
        + QLatin1Char('-') + paddedNumber(time.day(), 2);
}

QString reviewKey(const QString &day, ReviewKind kind, const QString &ref)
{
    return day + QLatin1Char('_') + reviewKindCode(kind) + QLatin1Char('_') + ref;
}

std::optional<ReviewDayRow> reviewRowOfKey(const QString &key)
{
    // The shortest accepted length is a day of 10 characters, an underscore and one more
    // character. The day's own characters are not checked here.
    if (key.size() < 12 || key.at(10) != QLatin1Char('_'))
        return std::nullopt;
    const QStringView rest = QStringView(key).mid(11);
    // Splitting at the first underscore leaves later ones to the reference: after the day,
    // "deferred_a_b" reads as kind "deferred" and reference "a_b". An empty kind or an empty
    // reference is refused below.
    const qsizetype split = rest.indexOf(QLatin1Char('_'));
    if (split <= 0 || split == rest.size() - 1)
        return std::nullopt;
    const std::optional<ReviewKind> kind = reviewKindFromCode(rest.left(split));
    if (!kind)
        return std::nullopt;
    return ReviewDayRow { key.left(10), *kind, rest.mid(split + 1).toString() };
}

QString stagesRef(const QString &name)
{
    QString ref = name;
    // The percent sign has to go first; otherwise the "%2F" made from a slash would itself turn
    // into "%252F". "a/b%" becomes "a%2Fb%25".
    ref.replace(QLatin1Char('%'), QStringLiteral("%25"));
    ref.replace(QLatin1Char('/'), QStringLiteral("%2F"));
    return ref;
}

QString stagesName(const QString &ref)
{
    QString name;
    name.reserve(ref.size());
    // A single pass decodes each sequence once: "%252F" gives "%" from its first three characters
    // and then copies "2F", restoring "%2F". Two successive replacements could decode it further,
    // to a slash. Any other percent sign is copied as it stands.
    for (qsizetype i = 0; i < ref.size();) {
        const QStringView next = QStringView(ref).mid(i, 3);
        if (next == QLatin1StringView("%2F")) {
            name.append(QLatin1Char('/'));
            i += 3;
        } else if (next == QLatin1StringView("%25")) {
            name.append(QLatin1Char('%'));
            i += 3;
        } else {
            name.append(ref.at(i));
            ++i;
        }
    }
    return name;
}

QString ReviewMark::key() const
{
    return reviewKey(day, kind, ref);
}

Json ReviewMark::toMap() const
{
    // The note is trimmed and cut only here, so the mark in memory may still hold a longer one.
    return Json { { "day", toJson(day) }, { "kind", toJson(reviewKindCode(kind)) },
        { "ref", toJson(ref) }, { "action", toJson(reviewActionCode(action)) },
        { "note", toJson(storedNote(note)) }, { "byId", toJson(byId) },
        { "byName", toJson(byName) }, { "at", toJson(at.toIso8601()) } };
}

std::optional<ReviewMark> ReviewMark::fromMap(const Json &map)
{
    if (!map.is_object())
        return std::nullopt;
    const auto member = [&map](std::string_view key) -> const Json & {
        // Static because the lambda returns a reference, which must outlive the call when the key
        // is missing.
        static const Json missing;
        const auto value = map.find(std::string(key));
        return value != map.end() ? *value : missing;
    };
    const std::optional<ReviewKind> kind = reviewKindFromCode(member("kind"));
    const std::optional<ReviewAction> action = reviewActionFromCode(member("action"));
    const std::optional<DateTime> at = leadDate(map, "at");
    const Json &day = member("day");
    const std::optional<QString> ref = jsonNonEmptyText(map, "ref");
    // Kind, action, time, day and a non-empty reference are required. The note and the person's id
    // and name may be missing and then read as empty.
    if (!kind || !action || !at || !day.is_string() || !ref)
        return std::nullopt;
    return ReviewMark { asString(day), *kind, *ref, *action, textOrEmpty(map, "note"),
        textOrEmpty(map, "byId"), textOrEmpty(map, "byName"), *at };
}

std::optional<QString> reviewNoteError(ReviewAction action, const QString &note)
{
    // Surrounding blanks do not count: 9 characters after trimming are refused and 10 pass. Other
    // actions need no note.
    if (action == ReviewAction::falseAlarm && note.trimmed().size() < falseAlarmNoteMinimum)
        return QStringLiteral("Напишите причину — не короче 10 знаков");
    return std::nullopt;
}

} // namespace lapidor
