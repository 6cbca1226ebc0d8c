#pragma once

#include "features/tasks/domain/tasks_repository.h"

#include <QColor>
#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace lapidor {

// One column of the production board.
struct KanbanColumnSpec
{
    QString key; // a status, or "UNKNOWN" for every other bucket
    QString title;
    QColor (*color)(); // read when it paints, so that a theme switch recolours the column
    QString icon; // a Material icon name
};

// A move offered on a card's action sheet.
struct KanbanStatusOption
{
    QString status;
    QString label;

    friend bool operator==(const KanbanStatusOption &, const KanbanStatusOption &) = default;
};

// The board's five columns, "UNKNOWN" last.
const QList<KanbanColumnSpec> &kanbanColumnTable();

// The four status columns, and the fifth when a bucket with another key holds a task.
QList<KanbanColumnSpec> kanbanVisibleColumns(const KanbanBoard &buckets);
// A status column's bucket (empty when missing); for "UNKNOWN" every other bucket in turn.
QList<Task> kanbanTasksForColumn(const KanbanBoard &buckets, const QString &key);

// Whether a card may move a task from one status to another. Narrower than the repository's
// guard: a waiting task has to be started before it is completed.
bool kanbanCanTransition(const QString &from, const QString &to);
// The options a card of that status offers, in the sheet's order.
QList<KanbanStatusOption> kanbanStatusOptions(const QString &status);

// The failure texts of the board's three operations.
enum class KanbanOperation { BoardLoad, StatusChange, Deletion };
QString kanbanTimeoutText(KanbanOperation operation);
// By the HTTP status of a backend failure; the operation's fallback for everything else.
QString kanbanErrorMessage(const std::exception_ptr &error, KanbanOperation operation);

// "План: " text of a card: the local calendar day of a stored time with a zone, the day of
// a time without one as it stands.
QString kanbanPlannedDateText(const DateTime &planned);

// The truncation banner's text.
QString kanbanTruncatedText(qsizetype total);

} // namespace lapidor
