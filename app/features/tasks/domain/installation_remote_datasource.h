#pragma once

#include "core/utils/date_time.h"
#include "features/tasks/domain/installation.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

// The installation calendar's events on the server. Nothing is cached or queued.
class InstallationRemoteDatasource
{
public:
    virtual ~InstallationRemoteDatasource() = default;

    // The events from a year back to two years ahead of today, earliest first.
    virtual QCoro::Task<InstallationsListResult> getAll() = 0;
    // The record as the server stored it; none when the server took it but answered with
    // something that does not read as a record (the event exists: reload rather than retry).
    virtual QCoro::Task<std::optional<Installation>> create(Installation installation) = 0;
    virtual QCoro::Task<void> setStatus(QString id, QString status) = 0;
    // Moves the stored event to `to` by installationRescheduleUpdate, keeping every key of the
    // stored document. StateError "Монтаж не найден" when the server has no document.
    virtual QCoro::Task<void> reschedule(
        QString id, std::optional<QString> byName, QString reason, DateTime to)
        = 0;
    virtual QCoro::Task<void> remove(QString id) = 0;
};

} // namespace lapidor
