/*
 * Holds the rules of a surveyor's visit: its codes and labels, which status may follow which, how
 * a stored document is read, and which keys a new visit or a status change writes. The tables at
 * the top supply the codes and labels, and siteVisitTargets alone decides the moves, so isFinal
 * and visitTransitionError both ask it. SiteVisit::fromMap turns JSON into a record, while
 * newVisitFields and visitTransitionFields produce JSON and throw on bad input before they build
 * any of it. Nothing is stored here; the caller receives the fields and the log entry.
 */
#include "features/site_visits/domain/site_visit.h"

#include "core/utils/errors.h"
#include "features/site_visits/domain/burial_place.h"
#include "features/site_visits/domain/coded_choice.h"

#include <QStringList>

#include <cmath>
#include <limits>
#include <span>

namespace lapidor::site_visits {

using namespace Qt::Literals::StringLiterals;

namespace {

// Each row ties a status to its wire code and its Russian label. A new status needs a row here and
// a case in siteVisitTargets.
std::span<const detail::CodedChoice<VisitStatus>> siteVisitStatuses()
{
    // Static because the returned span only points at the rows, which must outlive the call.
    static constexpr detail::CodedChoice<VisitStatus> table[] {
        { VisitStatus::planned, u"PLANNED", u"Запланирован" },
        { VisitStatus::confirmed, u"CONFIRMED", u"Подтверждён" },
        { VisitStatus::enroute, u"ENROUTE", u"В пути" },
        { VisitStatus::onsite, u"ONSITE", u"На месте" },
        { VisitStatus::done, u"DONE", u"Выполнен" },
        { VisitStatus::failed, u"FAILED", u"Сорвался" },
        { VisitStatus::canceled, u"CANCELED", u"Отменён" },
        { VisitStatus::rescheduled, u"RESCHEDULED", u"Перенесён" },
    };
    return table;
}

// These rows serve code() and label() only; visitZoneFromCode compares the text itself.
std::span<const detail::CodedChoice<VisitZone>> siteVisitZones()
{
    static constexpr detail::CodedChoice<VisitZone> table[] {
        { VisitZone::city, u"CITY", u"Город, до 15 км от МКАД" },
        { VisitZone::region, u"REGION", u"Область, дальше 15 км" },
    };
    return table;
}

std::span<const detail::CodedChoice<VisitFailReason>> siteVisitFailReasons()
{
    static constexpr detail::CodedChoice<VisitFailReason> table[] {
        { VisitFailReason::placeNotFound, u"PLACE_NOT_FOUND", u"Не нашли место захоронения" },
        { VisitFailReason::clientAbsent, u"CLIENT_ABSENT", u"Клиент не пришёл" },
        { VisitFailReason::weather, u"WEATHER", u"Погода" },
        { VisitFailReason::accessBlocked, u"ACCESS_BLOCKED", u"Кладбище закрыто / нет доступа" },
        { VisitFailReason::other, u"OTHER", u"Другое" },
    };
    return table;
}

// The statuses a visit may move to from each status.
QList<VisitStatus> siteVisitTargets(VisitStatus from)
{
    using S = VisitStatus;
    // A visit may skip steps forward, such as planned straight to done, but it can't return to an
    // earlier step. No status lists itself, so repeating the current one is refused. A planned
    // visit can't fail; it is canceled or rescheduled instead.
    switch (from) {
    case S::planned:
        return { S::confirmed, S::enroute, S::onsite, S::done, S::canceled, S::rescheduled };
    case S::confirmed:
        return { S::enroute, S::onsite, S::done, S::failed, S::canceled, S::rescheduled };
    case S::enroute:
        return { S::onsite, S::done, S::failed };
    case S::onsite:
        return { S::done, S::failed };
    case S::failed:
        return { S::rescheduled };
    case S::done:
    case S::canceled:
    case S::rescheduled:
        break;
    }
    return {};
}

// The planned length: a number without its fraction, the zone's default when missing or below
// 1. Bounded so that a silly figure cannot overflow the conversion.
int siteVisitDuration(const Json &map, VisitZone zone)
{
    const std::optional<double> stored = jsonOptNum(map, "durationMin");
    if (!stored)
        return defaultMin(zone);
    const double whole = std::trunc(*stored);
    // The negated test also sends NaN to the default, which "whole < 1" would let through. In the
    // city 0.9 truncates to 0 and becomes 120, while 90.7 gives 90.
    if (!(whole >= 1))
        return defaultMin(zone);
    // Casting a double beyond the int range is undefined, so the cap is tested before the cast.
    return whole >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                            : int(whole);
}

std::optional<DateTime> siteVisitPlannedAt(const Json &value)
{
    // get<std::string>() throws on another JSON type, so the type is checked first and a time that
    // isn't text reads as no time.
    if (!value.is_string())
        return std::nullopt;
    return DateTime::tryParse(QString::fromStdString(value.get<std::string>()));
}

// The labels of the missing angles, for a refusal.
QString siteVisitAngleLabels(const QList<VisitPhotoAngle> &angles)
{
    QStringList labels;
    for (const VisitPhotoAngle angle : angles)
        labels += label(angle);
    return labels.join(u", "_s);
}

} // namespace

QString code(VisitStatus value)
{
    return detail::codedChoiceOf(siteVisitStatuses(), value).code.toString();
}

QString label(VisitStatus value)
{
    return detail::codedChoiceOf(siteVisitStatuses(), value).label.toString();
}

QString code(VisitZone value)
{
    return detail::codedChoiceOf(siteVisitZones(), value).code.toString();
}

QString label(VisitZone value)
{
    return detail::codedChoiceOf(siteVisitZones(), value).label.toString();
}

QString code(VisitFailReason value)
{
    return detail::codedChoiceOf(siteVisitFailReasons(), value).code.toString();
}

QString label(VisitFailReason value)
{
    return detail::codedChoiceOf(siteVisitFailReasons(), value).label.toString();
}

VisitStatus visitStatusFromCode(const std::optional<QString> &code)
{
    if (!code)
        return VisitStatus::planned;
    return detail::codedChoiceFromCode(siteVisitStatuses(), *code).value_or(VisitStatus::planned);
}

VisitZone visitZoneFromCode(const std::optional<QString> &code)
{
    // An empty optional compares unequal to the text, so a missing zone is the city as well.
    return code == u"REGION"_s ? VisitZone::region : VisitZone::city;
}

// An unknown code gives none too, so the record can't tell it from a visit stored without a
// reason.
std::optional<VisitFailReason> visitFailReasonFromCode(const std::optional<QString> &code)
{
    if (!code)
        return std::nullopt;
    return detail::codedChoiceFromCode(siteVisitFailReasons(), *code);
}

bool isFinal(VisitStatus status)
{
    // Derived from the table of moves, so a status that gains its first move or loses its last one
    // changes here by itself.
    return siteVisitTargets(status).isEmpty();
}

// Differs from isFinal on two statuses: done is final yet took place, and failed is called off yet
// still has a move left.
bool isCalledOff(VisitStatus status)
{
    return status == VisitStatus::failed || status == VisitStatus::canceled
        || status == VisitStatus::rescheduled;
}

int defaultMin(VisitZone zone)
{
    return zone == VisitZone::region ? 180 : 120;
}

std::optional<SiteVisit> SiteVisit::fromMap(const QString &id, const Json &map)
{
    if (!map.is_object())
        return std::nullopt;
    const Json &deleted = detail::memberOf(map, "deleted");
    if (deleted.is_boolean() && deleted.get<bool>())
        return std::nullopt;
    const std::optional<QString> contactName
        = detail::trimmedTextOf(detail::memberOf(map, "contactName"));
    const std::optional<QString> surveyor
        = detail::trimmedTextOf(detail::memberOf(map, "surveyor"));
    const std::optional<DateTime> plannedAt
        = siteVisitPlannedAt(detail::memberOf(map, "plannedAt"));
    // The required values are checked before the zone, status and fail reason are read, so an
    // incomplete document gives none even when one of those is mistyped.
    if (!contactName || !surveyor || !plannedAt)
        return std::nullopt;

    SiteVisit visit;
    visit.id = id;
    visit.contactName = *contactName;
    visit.surveyor = *surveyor;
    visit.plannedAt = *plannedAt;
    // The zone is read first because it supplies the default length. The record doesn't keep the
    // zone itself, only the resulting minutes.
    const VisitZone zone = visitZoneFromCode(jsonOptString(map, "zone"));
    visit.durationMin = siteVisitDuration(map, zone);
    visit.phone = detail::trimmedTextOf(detail::memberOf(map, "phone"));
    visit.address = detail::trimmedTextOf(detail::memberOf(map, "address"));
    visit.status = visitStatusFromCode(jsonOptString(map, "status"));
    const Json &clientPresent = detail::memberOf(map, "clientPresent");
    visit.clientPresent = clientPresent.is_boolean() && clientPresent.get<bool>();
    visit.failReason = visitFailReasonFromCode(jsonOptString(map, "failReason"));
    visit.checklist = VisitChecklist::fromMap(detail::memberOf(map, "checklist"));
    visit.photos = VisitPhoto::listFromMap(detail::memberOf(map, "photos"));
    visit.burial = burialPlaceFromMap(detail::memberOf(map, "burial"));
    return visit;
}

Json initialVisitLogEntry(const QString &by, const DateTime &at)
{
    return Json { { "from", nullptr }, { "to", code(VisitStatus::planned) }, { "by", by },
        { "at", at.toIso8601() } };
}

Json newVisitFields(const NewSiteVisit &visit)
{
    // The trimmed text is what gets checked and stored, while the error carries the text as typed.
    const QString contactName = visit.contactName.trimmed();
    if (contactName.isEmpty())
        throw NamedArgumentError(u"contactName"_s, toJson(visit.contactName), u"Имя обязательно"_s);
    const QString surveyor = visit.surveyor.trimmed();
    if (surveyor.isEmpty())
        throw NamedArgumentError(u"surveyor"_s, toJson(visit.surveyor), u"Замерщик обязателен"_s);
    // NewSiteVisit carries no length, so the zone decides: a region visit planned for 10:00 takes
    // 180 minutes and ends at 13:00.
    const int durationMin = defaultMin(visit.zone);
    if (durationMin < 1)
        throw NamedArgumentError(u"durationMin"_s, durationMin, u"Длительность ≤ 0"_s);

    const QString phone = visit.phone.trimmed();
    const QString leadId = visit.leadId.value_or(QString()).trimmed();
    Json fields = Json::object();
    fields["contactName"] = contactName;
    // A blank phone is written as null, not as empty text, and leadId below is treated the same
    // way. The burial key differs: it is left out when its mapping gives none.
    fields["phone"] = phone.isEmpty() ? Json(nullptr) : toJson(phone);
    fields["address"] = burialAddress(visit.burial);
    if (const std::optional<Json> burial = burialPlaceToVisitMap(visit.burial))
        fields["burial"] = *burial;
    fields["surveyor"] = surveyor;
    fields["plannedAt"] = visit.plannedAt.toIso8601();
    fields["durationMin"] = durationMin;
    fields["zone"] = code(visit.zone);
    fields["status"] = code(VisitStatus::planned);
    fields["clientPresent"] = visit.clientPresent;
    fields["leadId"] = leadId.isEmpty() ? Json(nullptr) : toJson(leadId);
    fields["deleted"] = false;
    return fields;
}

std::optional<QString> visitTransitionError(VisitStatus from, VisitStatus to,
    const std::optional<VisitFailReason> &failReason, const std::optional<QString> &note)
{
    // The move is checked before the reason, so an illegal move to failed is refused as a move and
    // never asks for a reason.
    if (!siteVisitTargets(from).contains(to)) {
        // From a final status no target would be accepted, so the text says that the visit is
        // closed instead of naming the two statuses.
        if (isFinal(from))
            return u"Выезд закрыт — статус не меняется."_s;
        return u"Из «"_s + label(from) + u"» нельзя перейти в «"_s + label(to) + u"»."_s;
    }
    if (to == VisitStatus::failed) {
        if (!failReason)
            return u"Укажите, почему выезд сорвался."_s;
        // The note is trimmed before the test, so a note of spaces doesn't count as a comment.
        if (*failReason == VisitFailReason::other && note.value_or(QString()).trimmed().isEmpty())
            return u"Для причины «Другое» нужен комментарий."_s;
    }
    return std::nullopt;
}

VisitTransition visitTransitionFields(const SiteVisit &visit, VisitStatus to, const QString &by,
    const std::optional<VisitFailReason> &failReason, const std::optional<QString> &note,
    const DateTime &at)
{
    // Every refusal is thrown before the first field is set, so the caller gets a whole transition
    // or none. Passing this check also guarantees a fail reason when the target is failed, which
    // the dereferences of failReason below rely on.
    if (const std::optional<QString> refusal
        = visitTransitionError(visit.status, to, failReason, note)) {
        throw StateError(*refusal);
    }
    // Done is the only target that looks at the checklist and photos. Both come from the visit
    // passed in, so newly entered answers have to be on that record before this call.
    if (to == VisitStatus::done) {
        const QStringList missing = visit.checklist.missing();
        if (!missing.isEmpty())
            throw StateError(u"Чек-лист не заполнен: "_s + missing.join(u", "_s) + u'.');
        const QList<VisitPhotoAngle> angles = missingPhotoAngles(visit.photos, visit.checklist);
        if (!angles.isEmpty())
            throw StateError(u"Не хватает фото: "_s + siteVisitAngleLabels(angles) + u'.');
    }

    const bool failing = to == VisitStatus::failed;
    const QString trimmedNote = note.value_or(QString()).trimmed();
    // One text serves the status change, the completion and the log entry, so the times in them
    // are identical.
    const QString when = at.toIso8601();
    VisitTransition transition;
    transition.fields = Json::object();
    transition.fields["status"] = code(to);
    transition.fields["statusChangedAt"] = when;
    // A reason passed along with any other target is ignored, not written.
    if (failing)
        transition.fields["failReason"] = code(*failReason);
    // A blank note leaves the key out instead of writing null, so setting these fields over a
    // stored document keeps the note it already has.
    if (!trimmedNote.isEmpty())
        transition.fields["note"] = trimmedNote;
    if (to == VisitStatus::done)
        transition.fields["completedAt"] = when;

    // The visit isn't modified here, so its status is still the one before the change.
    transition.logEntry
        = Json { { "from", code(visit.status) }, { "to", code(to) }, { "by", by }, { "at", when } };
    if (failing)
        transition.logEntry["reason"] = code(*failReason);
    return transition;
}

std::optional<QString> checklistSaveError(const SiteVisit &visit, const VisitChecklist &checklist)
{
    // Called-off visits are refused whatever the checklist holds. Planned, confirmed, en route and
    // on-site visits accept a partly filled one, so the surveyor can save in stages.
    if (isCalledOff(visit.status))
        return u"Выезд «"_s + label(visit.status) + u"» — чек-лист не заполняется."_s;
    if (visit.status == VisitStatus::done) {
        // The checklist to be saved is judged, not the one already on the visit. Otherwise an edit
        // could blank an answer that the move to done had required.
        const QStringList missing = checklist.missing();
        if (!missing.isEmpty())
            return u"Выезд выполнен — не хватает: "_s + missing.join(u", "_s) + u'.';
    }
    return std::nullopt;
}

} // namespace lapidor::site_visits
