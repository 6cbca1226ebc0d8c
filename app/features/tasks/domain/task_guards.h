#pragma once

#include "core/utils/errors.h"
#include "core/utils/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

// Rules that keep task data written on this machine readable and consistent until the server
// has seen it. Pure checks: they pass or throw, and change nothing.
class TaskGuards
{
public:
    TaskGuards() = delete;

    // The keys every task must hold as non-blank texts, in the order they are checked.
    static QStringList requiredTaskFields();

    // A change may leave a required key out but never blank it out: the first present one that
    // is not a text with something besides blanks fails with NamedArgumentError naming it.
    // ArgumentError when the changes are not an object.
    static void assertRequiredTaskFields(const Json &changes);

    // The statuses a task may move to from currentStatus; a missing status, or one without a
    // row of its own (CANCELLED, UNKNOWN), may only go back to PENDING. Kanban order.
    static QStringList allowedTransitions(const std::optional<QString> &currentStatus);

    // StateError when the move is not in the table. A missing current status is logged as
    // drift first. An unchanged status is not a move and must not be checked: it would fail.
    static void assertTransition(const QString &taskId, const std::optional<QString> &currentStatus,
        const QString &newStatus);
};

} // namespace lapidor
