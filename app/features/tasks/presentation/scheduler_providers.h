#pragma once

#include "core/app/feature_entries.h"
#include "core/state/providers.h"
#include "features/tasks/domain/installation_calendar.h"

#include <QList>

namespace lapidor {

// The surveyors' visits of one calendar window, read through the site visits feature's entry
// (empty while it is not registered). Disposed when unwatched; invalidating the family reloads
// every window.
extern const ProviderFamily<FutureProvider<QList<CalendarVisit>>, VisitsWindow>
    siteVisitsBetweenProvider;

} // namespace lapidor
