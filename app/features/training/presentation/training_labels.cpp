#include "features/training/presentation/training_labels.h"

namespace lapidor {

QString trainingKindLabel(const QString &kind)
{
    if (kind == QLatin1String("drill"))
        return QStringLiteral("Тренировка");
    if (kind == QLatin1String("test"))
        return QStringLiteral("Тест");
    if (kind == QLatin1String("lesson"))
        return QStringLiteral("Урок");
    return kind;
}

QString assignmentStatusLabel(const QString &status)
{
    if (status == QLatin1String("assigned"))
        return QStringLiteral("назначено");
    if (status == QLatin1String("in_progress"))
        return QStringLiteral("в работе");
    if (status == QLatin1String("done"))
        return QStringLiteral("выполнено");
    return status;
}

} // namespace lapidor
