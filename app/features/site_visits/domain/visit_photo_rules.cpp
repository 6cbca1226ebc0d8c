/*
 * Decides whether a visit's photos may change: both functions return none to allow it, or the text
 * to show when the rule forbids it, and neither alters the visit.
 */
#include "features/site_visits/domain/visit_photo_rules.h"

#include "features/site_visits/domain/site_visit.h"

namespace lapidor::site_visits {

using namespace Qt::Literals::StringLiterals;

std::optional<QString> photoAddError(const SiteVisit &visit)
{
    if (isCalledOff(visit.status))
        return u"Выезд «"_s + label(visit.status) + u"» — фото не добавляются."_s;
    return std::nullopt;
}

std::optional<QString> photoRemoveError(const SiteVisit &visit, const QString &photoId)
{
    // The removal is tried on a copy, so the rule below judges the photos that would remain.
    QList<VisitPhoto> rest;
    for (const VisitPhoto &photo : visit.photos) {
        if (photo.id != photoId)
            rest.append(photo);
    }
    // Nothing was filtered out: with 4 photos and an unknown id, 4 remain.
    if (rest.size() == visit.photos.size())
        return u"Фото не найдено."_s;
    if (visit.status == VisitStatus::done) {
        const QList<VisitPhotoAngle> missing = missingPhotoAngles(rest, visit.checklist);
        if (!missing.isEmpty()) {
            return u"Выезд выполнен — нельзя убрать единственное фото «"_s + label(missing.front())
                + u"»."_s;
        }
    }
    return std::nullopt;
}

} // namespace lapidor::site_visits
