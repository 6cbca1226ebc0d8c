#pragma once

#include <QAnyStringView>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

// What the planner reads of one order line: its name, and the group and tags of its catalogue
// item when it has one.
struct PlannerLine
{
    std::optional<QString> group;
    QString name;
    QStringList tags;
};

// A task the production launch would create.
struct PlannedTask
{
    QString type;
    QString status; // always PENDING
    QString title; // "Изготовление по заказу 1024"

    friend bool operator==(const PlannedTask &, const PlannedTask &) = default;
};

// Always a production task first, then one engraving, installation and delivery task, in this
// order, each when some line speaks of that kind of work.
QList<PlannedTask> planTasksForOrder(const QList<PlannerLine> &lines, const QString &orderNumber);

// The planned tasks whose type the order does not have yet, in their order.
QList<PlannedTask> filterExistingTasks(
    const QSet<QString> &existingTypes, const QList<PlannedTask> &planned);

// Whether the line's name, group and tags, joined by blanks and lower-cased, hold one of the
// type's word stems. Types without stems (PRODUCTION, unknown texts) never match.
bool lineMatchesTaskType(const std::optional<QString> &group, const QString &name,
    const QStringList &tags, QAnyStringView type);
bool lineMatchesTaskType(const PlannerLine &line, QAnyStringView type);

} // namespace lapidor
