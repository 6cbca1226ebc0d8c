#pragma once

#include "core/utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor::site_visits {

// The choice types of a checklist. Each value has a wire code and a Russian label; the
// declaration order is the order of the chips, of the codes written for sets and of lookups.
enum class CemeteryType { regular, lawn, unknown };
enum class SoilSettlement { settled, settling, fresh, unknown };
enum class SoilType { sand, loam, clay, peat, fill, unknown };
enum class FoundationProposal { none, pad, strip, slab, piles };
enum class ExistingItem {
    tempCross, stela, pedestal, flowerbed, slab, tiles, foundation, fence, bench, table
};
enum class ExistingCondition { good, damaged, ruined };
enum class DemolitionScope { none, partial, full };
enum class VehicleAccess { toPlot, toPath, none };
enum class Obstacle { trees, utilities, neighbourFence, other };
// The compass side the grave's head faces (the configurator has an orientation of its own).
enum class HeadSide { north, east, south, west, unknown };

// The wire code and the Russian label of each value. Types share codes ("NONE", "UNKNOWN",
// "SLAB"), so a code is only ever read within its own type.
QString code(CemeteryType value);
QString label(CemeteryType value);
QString code(SoilSettlement value);
QString label(SoilSettlement value);
QString code(SoilType value);
QString label(SoilType value);
QString code(FoundationProposal value);
QString label(FoundationProposal value);
QString code(ExistingItem value);
QString label(ExistingItem value);
QString code(ExistingCondition value);
QString label(ExistingCondition value);
QString code(DemolitionScope value);
QString label(DemolitionScope value);
QString code(VehicleAccess value);
QString label(VehicleAccess value);
QString code(Obstacle value);
QString label(Obstacle value);
QString code(HeadSide value);
QString label(HeadSide value);

// The surveyor's record of a grave plot. Every field is optional: absent means not answered
// yet. The two sets keep the order their members were added in; an absent set (not answered)
// differs from an empty one (answered: none).
struct VisitChecklist
{
    std::optional<CemeteryType> cemeteryType;
    std::optional<QString> plotAccountNumber;
    std::optional<int> maxHeightCm;
    std::optional<QString> cemeteryRulesNote;
    std::optional<int> plotLengthCm;
    std::optional<int> plotWidthCm;
    std::optional<int> diagonal1Cm;
    std::optional<int> diagonal2Cm;
    std::optional<double> slopePercent;
    std::optional<bool> fenceExists;
    std::optional<int> fenceInnerLengthCm;
    std::optional<int> fenceInnerWidthCm;
    std::optional<QList<Obstacle>> obstacles;
    std::optional<HeadSide> headSide;
    std::optional<SoilSettlement> soilSettlement;
    std::optional<SoilType> soilType;
    std::optional<bool> groundwaterHigh;
    std::optional<FoundationProposal> foundation;
    std::optional<QList<ExistingItem>> existingItems;
    std::optional<ExistingCondition> existingCondition;
    std::optional<DemolitionScope> demolition;
    std::optional<int> demolitionWeightKg;
    std::optional<bool> wasteRemoval;
    std::optional<VehicleAccess> vehicleAccess;
    std::optional<int> carryDistanceM;
    std::optional<bool> liftNeeded;
    std::optional<QString> surveyorNote;

    // Never fails: a value that is not an object gives the empty checklist, a key of the wrong
    // kind an absent field.
    static VisitChecklist fromMap(const Json &json);
    // All 27 keys in field order; absent values and answers that do not apply are null.
    Json toMap() const;

    // The required questions not answered yet, as Russian texts in a fixed order.
    QStringList missing() const;
    bool isComplete() const { return missing().isEmpty(); }
    // The surveyor's warnings that follow from the answers.
    QStringList notes() const;

    friend bool operator==(const VisitChecklist &, const VisitChecklist &) = default;
};

} // namespace lapidor::site_visits
