#pragma once

#include "features/tasks/domain/installation.h"

#include <qcoro/qcorotask.h>

class QWidget;

namespace lapidor {

class ProviderContainer;

// Moves an installation to another day: asks over host for the day ("Новая дата", from a year
// back to two years ahead of today) and the reason, keeps the event's hour and minute, and
// writes the move within 15 seconds. Every outcome ends in a notice on host's page; nothing is
// shown when host goes away meanwhile. True when the event moved; the caller then reloads the
// list.
QCoro::Task<bool> rescheduleInstallation(
    QWidget *host, ProviderContainer &container, Installation installation);

} // namespace lapidor
