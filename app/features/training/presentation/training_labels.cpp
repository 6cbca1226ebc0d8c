/*
 * Turns the codes of the training records into the Russian texts of the pages; the comparisons are
 * exact, so a kind or status in another case counts as unknown and is returned unchanged.
 */
#include "features/training/presentation/training_labels.h"

#include "features/training/domain/training_records.h"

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

QString attestationStatusText(const Attestation &attestation)
{
    // The decision is looked at only once the attestation is no longer open.
    if (attestation.isOpen())
        return QStringLiteral("открыта");
    // A missing decision becomes an empty string, which matches none of the codes below. With "ok"
    // the result is "закрыта: допущен".
    const QString decision = attestation.decision.value_or(QString());
    QString label = QStringLiteral("закрыта");
    if (decision == QLatin1String("ok"))
        label = QStringLiteral("допущен");
    else if (decision == QLatin1String("watch"))
        label = QStringLiteral("под наблюдением");
    else if (decision == QLatin1String("retrain"))
        label = QStringLiteral("на переобучение");
    return QStringLiteral("закрыта: ") + label;
}

} // namespace lapidor
