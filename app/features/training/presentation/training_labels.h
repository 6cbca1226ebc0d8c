#pragma once

#include <QString>

namespace lapidor {

struct Attestation;

// "Тренировка", "Тест", "Урок"; any other kind as received.
QString trainingKindLabel(const QString &kind);
// "назначено", "в работе", "выполнено"; any other status as received.
QString assignmentStatusLabel(const QString &status);
// "открыта", or "закрыта: " and the decision ("допущен", "под наблюдением", "на переобучение";
// none or another one "закрыта").
QString attestationStatusText(const Attestation &attestation);

} // namespace lapidor
