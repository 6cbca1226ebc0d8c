#pragma once

#include "core/app/feature_entries.h"
#include "features/site_visits/domain/site_visit.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace lapidor {
class ProviderContainer;
}

namespace lapidor::site_visits {

// The done visits planned from half a year ago up to a day ahead, the phone's first, each group
// newest first; empty while nobody is signed in. Failures pass to the caller.
QCoro::Task<QList<SiteVisit>> recentDoneVisits(
    ProviderContainer &container, std::optional<QString> phone);

// "Участок из выезда": one done visit of the last half year, or none when cancelled. Each row
// shows subtitle(visit) below its date and name, or the disabledReason's text, which also makes
// the row unavailable.
//
// Object names: "done-visit-picker", "visit-picker-progress", "visit-picker-message", rows
// "done-visit-<id>".
QCoro::Task<std::optional<SiteVisit>> pickDoneVisit(QWidget *context, ProviderContainer &container,
    std::function<QString(const SiteVisit &)> subtitle,
    std::function<std::optional<QString>(const SiteVisit &)> disabledReason);

// "Место из выезда": the place of a done visit of the last half year (the phone's visits
// first), after the user saw what it changes against current; none when closed without it.
//
// Object names: "visit-place-picker", "visit-picker-progress", "visit-picker-message", rows
// "place-visit-<id>", "visit-place-changes", "visit-place-back", "visit-place-apply".
QCoro::Task<std::optional<BurialPlace>> showVisitPlacePicker(QWidget *context,
    ProviderContainer &container, std::optional<QString> phone, BurialPlace current);

} // namespace lapidor::site_visits
