#pragma once

// The two logs inside a lead document: its history (stage and owner changes, written by the
// system) and its activities (notes and calls recorded by hand, corrected and removed by
// edits kept beside them), with the rules for recording, correcting and removing activities.

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "features/leads/domain/lead_codes.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace lapidor {

enum class LeadLogKind { stage, owner };

QString leadLogKindCode(LeadLogKind kind);
// Compared exactly; none for none or an unknown code.
std::optional<LeadLogKind> leadLogKindFromCode(const std::optional<QString> &code);

// One history entry. A stage entry holds stage codes in from/to (no from for the creation
// entry) and a loss reason, sub-reason and return date where they apply; an owner entry holds
// user ids in from/to (none = nobody), the names beside them and the reason of the change
// ("auto", "sla"; none for a manual change).
struct LeadLogEntry
{
    LeadLogKind kind = LeadLogKind::stage;
    DateTime at;
    std::optional<QString> from;
    std::optional<QString> to;
    std::optional<QString> fromName;
    std::optional<QString> toName;
    std::optional<QString> by;
    std::optional<QString> byName;
    std::optional<QString> reason;
    std::optional<QString> sub;
    std::optional<DateTime> until;

    friend bool operator==(const LeadLogEntry &, const LeadLogEntry &) = default;

    // None for a value that is not an object or has no known kind or readable "at".
    static std::optional<LeadLogEntry> fromMap(const Json &value);
    // Readable entries, earliest first; empty when the value is not a list.
    static QList<LeadLogEntry> listFrom(const Json &value);
    // "kind", "at", "from", "to" (null when none), "fromName", "toName" (when present), "by"
    // (null when none), then "byName", "reason", "sub", "until" when present. Dates as text.
    Json toMap() const;
    // One line of Russian for the feed.
    QString describe() const;
};

// The first history entry of a new lead.
LeadLogEntry initialLeadLogEntry(const LeadActor &actor, const DateTime &now);

enum class LeadActivityKind { note, callOk, callFail };

QString leadActivityKindCode(LeadActivityKind kind);
QString leadActivityKindLabel(LeadActivityKind kind);
std::optional<LeadActivityKind> leadActivityKindFromCode(const std::optional<QString> &code);
QList<LeadActivityKind> allLeadActivityKinds();

// One correction (a new body) or removal of an activity.
struct ActivityEdit
{
    DateTime at;
    std::optional<QString> body; // none for a removal
    std::optional<QString> by;
    std::optional<QString> byName;
    bool deletion = false;

    friend bool operator==(const ActivityEdit &, const ActivityEdit &) = default;

    // None for a value that is not an object, has no readable "at", or is neither a removal
    // nor carries a text body.
    static std::optional<ActivityEdit> fromMap(const Json &value);
    // Activity key → its readable edits in stored order; keys whose value is no list are
    // skipped; empty when the value is not an object.
    static QHash<QString, QList<ActivityEdit>> mapFrom(const Json &value);
    // "at", then "delete": true or "body", then "by" (null when none), "byName" when present.
    Json toMap() const;
};

// One activity as shown: the recorded one with its edits applied.
struct LeadActivity
{
    LeadActivityKind kind = LeadActivityKind::note;
    DateTime at; // also its identity: the key of its edits
    QString body;
    std::optional<QString> by;
    std::optional<QString> byName;
    std::optional<DateTime> editedAt;
    std::optional<QString> editedByName;
    bool deleted = false;

    friend bool operator==(const LeadActivity &, const LeadActivity &) = default;

    // None for a value that is not an object or has no known kind or readable "at".
    static std::optional<LeadActivity> fromMap(const Json &value);
    // The readable activities with the edits stored under their keys applied, earliest first;
    // empty when activities is not a list.
    static QList<LeadActivity> listFrom(const Json &activities, const Json &edits);
    // The activity with the edits applied: the body of the latest correction, removed when any
    // edit is a removal.
    LeadActivity applying(const QList<ActivityEdit> &edits) const;
    // "kind", "at", "body", "by" (null when none), "byName" when present. Edits are not part.
    Json toMap() const;
};

// The key of an activity's edits in "activityEdits": "a" + microseconds since the epoch of its
// time.
QString activityEditKey(const DateTime &at);

// A new activity; NamedArgumentError on "body" for an empty note or a text over 1000
// characters.
LeadActivity newLeadActivity(
    LeadActivityKind kind, const QString &body, const LeadActor &actor, const DateTime &now);

// Whether the user may correct the activity: never a removed one; the head any other; others
// only their own.
bool canEditActivity(const LeadActivity &activity, const QString &userId, bool isHead);

// A correction; StateError when the user may not correct it, NamedArgumentError on "body" for
// an empty note, a text over 1000 characters or an unchanged text.
ActivityEdit newActivityEdit(const LeadActivity &activity, const QString &newBody,
    const LeadActor &actor, bool isHead, const DateTime &now);

// A removal; StateError unless the user is the head and the activity is not removed yet.
ActivityEdit newActivityDeletion(
    const LeadActivity &activity, const LeadActor &actor, bool isHead, const DateTime &now);

} // namespace lapidor
