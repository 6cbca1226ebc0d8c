#pragma once

#include "features/configurator/domain/fence_estimate.h"
#include "features/configurator/domain/plot_scene.h"

#include <QList>
#include <QString>

#include <optional>

namespace lapidor {

struct CatalogItem;
struct ConfiguratorState;

// What the plot gets beside the monument. The labels name the works' price-list codes.
enum class LsFoundation { none, strip, beams, slab20, slab40 };
enum class LsBorder { none, besser, besserGround, besserPolished, curb };
enum class LsBase { none, screed, geoSand, geoGravel };
enum class LsCover { none, pavingTile, gres, porcelain, granite, tile, gravel, lawn };

// The labels in declaration order; a value's label is at its own index.
const QStringList &lsFoundationLabels();
const QStringList &lsBorderLabels();
const QStringList &lsBaseLabels();
const QStringList &lsCoverLabels();
QString lsLabel(LsFoundation value);
QString lsLabel(LsBorder value);
QString lsLabel(LsBase value);
QString lsLabel(LsCover value);

// The fields a change of the choice sets; the others stay.
struct LandscapingChoiceChange
{
    std::optional<LsFoundation> foundation;
    std::optional<int> beams;
    std::optional<LsBorder> border;
    std::optional<LsBase> base;
    std::optional<double> screedCm;
    std::optional<LsCover> cover;
    std::optional<int> benches;
    std::optional<int> tables;
};

// The user's landscaping choice, fed to the estimate.
struct LandscapingChoice
{
    LsFoundation foundation = LsFoundation::none;
    int beams = 2; // with the foundation "beams"
    LsBorder border = LsBorder::none;
    LsBase base = LsBase::none;
    double screedCm = 5; // with the base "screed"
    LsCover cover = LsCover::none;
    double gravelCm = 4; // no control changes it
    int benches = 0;
    int tables = 0;

    // The gravel layer goes back to 4 whatever it was.
    LandscapingChoice copyWith(const LandscapingChoiceChange &change) const;

    friend bool operator==(const LandscapingChoice &, const LandscapingChoice &) = default;
};

// One estimated work by its price-list code.
struct LandscapeWork
{
    QString code;
    double qty = 0;
    bool defaultOn = false; // a main work; optional ones count only when switched on
    QString note;

    friend bool operator==(const LandscapeWork &, const LandscapeWork &) = default;
};

struct LandscapingSpec
{
    PlotSize plot;
    std::optional<FenceSpec> fence;
    std::optional<QString> fenceGroup; // catalogue group of the fence model
    double monumentWidthCm = 0;
    double monumentLengthCm = 0;
    LandscapingChoice choice;
};

struct LandscapingEstimate
{
    double coverAreaM2 = 0; // one decimal
    QList<LandscapeWork> works;
};

// The cover area and the works of a plot: inside the fence's walls (else the plot), inside the
// border, less the monument's footprint. Non-finite or negative sizes count as 0.
LandscapingEstimate landscapingEstimate(const LandscapingSpec &spec);

// ---- The design ----

// The estimate of the current design: the monument's footprint, the plot clamped to 5 m, the
// fence while the fence section is on with a model.
LandscapingEstimate landscapingEst(const ConfiguratorState &state);

// Stores a new choice from the panel and drops the works overrides, in one change.
void setLandscapingChoice(ConfiguratorState &state, const LandscapingChoice &choice);

// The manual lines of the section "Благоустройство".
// A service can be added only with an id and a price above 0; false leaves the lines as they are.
bool canAddLandscapeLine(const CatalogItem &item);
bool addLandscapeLine(ConfiguratorState &state, const CatalogItem &item);
void landscapeLineMinus(ConfiguratorState &state, int index); // never below 1
void landscapeLinePlus(ConfiguratorState &state, int index);
void removeLandscapeLine(ConfiguratorState &state, int index);
// "2 шт × 150 BYN"
QString landscapeLineSubtitle(const ConfiguratorState &state, int index);

// The sum of the lines while the section is on, else 0.
double landscapeTotal(const ConfiguratorState &state);

// A quantity as the rows show it: no decimals when whole, else one (12.25 → "12.3").
QString quantityText(double qty);

} // namespace lapidor
