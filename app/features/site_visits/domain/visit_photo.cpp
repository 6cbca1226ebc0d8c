/*
 * Reads and writes the JSON form of visit photos and tells which required angles are still not
 * photographed. Reading is tolerant on purpose: an entry that lacks something essential is
 * dropped, while a count of the wrong kind throws and stops the whole list. One table links angles
 * with their codes and labels, and both the lookups and the JSON conversion go through it. The
 * required angles depend on the checklist, so the missing ones can change when its answers do.
 */
#include "features/site_visits/domain/visit_photo.h"

#include "features/site_visits/domain/coded_choice.h"
#include "features/site_visits/domain/visit_checklist.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace lapidor::site_visits {

using namespace Qt::Literals::StringLiterals;

namespace {

// The table is static because the returned span only points into it and must outlive the call.
std::span<const detail::CodedChoice<VisitPhotoAngle>> visitPhotoAngles()
{
    static constexpr detail::CodedChoice<VisitPhotoAngle> table[] {
        { VisitPhotoAngle::overall, u"OVERALL", u"Общий вид участка" },
        { VisitPhotoAngle::fromFoot, u"FROM_FOOT", u"От ног" },
        { VisitPhotoAngle::fromHead, u"FROM_HEAD", u"От головы" },
        { VisitPhotoAngle::left, u"LEFT", u"Слева" },
        { VisitPhotoAngle::right, u"RIGHT", u"Справа" },
        { VisitPhotoAngle::existingCloseup, u"EXISTING_CLOSEUP", u"Старый памятник крупно" },
        { VisitPhotoAngle::access, u"ACCESS", u"Подъезд и проход" },
        { VisitPhotoAngle::neighbours, u"NEIGHBOURS", u"Соседние участки" },
    };
    return table;
}

// A count without its fraction: missing or null is 0, another kind than a number a TypeError.
qint64 visitPhotoCount(const Json &map, const char *key)
{
    const Json &value = detail::memberOf(map, key);
    if (value.is_null())
        return 0;
    // Tested before the signed case, because is_number_integer() is also true for unsigned values
    // and a huge one would wrap to a negative count there. Here it is capped at the largest
    // qint64.
    if (value.is_number_unsigned())
        return qint64(std::min<quint64>(value.get<quint64>(), std::numeric_limits<qint64>::max()));
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        // Clamped: a count beyond the range is no real photo either, and the cast must stay
        // defined.
        const double whole = std::trunc(value.get<double>());
        // Truncation goes towards zero: 2.9 gives 2, and 0.9 gives 0, which is no stored chunk.
        // The bound lies slightly below 2^63, about 9.223e18, so values past it never reach the
        // cast.
        if (whole >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (whole <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return qint64(whole);
    }
    throw TypeError(u"Photo key \"%1\" must be a number, not %2"_s.arg(
        QString::fromLatin1(key), jsonTypeName(value)));
}

// Unlike a count, a text of the wrong kind does not throw; it reads as absent.
std::optional<QString> visitPhotoText(const Json &map, const char *key)
{
    const Json &value = detail::memberOf(map, key);
    if (!value.is_string())
        return std::nullopt;
    return QString::fromStdString(value.get<std::string>());
}

} // namespace

QString code(VisitPhotoAngle value)
{
    return detail::codedChoiceOf(visitPhotoAngles(), value).code.toString();
}

QString label(VisitPhotoAngle value)
{
    return detail::codedChoiceOf(visitPhotoAngles(), value).label.toString();
}

std::optional<VisitPhotoAngle> visitPhotoAngleFromCode(QStringView code)
{
    return detail::codedChoiceFromCode(visitPhotoAngles(), code);
}

std::optional<VisitPhoto> VisitPhoto::fromMap(const Json &map)
{
    if (!map.is_object())
        return std::nullopt;
    VisitPhoto photo;
    // Read before the id and angle are judged, so a "chunks" of "3" in quotes throws even when the
    // entry has no id. "bytes" is read only after acceptance, so a rejected entry cannot throw
    // because of it.
    photo.chunks = visitPhotoCount(map, "chunks");
    photo.fileKey = visitPhotoText(map, "fileKey");
    const Json &takenAt = detail::memberOf(map, "takenAt");
    if (takenAt.is_string()) {
        photo.takenAt = DateTime::tryParse(QString::fromStdString(takenAt.get<std::string>()))
                            .value_or(DateTime());
    }

    const std::optional<QString> id = visitPhotoText(map, "id");
    const std::optional<QString> angleCode = visitPhotoText(map, "angle");
    const std::optional<VisitPhotoAngle> angle
        = angleCode ? visitPhotoAngleFromCode(*angleCode) : std::nullopt;
    // Either form of storage is enough: 0 chunks with a non-empty file key passes, 0 chunks with
    // an empty key does not.
    const bool stored = photo.chunks >= 1 || (photo.fileKey && !photo.fileKey->isEmpty());
    if (!id || id->isEmpty() || !angle || !stored)
        return std::nullopt;
    photo.id = *id;
    photo.angle = *angle;
    photo.bytes = visitPhotoCount(map, "bytes");
    photo.by = visitPhotoText(map, "by");
    photo.mediaId = visitPhotoText(map, "mediaId");
    photo.url = visitPhotoText(map, "url");
    return photo;
}

// An exception from one element leaves this function, and the photos gathered so far are lost with
// it. Elements that give no photo are just skipped.
QList<VisitPhoto> VisitPhoto::listFromMap(const Json &list)
{
    QList<VisitPhoto> photos;
    if (!list.is_array())
        return photos;
    QSet<QString> seen;
    for (const Json &element : list) {
        std::optional<VisitPhoto> photo = fromMap(element);
        if (photo && !seen.contains(photo->id)) {
            // The id is recorded before the photo is moved into the list, as it may be gone
            // afterwards. Only accepted photos are recorded, so an unreadable entry does not block
            // a later good one with the same id.
            seen.insert(photo->id);
            photos.append(std::move(*photo));
        }
    }
    return photos;
}

Json VisitPhoto::toMap() const
{
    Json map = Json::object();
    map["id"] = id.toStdString();
    map["angle"] = code(angle).toStdString();
    map["chunks"] = chunks;
    map["bytes"] = bytes;
    map["takenAt"] = takenAt.toIso8601().toStdString();
    // Absent values leave their key out instead of writing null; a present but empty text is still
    // written.
    const auto put = [&map](const char *key, const std::optional<QString> &value) {
        if (value)
            map[key] = value->toStdString();
    };
    put("by", by);
    put("mediaId", mediaId);
    put("fileKey", fileKey);
    put("url", url);
    return map;
}

QList<VisitPhotoAngle> requiredPhotoAngles(const VisitChecklist &checklist)
{
    QList<VisitPhotoAngle> angles { VisitPhotoAngle::overall, VisitPhotoAngle::fromFoot };
    // An unanswered question and an empty set both leave the close-up out, so a blank checklist
    // asks for two angles.
    if (checklist.existingItems && !checklist.existingItems->isEmpty())
        angles.append(VisitPhotoAngle::existingCloseup);
    return angles;
}

// With a fence on the plot and photos of overall and left, the result is fromFoot and
// existingCloseup. Extra angles are ignored, and with no photos every required angle is missing.
QList<VisitPhotoAngle> missingPhotoAngles(
    const QList<VisitPhoto> &photos, const VisitChecklist &checklist)
{
    QList<VisitPhotoAngle> missing;
    for (const VisitPhotoAngle angle : requiredPhotoAngles(checklist)) {
        const bool shown = std::any_of(photos.cbegin(), photos.cend(),
            [angle](const VisitPhoto &photo) { return photo.angle == angle; });
        if (!shown)
            missing.append(angle);
    }
    return missing;
}

} // namespace lapidor::site_visits
