/*
 * Decides which tasks an order needs by looking for word stems in the text of its lines. One table
 * of kinds of work drives both the planning of a whole order and the check of a single line
 * against a task type, so the two agree on what a line mentions. Planning does not look at the
 * tasks an order already has; filterExistingTasks removes those from its result.
 */
#include "features/tasks/domain/order_task_planner.h"

#include "features/tasks/domain/task.h"

#include <algorithm>
#include <array>

namespace lapidor {

namespace {

using namespace Qt::Literals::StringLiterals;

struct KindOfWork
{
    // A view that does not own its characters, so it must refer to text that outlives the table.
    QLatin1StringView type;
    QString titleWord;
    QStringList stems; // lower-case word beginnings
};

// Production first; it has no stems and is always planned.
const std::array<KindOfWork, 4> &kindsOfWork()
{
    // Built on the first call and kept until the program ends. The order of the rows is the order
    // of the planned tasks.
    static const std::array<KindOfWork, 4> kinds { {
        { TaskType::production, u"Изготовление"_s, {} },
        { TaskType::engraving, u"Гравировка"_s,
            { u"гравир"_s, u"портрет"_s, u"эпитаф"_s, u"надпис"_s, u"шрифт"_s, u"медальон"_s } },
        { TaskType::installation, u"Установка"_s,
            { u"установ"_s, u"монтаж"_s, u"благоустр"_s, u"плитк"_s, u"фундамент"_s,
                u"ограда"_s } },
        { TaskType::delivery, u"Доставка"_s, { u"доставк"_s, u"перевозк"_s, u"транспорт"_s } },
    } };
    return kinds;
}

// The result points into the static table, so it stays valid and must not be deleted; it is null
// for a type without a row.
const KindOfWork *kindOf(QAnyStringView type)
{
    for (const KindOfWork &kind : kindsOfWork()) {
        if (QAnyStringView::equal(type, kind.type))
            return &kind;
    }
    return nullptr;
}

// The parts are joined by a blank, which no stem holds, so a stem never spans two parts.
QString searchText(const std::optional<QString> &group, const QString &name, const QStringList &tags)
{
    QStringList parts { name, group.value_or(QString()) };
    parts += tags;
    return parts.join(QLatin1Char(' ')).toLower();
}

// The text must already be lower-cased, as searchText returns it, because the comparison is
// case-sensitive: "Портрет на граните" matches the stem "портрет" only after lowering. A kind
// without stems gives false.
bool mentions(const QString &text, const KindOfWork &kind)
{
    for (const QString &stem : kind.stems) {
        if (text.contains(stem))
            return true;
    }
    return false;
}

PlannedTask plannedTask(const KindOfWork &kind, const QString &orderNumber)
{
    return PlannedTask { kind.type, TaskStatus::pending,
        kind.titleWord + QStringLiteral(" по заказу ") + orderNumber };
}

} // namespace

QList<PlannedTask> planTasksForOrder(const QList<PlannerLine> &lines, const QString &orderNumber)
{
    // The texts are prepared once per line, so joining and lowering are not repeated for each
    // kind.
    QStringList texts;
    texts.reserve(lines.size());
    for (const PlannerLine &line : lines)
        texts += searchText(line.group, line.name, line.tags);

    QList<PlannedTask> planned;
    for (const KindOfWork &kind : kindsOfWork()) {
        const bool always = kind.stems.isEmpty();
        // Several matching lines still give one task of a kind. With no lines this is false
        // throughout, and the production task alone is planned.
        const bool mentioned = std::any_of(texts.cbegin(), texts.cend(),
            [&kind](const QString &text) { return mentions(text, kind); });
        if (always || mentioned)
            planned += plannedTask(kind, orderNumber);
    }
    return planned;
}

QList<PlannedTask> filterExistingTasks(
    const QSet<QString> &existingTypes, const QList<PlannedTask> &planned)
{
    QList<PlannedTask> missing;
    for (const PlannedTask &task : planned) {
        if (!existingTypes.contains(task.type))
            missing += task;
    }
    return missing;
}

bool lineMatchesTaskType(const std::optional<QString> &group, const QString &name,
    const QStringList &tags, QAnyStringView type)
{
    const KindOfWork *kind = kindOf(type);
    if (!kind || kind->stems.isEmpty())
        return false;
    return mentions(searchText(group, name, tags), *kind);
}

bool lineMatchesTaskType(const PlannerLine &line, QAnyStringView type)
{
    return lineMatchesTaskType(line.group, line.name, line.tags, type);
}

} // namespace lapidor
