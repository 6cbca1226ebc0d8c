/*
 * Decides which task status may follow which, and refuses changes that would blank a key a task
 * cannot do without. Both assert functions take their rule from a list function beside them,
 * allowedTransitions or requiredTaskFields, so editing a list changes the check and the error text
 * together. Nothing is read from storage: the caller brings the current status or the changes
 * object.
 */
#include "features/tasks/domain/task_guards.h"

#include "features/tasks/domain/task.h"

#include <QLoggingCategory>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcKanban, "kanban", QtWarningMsg)

QString targetsText(const QStringList &targets)
{
    return QLatin1Char('{') + targets.join(QLatin1String(", ")) + QLatin1Char('}');
}

bool isNonBlankText(const Json &value)
{
    // The type test comes first, so asString only sees texts; null, 5 and "  " all give false.
    return value.is_string() && !asString(value).trimmed().isEmpty();
}

} // namespace

QStringList TaskGuards::requiredTaskFields()
{
    return { QStringLiteral("orderId"), QStringLiteral("type"), QStringLiteral("stage"),
        QStringLiteral("status") };
}

void TaskGuards::assertRequiredTaskFields(const Json &changes)
{
    if (!changes.is_object())
        throw ArgumentError(QStringLiteral("Invalid argument (changes): not a JSON object"));
    for (const QString &key : requiredTaskFields()) {
        const auto it = changes.find(key.toStdString());
        // An absent key passes, so {"notes": null} is accepted while {"stage": null} throws.
        if (it == changes.end() || isNonBlankText(*it))
            continue;
        throw NamedArgumentError(key, *it,
            QStringLiteral("must stay a non-empty string — Task.") + key
                + QStringLiteral(" is required, and null would erase it, breaking Task.fromJson "
                                 "forever"));
    }
}

QStringList TaskGuards::allowedTransitions(const std::optional<QString> &currentStatus)
{
    // A missing status becomes an empty text, which matches no row below and so falls through to
    // the last return.
    const QString from = currentStatus.value_or(QString());
    if (from == TaskStatus::pending)
        return { TaskStatus::inProgress, TaskStatus::completed };
    if (from == TaskStatus::inProgress)
        return { TaskStatus::paused, TaskStatus::completed };
    if (from == TaskStatus::paused)
        return { TaskStatus::inProgress, TaskStatus::completed };
    if (from == TaskStatus::completed)
        return {};
    return { TaskStatus::pending };
}

void TaskGuards::assertTransition(
    const QString &taskId, const std::optional<QString> &currentStatus, const QString &newStatus)
{
    const QStringList allowed = allowedTransitions(currentStatus);
    if (!currentStatus) {
        qCWarning(lcKanban).noquote() << QStringLiteral("Task status drift: taskId=") + taskId
                + QStringLiteral(" raw=null (трактуем как ") + TaskStatus::unknown
                + QStringLiteral(", разрешён только возврат в ") + targetsText(allowed)
                + QLatin1Char(')');
    }
    if (allowed.contains(newStatus))
        return;
    // A missing status is reported as UNKNOWN, an unlisted one under its own text: CANCELLED ->
    // PAUSED names CANCELLED and {PENDING}.
    const QString from = currentStatus.value_or(TaskStatus::unknown);
    throw StateError(QStringLiteral("Invalid task status transition: ") + from
        + QStringLiteral(" -> ") + newStatus + QStringLiteral(" (allowed from \"") + from
        + QStringLiteral("\": ") + targetsText(allowed) + QLatin1Char(')'));
}

} // namespace lapidor
