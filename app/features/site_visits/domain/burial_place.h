#pragma once

#include "core/app/feature_entries.h"
#include "core/utils/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace lapidor::site_visits {

struct SiteVisit;

// What a visit keeps of its burial place under "burial": cemetery, section, row and place,
// each trimmed, a blank text or a non-text absent. The account number lives in the checklist,
// so it is always absent here. Anything but an object is the empty place.
BurialPlace burialPlaceFromMap(const Json &map);

// The present parts among cemetery, section, row and place under their keys, in that order;
// none when none of them is present.
std::optional<Json> burialPlaceToVisitMap(const BurialPlace &place);

// A place from typed parts, read the way burialPlaceFromMap reads them.
BurialPlace burialPlaceOf(const std::optional<QString> &cemetery,
    const std::optional<QString> &section, const std::optional<QString> &row,
    const std::optional<QString> &place);

// "Северное, участок 12, ряд 3, место 7" from the parts present; none when there are none.
std::optional<QString> burialAddress(const BurialPlace &place);

// The place recovered from a one-line address by its Russian keywords (участок, уч., сектор,
// квартал, кв.; ряд, р.; место, могила, м.); what is left over is the cemetery.
BurialPlace parseBurialAddress(const std::optional<QString> &text);

// The place a visit recorded: its burial parts, or failing all of them the parts read from its
// address; the account number from its checklist, as typed.
BurialPlace burialPlaceFromVisit(const SiteVisit &visit);

// One part that a proposed place would fill in or overwrite.
struct BurialPlaceChange
{
    QString field; // "Кладбище", "Участок", "Ряд", "Место" or "Номер учёта участка"
    std::optional<QString> before;
    QString after;

    friend bool operator==(const BurialPlaceChange &, const BurialPlaceChange &) = default;
};

// The parts, cemetery first and account number last, in which the proposed place differs from
// the current one. A part the proposal leaves blank is never a change: nothing is cleared.
QList<BurialPlaceChange> burialPlaceChanges(
    const BurialPlace &current, const BurialPlace &proposed);

} // namespace lapidor::site_visits
