#pragma once

#include <QString>

namespace lapidor {

// "Тренировка", "Тест", "Урок"; any other kind as received.
QString trainingKindLabel(const QString &kind);
// "назначено", "в работе", "выполнено"; any other status as received.
QString assignmentStatusLabel(const QString &status);

} // namespace lapidor
