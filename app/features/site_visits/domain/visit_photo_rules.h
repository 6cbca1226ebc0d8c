#pragma once

#include <QString>

#include <optional>

namespace lapidor::site_visits {

struct SiteVisit;

// Why no photo may be added to the visit, or none: a failed, canceled or rescheduled visit
// takes no photos.
std::optional<QString> photoAddError(const SiteVisit &visit);

// Why the photo may not be removed, or none: it must be the visit's, and a done visit keeps at
// least one photo of every required angle.
std::optional<QString> photoRemoveError(const SiteVisit &visit, const QString &photoId);

} // namespace lapidor::site_visits
