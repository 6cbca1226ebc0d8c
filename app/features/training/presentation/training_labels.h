#pragma once

#include <QString>

namespace lapidor {

struct Attestation;

// "Тренировка", "Тест", "Урок" for the kinds of assignments and results; another kind as it came.
QString trainingKindLabel(const QString &kind);

// "открыта", or "закрыта: " and the decision ("допущен", "под наблюдением", "на переобучение";
// none or another one "закрыта").
QString attestationStatusText(const Attestation &attestation);

} // namespace lapidor
