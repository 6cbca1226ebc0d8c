#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

struct ConfiguratorState;

// ---- Sliders ----

// The sliders of the monument section. Each moves its field in steps of 1 within its bounds.
enum class MonumentDimension {
    StelaWidth,
    StelaHeight,
    StelaThickness,
    Bevel,
    TumbaWidth,
    TumbaHeight,
    TumbaDepth,
    CvetnikWidth,
    CvetnikLength,
    PlateWaveDepth,
    PlateWidth,
    PlateLength,
    PlateThickness,
};

struct DimensionSpec
{
    QString label;
    double min = 0;
    double max = 0;
    QString unit; // "см", the chamfer "мм"
};

DimensionSpec dimensionSpec(MonumentDimension dimension);
double dimensionValue(const ConfiguratorState &state, MonumentDimension dimension);
// Sets the field, clamped to the slider's bounds (a non-finite value changes nothing), with the
// changes that depend on it: the works overrides after a stela or plate thickness change, the
// plate width that follows the pedestal, the plate that follows a fully closed bed, and the
// cover that becomes "part" when the plate is sized by hand.
void setDimension(ConfiguratorState &state, MonumentDimension dimension, double value);

// Identity of a slider: label|min|max with at least one decimal ("Ширина участка|100.0|600.0"),
// so that a slider whose range changes starts afresh and equal labels in two groups stay apart.
QString dimSliderKey(const QString &label, double min, double max);

// ---- Choice chips ----

struct ChoiceOption
{
    QString key;
    QString text;
};

// The chip rows of the section, each with its label ("Тип:") and options in order.
enum class MonumentChoice {
    StelaShape,
    CvetnikType,
    CvetnikAccessory,
    PlateCover,
    PlatePosition,
    PlateShape,
    PlateCutSide,
};

struct ChoiceRowSpec
{
    QString label;
    QList<ChoiceOption> options;
};

// The options offered now: the shape "По модели" only while the stela has a contour.
ChoiceRowSpec choiceRowSpec(const ConfiguratorState &state, MonumentChoice choice);
QString chosenKey(const ConfiguratorState &state, MonumentChoice choice);
// Takes a key offered by the row (any other changes nothing), with what depends on it: the
// flower-bed type and the cover resynchronise the plate; the type and the accessory reset the
// works overrides. Choosing the key already chosen keeps it.
void choose(ConfiguratorState &state, MonumentChoice choice, const QString &key);

// The row "Персон:"; the count itself is the persons' operation.
ChoiceRowSpec personCountChoices();

// ---- Switches ----
void setTumbaOn(ConfiguratorState &state, bool on);
void setCvetnikOn(ConfiguratorState &state, bool on);
void setCvetnikSplit(ConfiguratorState &state, bool on);

// ---- Plate ----

// The plate follows the bed or the pedestal: a fully closed bed gets a plate 4 wider and 2
// longer than the bed, a partly closed bed or a plate alone the pedestal's width and 100 long.
// A plate as long as the bed can only lie at the head.
void syncPlate(ConfiguratorState &state);
// Two plates, one at the head and one at the foot: a closed bed with the position "both" and a
// plate shorter than the bed.
bool showPlate2(const ConfiguratorState &state);
// The inscription's lines: cut at line breaks and "/", trimmed, empty ones dropped.
QStringList plateTextLines(const QString &text);

// Which plate inscription a nudge row moves.
enum class PlateInscription { Head, Foot };
// Moves stay within −0.45…0.45, the scale within 0.5…2.0.
void nudgePlateText(ConfiguratorState &state, PlateInscription plate, double dx, double dy);
void resizePlateText(ConfiguratorState &state, PlateInscription plate, double step);

// ---- What the section shows ----
bool showsCvetnikSizeSliders(const ConfiguratorState &state); // not for a plate alone
bool showsPlateBlock(const ConfiguratorState &state); // a closed bed or a plate alone
bool showsPlateCoverChips(const ConfiguratorState &state); // closed bed
bool showsPlatePositionChips(const ConfiguratorState &state); // closed bed, plate shorter
bool showsPlateWaveControls(const ConfiguratorState &state);
bool showsPlateTextNudge(const ConfiguratorState &state, PlateInscription plate);
QString plateTextLabel(const ConfiguratorState &state, PlateInscription plate);
QString graniteLabel(const ConfiguratorState &state); // "Гранит — Габбро диабаз"
QString stelaLabel(const ConfiguratorState &state); // "Стела (см) — 1500 BYN"
QString platePriceLine(const ConfiguratorState &state); // "Плита: 392 BYN"
// The note under the accessories when the catalogue prices their installation (BLG-39).
std::optional<QString> accessoryInstallNote(const ConfiguratorState &state);
// "ПМ-12 · каталог 1500 BYN" under the model's name; empty without a model.
QString modelCardSubtitle(const ConfiguratorState &state);

// The row about the model's contour form.
struct ModelFormRow
{
    bool shown = false;
    bool unmarkedHint = false; // "Форма модели не размечена — стела показана прямой."
    QString editButton; // "Разметить форму" / "Поправить форму", empty without images
};
// Hidden without a model or while no contours have arrived (an empty map), and for a model
// with a contour but no picture to mark it on.
ModelFormRow modelFormRow(const ConfiguratorState &state);
QString unmarkedModelHint();

} // namespace lapidor
