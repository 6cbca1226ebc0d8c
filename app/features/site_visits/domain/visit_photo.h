#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace lapidor::site_visits {

struct VisitChecklist;

// The angles a plot is photographed from, in the order every list of angles shows them.
enum class VisitPhotoAngle {
    overall,
    fromFoot,
    fromHead,
    left,
    right,
    existingCloseup,
    access,
    neighbours
};
inline constexpr std::array<VisitPhotoAngle, 8> allVisitPhotoAngles { VisitPhotoAngle::overall,
    VisitPhotoAngle::fromFoot, VisitPhotoAngle::fromHead, VisitPhotoAngle::left,
    VisitPhotoAngle::right, VisitPhotoAngle::existingCloseup, VisitPhotoAngle::access,
    VisitPhotoAngle::neighbours };

QString code(VisitPhotoAngle value);
QString label(VisitPhotoAngle value);
// The angle whose code is exactly the text (case matters); none for anything else.
std::optional<VisitPhotoAngle> visitPhotoAngleFromCode(QStringView code);

// One photo of a visit, as it lives in the visit's "photos" and in the pending-photo journal.
struct VisitPhoto
{
    QString id; // the media id, or a UUID the client made when the upload gave none
    VisitPhotoAngle angle = VisitPhotoAngle::overall;
    qint64 chunks = 0; // 0 for a photo stored as one uploaded file
    qint64 bytes = 0;
    DateTime takenAt;
    std::optional<QString> by; // the user who added it
    std::optional<QString> mediaId;
    std::optional<QString> fileKey; // the picture loads only through a non-empty key
    std::optional<QString> url; // as the upload reported it; kept, never loaded

    // None unless the map has a text id, a known angle and either a chunk count of 1 or more
    // or a non-empty file key. A "chunks" of another kind than a number (or null) is a
    // TypeError before anything else is judged, a mistyped "bytes" one for an accepted photo.
    // A "takenAt" that does not read is the epoch.
    static std::optional<VisitPhoto> fromMap(const Json &map);
    // The readable photos of a list, in order, one per id (the first); anything but a list
    // gives none. A mistyped photo is a TypeError: the visit's photos cannot be told then.
    static QList<VisitPhoto> listFromMap(const Json &list);
    // "id", "angle", "chunks", "bytes", "takenAt" (ISO-8601: no zone for local time, "Z" for
    // UTC), then "by", "mediaId", "fileKey" and "url" when present.
    Json toMap() const;

    friend bool operator==(const VisitPhoto &, const VisitPhoto &) = default;
};

// overall and fromFoot, and existingCloseup when something stands on the plot.
QList<VisitPhotoAngle> requiredPhotoAngles(const VisitChecklist &checklist);
// The required angles no photo shows, in the order of requiredPhotoAngles.
QList<VisitPhotoAngle> missingPhotoAngles(
    const QList<VisitPhoto> &photos, const VisitChecklist &checklist);

} // namespace lapidor::site_visits
