/*
 * Loads the calendar visits of one window through a feature entry, with a separate auto-disposed
 * future for each window.
 */
#include "features/tasks/presentation/scheduler_providers.h"

#include "core/state/container.h"

namespace lapidor {

namespace {

// The parameters are taken by value because the coroutine outlives the references of the
// provider's callback: its frame keeps the entries alive while the load waits.
QCoro::Task<QList<CalendarVisit>> loadVisits(std::shared_ptr<const FeatureEntries> entries,
    ProviderContainer *container, VisitsWindow window)
{
    if (!entries || !entries->calendarVisits)
        co_return QList<CalendarVisit> {};
    co_return co_await entries->calendarVisits(*container, window.from, window.to);
}

} // namespace

const ProviderFamily<FutureProvider<QList<CalendarVisit>>, VisitsWindow> siteVisitsBetweenProvider
    = FutureProvider<QList<CalendarVisit>>::autoDisposeFamily<VisitsWindow>(
        [](Ref &ref, const VisitsWindow &window) {
            return loadVisits(ref.watch(featureEntriesProvider), &ref.container(), window);
        },
        "siteVisitsBetweenProvider");

} // namespace lapidor
