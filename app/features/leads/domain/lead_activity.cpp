/*
 * Converts history entries, activities and their edits between JSON and structs, and checks what a
 * user may record, correct or remove. List readers drop an element that lacks its required fields
 * and keep the rest. A recorded activity is not rewritten: a correction or removal is a separate
 * ActivityEdit, filed under a key made from the activity's time, and LeadActivity::listFrom joins
 * the two on reading. The functions that create records only check and build them; the time and
 * the actor come from the caller, who also has to store the result.
 */
#include "features/leads/domain/lead_activity.h"

#include "core/utils/display_time.h"
#include "core/utils/errors.h"
#include "features/leads/domain/lead_values.h"

#include <algorithm>

namespace lapidor {

namespace {

// Counted in UTF-16 units, as QString::size does, so a character outside the basic plane takes
// two. The refusal text in checkedActivityBody spells the number out and must change with it.
constexpr qsizetype maxActivityLength = 1000;

// Leaves the key out when there is no text, for fields whose absence is meaningful in the stored
// form; "by" is instead written as null.
void putIfPresent(Json &map, const char *key, const std::optional<QString> &text)
{
    if (text)
        map[key] = *text;
}

// Stability matters: records with equal times keep their stored order, and for two corrections of
// the same moment that order decides which one wins.
template <typename T> void sortByTime(QList<T> &list)
{
    std::stable_sort(list.begin(), list.end(), [](const T &a, const T &b) { return a.at < b.at; });
}

// An empty note, or any text over the limit, is refused; trimmed text otherwise.
QString checkedActivityBody(LeadActivityKind kind, const QString &body)
{
    const QString text = body.trimmed();
    // Only a note needs text. A call already says something by its kind, so its body may be empty.
    if (kind == LeadActivityKind::note && text.isEmpty())
        throw NamedArgumentError(
            QStringLiteral("body"), toJson(body), QStringLiteral("Заметка пустая"));
    // Measured after trimming, so 1000 characters with spaces around them still pass.
    if (text.size() > maxActivityLength)
        throw NamedArgumentError(
            QStringLiteral("body"), toJson(body), QStringLiteral("Не длиннее 1000 знаков"));
    return text;
}

// An id without a name still reads as some employee; only when both are missing does the line say
// nobody.
QString ownerSide(const std::optional<QString> &name, const std::optional<QString> &id)
{
    if (name)
        return *name;
    return id ? QStringLiteral("сотрудник") : QStringLiteral("никто");
}

} // namespace

QString leadLogKindCode(LeadLogKind kind)
{
    return kind == LeadLogKind::stage ? QStringLiteral("STAGE") : QStringLiteral("OWNER");
}

std::optional<LeadLogKind> leadLogKindFromCode(const std::optional<QString> &code)
{
    // An optional without a value equals no text, so a missing code falls through both tests to
    // none.
    if (code == QLatin1String("STAGE"))
        return LeadLogKind::stage;
    if (code == QLatin1String("OWNER"))
        return LeadLogKind::owner;
    return std::nullopt;
}

std::optional<LeadLogEntry> LeadLogEntry::fromMap(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<LeadLogKind> kind = leadLogKindFromCode(leadText(value, "kind"));
    const std::optional<DateTime> at = leadDate(value, "at");
    if (!kind || !at)
        return std::nullopt;
    LeadLogEntry entry;
    entry.kind = *kind;
    entry.at = *at;
    entry.from = leadText(value, "from");
    entry.to = leadText(value, "to");
    entry.fromName = leadText(value, "fromName");
    entry.toName = leadText(value, "toName");
    entry.by = leadText(value, "by");
    entry.byName = leadText(value, "byName");
    entry.reason = leadText(value, "reason");
    entry.sub = leadText(value, "sub");
    entry.until = leadDate(value, "until");
    return entry;
}

QList<LeadLogEntry> LeadLogEntry::listFrom(const Json &value)
{
    QList<LeadLogEntry> entries;
    if (!value.is_array())
        return entries;
    entries.reserve(qsizetype(value.size()));
    for (const Json &element : value) {
        if (std::optional<LeadLogEntry> entry = fromMap(element))
            entries.append(std::move(*entry));
    }
    sortByTime(entries);
    return entries;
}

Json LeadLogEntry::toMap() const
{
    Json map = Json::object();
    map["kind"] = leadLogKindCode(kind);
    map["at"] = leadDateJson(at);
    map["from"] = toJson(from);
    map["to"] = toJson(to);
    putIfPresent(map, "fromName", fromName);
    putIfPresent(map, "toName", toName);
    map["by"] = toJson(by);
    putIfPresent(map, "byName", byName);
    putIfPresent(map, "reason", reason);
    putIfPresent(map, "sub", sub);
    if (until)
        map["until"] = leadDateJson(*until);
    return map;
}

QString LeadLogEntry::describe() const
{
    // An owner entry is worded from names and ids alone, its reason left out. With only a from id
    // and no new owner it reads "Ответственный: сотрудник → никто".
    if (kind == LeadLogKind::owner) {
        return QStringLiteral("Ответственный: ") + ownerSide(fromName, from) + QStringLiteral(" → ")
            + ownerSide(toName, to);
    }
    const QString target = leadStageLabel(leadStageFromCode(to));
    // A missing from marks the creation entry, which returns here before any details are gathered.
    if (!from)
        return QStringLiteral("Создано: ") + target;
    // Details keep a fixed order: loss reason, sub-reason, return date. A code that is not
    // recognised is skipped, and with no details at all the brackets are left out too.
    QStringList details;
    if (const std::optional<LostReason> lost = lostReasonFromCode(reason))
        details.append(lostReasonLabel(*lost));
    if (const std::optional<LeadSubReason> subReason = leadSubReasonFromCode(sub))
        details.append(leadSubReasonLabel(*subReason));
    if (until)
        details.append(QStringLiteral("до ") + displayDate(*until));
    QString text = leadStageLabel(leadStageFromCode(from)) + QStringLiteral(" → ") + target;
    if (!details.isEmpty())
        text += QStringLiteral(" (") + details.join(QStringLiteral(", ")) + QLatin1Char(')');
    return text;
}

// from stays empty on purpose: describe recognises the creation entry by that and words it as
// "Создано".
LeadLogEntry initialLeadLogEntry(const LeadActor &actor, const DateTime &now)
{
    LeadLogEntry entry;
    entry.kind = LeadLogKind::stage;
    entry.at = now;
    entry.to = leadStageCode(LeadStage::inquiry);
    entry.by = actor.signedId();
    entry.byName = actor.signedName();
    return entry;
}

QString leadActivityKindCode(LeadActivityKind kind)
{
    // There is no default branch, so a compiler that checks enum switches can point out a newly
    // added kind. The last kind leaves the switch and is answered below it.
    switch (kind) {
    case LeadActivityKind::note:
        return QStringLiteral("NOTE");
    case LeadActivityKind::callOk:
        return QStringLiteral("CALL_OK");
    case LeadActivityKind::callFail:
        break;
    }
    return QStringLiteral("CALL_FAIL");
}

QString leadActivityKindLabel(LeadActivityKind kind)
{
    switch (kind) {
    case LeadActivityKind::note:
        return QStringLiteral("Заметка");
    case LeadActivityKind::callOk:
        return QStringLiteral("Звонок, поговорили");
    case LeadActivityKind::callFail:
        break;
    }
    return QStringLiteral("Звонок, не дозвонились");
}

// Looks for the kind whose own code matches, so the codes are spelled in one place. A new kind
// must also be listed in allLeadActivityKinds, or LeadActivity::fromMap will drop its records.
std::optional<LeadActivityKind> leadActivityKindFromCode(const std::optional<QString> &code)
{
    for (LeadActivityKind kind : allLeadActivityKinds()) {
        if (code == leadActivityKindCode(kind))
            return kind;
    }
    return std::nullopt;
}

QList<LeadActivityKind> allLeadActivityKinds()
{
    return { LeadActivityKind::note, LeadActivityKind::callOk, LeadActivityKind::callFail };
}

std::optional<ActivityEdit> ActivityEdit::fromMap(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<DateTime> at = leadDate(value, "at");
    if (!at)
        return std::nullopt;
    ActivityEdit edit;
    edit.at = *at;
    const auto removal = value.find("delete");
    // Anything but a boolean true is no removal, and the edit then needs a text body to be
    // readable.
    edit.deletion = removal != value.end() && removal->is_boolean() && removal->get<bool>();
    if (!edit.deletion) {
        const auto body = value.find("body");
        if (body == value.end() || !body->is_string())
            return std::nullopt;
        // An empty text is kept, not refused: it is how the text of a call gets cleared.
        edit.body = saneText(asString(*body).trimmed());
    }
    edit.by = leadText(value, "by");
    edit.byName = leadText(value, "byName");
    return edit;
}

QHash<QString, QList<ActivityEdit>> ActivityEdit::mapFrom(const Json &value)
{
    QHash<QString, QList<ActivityEdit>> edits;
    if (!value.is_object())
        return edits;
    for (const auto &[key, list] : value.items()) {
        if (!list.is_array())
            continue;
        QList<ActivityEdit> readable;
        for (const Json &element : list) {
            if (std::optional<ActivityEdit> edit = fromMap(element))
                readable.append(std::move(*edit));
        }
        // The key is taken as it stands, without checking that such an activity exists. A list
        // with nothing readable is stored empty, which applying treats like no edits.
        edits.insert(QString::fromStdString(key), readable);
    }
    return edits;
}

Json ActivityEdit::toMap() const
{
    Json map = Json::object();
    map["at"] = leadDateJson(at);
    // A removal writes no body, in step with fromMap, which does not look at the body once
    // "delete" is true.
    if (deletion)
        map["delete"] = true;
    else
        map["body"] = body.value_or(QString());
    map["by"] = toJson(by);
    putIfPresent(map, "byName", byName);
    return map;
}

std::optional<LeadActivity> LeadActivity::fromMap(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const std::optional<LeadActivityKind> kind = leadActivityKindFromCode(leadText(value, "kind"));
    const std::optional<DateTime> at = leadDate(value, "at");
    if (!kind || !at)
        return std::nullopt;
    LeadActivity activity;
    activity.kind = *kind;
    activity.at = *at;
    // A missing body gives an empty one instead of losing the record, as calls may have no text.
    activity.body = leadText(value, "body").value_or(QString());
    activity.by = leadText(value, "by");
    activity.byName = leadText(value, "byName");
    return activity;
}

QList<LeadActivity> LeadActivity::listFrom(const Json &activities, const Json &edits)
{
    QList<LeadActivity> result;
    if (!activities.is_array())
        return result;
    const QHash<QString, QList<ActivityEdit>> editsByKey = ActivityEdit::mapFrom(edits);
    result.reserve(qsizetype(activities.size()));
    for (const Json &element : activities) {
        // Edits are looked up by the activity's time. An activity without any gets an empty list
        // and comes back unchanged.
        if (std::optional<LeadActivity> activity = fromMap(element))
            result.append(activity->applying(editsByKey.value(activityEditKey(activity->at))));
    }
    sortByTime(result);
    return result;
}

LeadActivity LeadActivity::applying(const QList<ActivityEdit> &edits) const
{
    if (edits.isEmpty())
        return *this;
    QList<ActivityEdit> sorted = edits;
    // The stored order of edits is not relied on. Corrections "B" at 10:05 and "A" at 10:00,
    // stored that way round, still end with "B" and editedAt 10:05.
    sortByTime(sorted);
    LeadActivity result = *this;
    for (const ActivityEdit &edit : sorted) {
        if (edit.deletion) {
            // Nothing later clears the flag, so a removal holds even when a correction follows it.
            // The loop goes on, and the body still takes the remaining corrections.
            result.deleted = true;
            continue;
        }
        result.body = edit.body.value_or(QString());
        result.editedAt = edit.at;
        result.editedByName = edit.byName;
    }
    return result;
}

// Writes the body this object holds now. Call it on the activity as recorded: after applying, the
// corrected text would be stored as if it were the first one.
Json LeadActivity::toMap() const
{
    Json map = Json::object();
    map["kind"] = leadActivityKindCode(kind);
    map["at"] = leadDateJson(at);
    map["body"] = body;
    map["by"] = toJson(by);
    putIfPresent(map, "byName", byName);
    return map;
}

// The time is the whole key, so it must survive storage to the microsecond or the edits no longer
// find their activity. A time 1.5 seconds after the epoch gives "a1500000".
QString activityEditKey(const DateTime &at)
{
    return QLatin1Char('a') + QString::number(at.microsecondsSinceEpoch());
}

LeadActivity newLeadActivity(
    LeadActivityKind kind, const QString &body, const LeadActor &actor, const DateTime &now)
{
    LeadActivity activity;
    activity.kind = kind;
    activity.body = checkedActivityBody(kind, body);
    activity.at = now;
    activity.by = actor.signedId();
    activity.byName = actor.signedName();
    return activity;
}

bool canEditActivity(const LeadActivity &activity, const QString &userId, bool isHead)
{
    // Comes before the head's right, so not even the head corrects a removed activity.
    if (activity.deleted)
        return false;
    if (isHead)
        return true;
    // An activity with no recorded author belongs to nobody here, which leaves it to the head.
    return activity.by && *activity.by == userId;
}

ActivityEdit newActivityEdit(const LeadActivity &activity, const QString &newBody,
    const LeadActor &actor, bool isHead, const DateTime &now)
{
    // Rights come before the text, so a user without them gets the StateError whatever was typed.
    if (!canEditActivity(activity, actor.id, isHead))
        throw StateError(QStringLiteral("Чужую запись исправляет только руководитель"));
    const QString text = checkedActivityBody(activity.kind, newBody);
    // Compares the trimmed text with the body passed in, so added outer spaces are no change. Pass
    // the activity with its edits applied, or the comparison is made against an outdated text.
    if (text == activity.body)
        throw NamedArgumentError(
            QStringLiteral("body"), toJson(newBody), QStringLiteral("Текст не изменился"));
    // The edit does not name its activity; the caller has to file it under activityEditKey of the
    // activity's time.
    ActivityEdit edit;
    edit.at = now;
    edit.body = text;
    edit.by = actor.signedId();
    edit.byName = actor.signedName();
    return edit;
}

ActivityEdit newActivityDeletion(
    const LeadActivity &activity, const LeadActor &actor, bool isHead, const DateTime &now)
{
    // Stricter than canEditActivity, which also admits the author: an author may correct an own
    // record but not remove it.
    if (!isHead || activity.deleted)
        throw StateError(QStringLiteral("Убирает запись только руководитель"));
    ActivityEdit edit;
    edit.at = now;
    edit.deletion = true;
    edit.by = actor.signedId();
    edit.byName = actor.signedName();
    return edit;
}

} // namespace lapidor
