#pragma once

#include "core/state/providers.h"
#include "features/leads/data/lead_distributor.h"
#include "features/leads/domain/lead_sla.h"
#include "features/shifts/data/work_time_store.h"

#include <QString>

#include <memory>

namespace lapidor {

// The shares of the active members for the day: each one's work days of that day asked for in
// turn, then shiftSharesOf under the settings' working hours. Work-day failures pass on.
QCoro::Task<ShiftShares> loadRotationShares(std::shared_ptr<WorkTimeStore> workTimeStore,
    QList<RotationMember> members, DateTime day, LeadSlaSettings settings);

// The shift-shares function of the distributor; an empty map while there is no work-time store.
extern const Provider<RotationSharesFunction> rotationSharesProvider;

// The shares of a day ("YYYY-MM-DD") for the current members and settings; an empty map when
// anything fails. Disposed when unwatched.
extern const ProviderFamily<FutureProvider<ShiftShares>, QString> rotationDaySharesProvider;

} // namespace lapidor
