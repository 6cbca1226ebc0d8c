/*
 * Holds the board's decisions apart from its widgets: which columns show, which tasks go in each,
 * which moves a card offers and what a failure says. The panel first asks for the visible columns,
 * then for the tasks of each key; both answers rest on the same test for buckets outside the known
 * statuses. The offered moves are filtered through the transition check, which reads a single
 * table. Nothing here changes after the static tables are built on first use.
 */
#include "features/tasks/presentation/kanban_rules.h"

#include "core/network/backend_rejection.h"
#include "core/theme/kit_colors.h"
#include "core/utils/display_time.h"

#include <QHash>
#include <QSet>

namespace lapidor {

namespace {

// Asked afresh on every call and not stored, so the colour functions below follow a switch of
// theme at the next paint.
bool kanbanDarkTheme()
{
    return kit::colors().brightness == Brightness::Dark;
}

QColor kanbanGreyColor()
{
    return kanbanDarkTheme() ? QColor(0xBD, 0xBD, 0xBD) : QColor(0x75, 0x75, 0x75);
}

QColor kanbanBlueColor()
{
    return kanbanDarkTheme() ? QColor(0x64, 0xB5, 0xF6) : QColor(0x15, 0x65, 0xC0);
}

QColor kanbanRedAccentColor()
{
    return kanbanDarkTheme() ? QColor(0xFF, 0x52, 0x52) : QColor(0xD5, 0x00, 0x00);
}

// Both the choice of columns and the gathering of tasks use this test, so they agree on what
// belongs in the last column.
bool isKanbanOtherBucket(const KanbanBucket &bucket)
{
    return !TaskStatus::isKnown(bucket.name);
}

// The keys also define which statuses count as known here. The completed status has an empty set
// and not a missing entry: it offers no moves, while a status without an entry may go back to
// pending.
const QHash<QString, QSet<QString>> &kanbanTransitionTable()
{
    static const QHash<QString, QSet<QString>> table {
        { TaskStatus::pending, { TaskStatus::inProgress } },
        { TaskStatus::inProgress, { TaskStatus::paused, TaskStatus::completed } },
        { TaskStatus::paused, { TaskStatus::inProgress, TaskStatus::completed } },
        { TaskStatus::completed, {} },
    };
    return table;
}

} // namespace

// The order is the order on screen. The unknown row has to stay last, because kanbanVisibleColumns
// drops it by position.
const QList<KanbanColumnSpec> &kanbanColumnTable()
{
    static const QList<KanbanColumnSpec> table {
        { TaskStatus::pending, QStringLiteral("Ожидает"), &kanbanGreyColor,
            QStringLiteral("schedule") },
        { TaskStatus::inProgress, QStringLiteral("В работе"), &kanbanBlueColor,
            QStringLiteral("play_circle_filled") },
        { TaskStatus::paused, QStringLiteral("Приостановлена"), &kit::pendingColor,
            QStringLiteral("pause_circle_filled") },
        { TaskStatus::completed, QStringLiteral("Выполнена"), &kit::positiveColor,
            QStringLiteral("check_circle") },
        { TaskStatus::unknown, QStringLiteral("Неизвестный статус"), &kanbanRedAccentColor,
            QStringLiteral("help_outline") },
    };
    return table;
}

QList<KanbanColumnSpec> kanbanVisibleColumns(const KanbanBoard &buckets)
{
    // An empty bucket with an unfamiliar name does not bring up the fifth column.
    const bool others = std::any_of(buckets.begin(), buckets.end(), [](const KanbanBucket &bucket) {
        return isKanbanOtherBucket(bucket) && !bucket.tasks.isEmpty();
    });
    // A copy, so that dropping the last column leaves the shared table whole.
    QList<KanbanColumnSpec> columns = kanbanColumnTable();
    if (!others)
        columns.removeLast();
    return columns;
}

QList<Task> kanbanTasksForColumn(const KanbanBoard &buckets, const QString &key)
{
    // For a status key the first bucket of that name wins; the unknown key joins all the
    // unfamiliar buckets, in the board's order.
    if (key != TaskStatus::unknown) {
        for (const KanbanBucket &bucket : buckets) {
            if (bucket.name == key)
                return bucket.tasks;
        }
        return {};
    }
    QList<Task> tasks;
    for (const KanbanBucket &bucket : buckets) {
        if (isKanbanOtherBucket(bucket))
            tasks += bucket.tasks;
    }
    return tasks;
}

bool kanbanCanTransition(const QString &from, const QString &to)
{
    if (from == to)
        return false;
    const auto it = kanbanTransitionTable().constFind(from);
    // From a status the table lacks, the one way out is back to pending. From pending itself,
    // completed is refused, as its set holds only inProgress.
    if (it == kanbanTransitionTable().constEnd())
        return to == TaskStatus::pending;
    return it->contains(to);
}

QList<KanbanStatusOption> kanbanStatusOptions(const QString &status)
{
    // A task in progress gets «Приостановить» and «Завершить», a completed one an empty list, and
    // one of unfamiliar status just «Вернуть в очередь».
    const bool known = kanbanTransitionTable().contains(status);
    const QList<KanbanStatusOption> all {
        { TaskStatus::pending,
            known ? QStringLiteral("Ожидает") : QStringLiteral("Вернуть в очередь") },
        { TaskStatus::inProgress, QStringLiteral("В работе") },
        { TaskStatus::paused, QStringLiteral("Приостановить") },
        { TaskStatus::completed, QStringLiteral("Завершить") },
    };
    QList<KanbanStatusOption> allowed;
    for (const KanbanStatusOption &option : all) {
        if (kanbanCanTransition(status, option.status))
            allowed.append(option);
    }
    return allowed;
}

QString kanbanTimeoutText(KanbanOperation operation)
{
    switch (operation) {
    case KanbanOperation::BoardLoad:
        return QStringLiteral("Нет связи с сервером — доска не загрузилась, повторите");
    case KanbanOperation::StatusChange:
        return QStringLiteral("Нет связи с сервером — статус не сохранён, повторите");
    case KanbanOperation::Deletion:
        return QStringLiteral("Нет связи с сервером — задача не удалена, повторите");
    }
    return {};
}

QString kanbanErrorMessage(const std::exception_ptr &error, KanbanOperation operation)
{
    // A failure that carries no backend status becomes 0, matches no case and falls through to the
    // operation's own text, as a 404 does. A 503 gives the same service text whichever operation
    // failed.
    switch (backendStatusOf(error).value_or(0)) {
    case 401:
        return QStringLiteral("Сессия истекла — войдите заново");
    case 403:
        return QStringLiteral("Нет доступа к задачам");
    case 429:
    case 500:
    case 502:
    case 503:
    case 504:
        return QStringLiteral("Сервис временно недоступен, попробуйте позже");
    default:
        break;
    }
    switch (operation) {
    case KanbanOperation::BoardLoad:
        return QStringLiteral("Не удалось загрузить доску задач, попробуйте позже");
    case KanbanOperation::StatusChange:
        return QStringLiteral("Не удалось обновить статус задачи");
    case KanbanOperation::Deletion:
        return QStringLiteral("Не удалось удалить задачу");
    }
    return {};
}

QString kanbanPlannedDateText(const DateTime &planned)
{
    return QStringLiteral("План: ") + displayDate(planned);
}

// The total is the number of tasks on show, not of those that exist; the sentence puts it after
// «показаны».
QString kanbanTruncatedText(qsizetype total)
{
    return QStringLiteral("Доска может быть неполной: показаны ") + QString::number(total)
        + QStringLiteral(" задач(и) — остальные не поместились в выборку или ещё не попали в "
                         "офлайн-кэш. Откройте нужный заказ, чтобы увидеть его задачи целиком.");
}

} // namespace lapidor
