#pragma once

#include "core/async/release_on_worker.h"
#include "core/app/feature_entries.h"
#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "features/site_visits/domain/visit_checklist.h"
#include "features/site_visits/domain/visit_photo.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace lapidor::site_visits {

// The statuses of a visit, in the order lists show them. The wire spells "CANCELED" with one L.
enum class VisitStatus { planned, confirmed, enroute, onsite, done, failed, canceled, rescheduled };
inline constexpr std::array<VisitStatus, 8> allVisitStatuses { VisitStatus::planned,
    VisitStatus::confirmed, VisitStatus::enroute, VisitStatus::onsite, VisitStatus::done,
    VisitStatus::failed, VisitStatus::canceled, VisitStatus::rescheduled };

// How far the cemetery is; it sets the length of a visit.
enum class VisitZone { city, region };
inline constexpr std::array<VisitZone, 2> allVisitZones { VisitZone::city, VisitZone::region };

enum class VisitFailReason { placeNotFound, clientAbsent, weather, accessBlocked, other };
inline constexpr std::array<VisitFailReason, 5> allVisitFailReasons {
    VisitFailReason::placeNotFound, VisitFailReason::clientAbsent, VisitFailReason::weather,
    VisitFailReason::accessBlocked, VisitFailReason::other
};

QString code(VisitStatus value);
QString label(VisitStatus value);
QString code(VisitZone value);
QString label(VisitZone value);
QString code(VisitFailReason value);
QString label(VisitFailReason value);

// An unknown code, or none, is planned.
VisitStatus visitStatusFromCode(const std::optional<QString> &code);
// Only the exact "REGION" is the region; everything else is the city.
VisitZone visitZoneFromCode(const std::optional<QString> &code);
std::optional<VisitFailReason> visitFailReasonFromCode(const std::optional<QString> &code);
// Done, canceled and rescheduled: no move leads out of them. A failed visit can still be
// rescheduled.
bool isFinal(VisitStatus status);
// Failed, canceled and rescheduled: the visit does not take place, so it holds no time, takes
// no checklist and no photos.
bool isCalledOff(VisitStatus status);
// The length of a visit in the zone, in minutes: 120 in the city, 180 in the region.
int defaultMin(VisitZone zone);

// A surveyor's trip to a grave plot as the server holds it. Built only from the server
// document; writes go through field maps, so the record is never written back.
struct SiteVisit
{
    QString id;
    QString contactName; // not blank
    std::optional<QString> phone;
    std::optional<QString> address;
    BurialPlace burial;
    QString surveyor; // the name as typed, not blank
    DateTime plannedAt;
    int durationMin = 1; // at least 1
    VisitStatus status = VisitStatus::planned;
    bool clientPresent = false;
    std::optional<VisitFailReason> failReason;
    VisitChecklist checklist;
    QList<VisitPhoto> photos;

    DateTime endsAt() const { return plannedAt.addSeconds(qint64(durationMin) * 60); }

    // None for a deleted visit (the boolean true only) and for one without a client name,
    // a surveyor or a readable planned time. A "zone", "status" or "failReason" that is neither
    // a text nor null, a "durationMin" that is not a number, or a mistyped photo count is a
    // TypeError: the document is broken, not merely incomplete.
    static std::optional<SiteVisit> fromMap(const QString &id, const Json &map);

    friend bool operator==(const SiteVisit &, const SiteVisit &) = default;
};


// The first entry of every status log: {"from": null, "to": "PLANNED", "by", "at"}.
Json initialVisitLogEntry(const QString &by, const DateTime &at);

// What a new visit is planned with; the fields are named as the planning dialog names them.
struct NewSiteVisit
{
    BurialPlace burial;
    bool clientPresent = false;
    QString contactName;
    std::optional<QString> leadId;
    QString phone;
    DateTime plannedAt;
    QString surveyor;
    VisitZone zone = VisitZone::city;
};

// The document of a new visit, keys in wire order, date-times as ISO-8601 text. Its length is
// always the zone's. NamedArgumentError for a blank client name ("contactName", "Имя
// обязательно") or surveyor ("surveyor", "Замерщик обязателен").
Json newVisitFields(const NewSiteVisit &visit);

// Why the visit may not go from one status to the other, or none. A fail reason matters only
// for a move to failed, which needs one, and "other" a note as well.
std::optional<QString> visitTransitionError(VisitStatus from, VisitStatus to,
    const std::optional<VisitFailReason> &failReason, const std::optional<QString> &note);

// What a status change writes: the keys to set over the stored document and the entry to
// append to its "statusLog", date-times as ISO-8601 text.
struct VisitTransition
{
    Json fields;
    Json logEntry;
};

// The change of the visit to `to` by the user at `at`. StateError with the refusal text when
// the status machine refuses it, or, for done, when the checklist is incomplete or a required
// photo is missing (the checklist is told first).
VisitTransition visitTransitionFields(const SiteVisit &visit, VisitStatus to, const QString &by,
    const std::optional<VisitFailReason> &failReason, const std::optional<QString> &note,
    const DateTime &at);

// Why the checklist may not be saved on the visit, or none: never on a failed, canceled or
// rescheduled visit, and on a done one only when it is complete.
std::optional<QString> checklistSaveError(const SiteVisit &visit, const VisitChecklist &checklist);

} // namespace lapidor::site_visits

namespace lapidor {
// A list of thousands is freed on a worker when its provider lets go of it.
template <> inline constexpr bool freedOnWorker<site_visits::SiteVisit> = true;
} // namespace lapidor
