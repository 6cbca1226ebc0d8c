#pragma once

#include "core/utils/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

struct ConfiguratorState;
struct MonumentPerson;

// Persons are counted from 0 here: index 0 is person 1, 1 person 2, 2 and 3 the extra persons.

// Person 1..4 by index, or null for an extra person that is not shown (or any other index).
MonumentPerson *personAt(ConfiguratorState &state, int index);
const MonumentPerson *personAt(const ConfiguratorState &state, int index);

// Sets the number of persons (clamped to 1..4). Persons 3 and 4 that go are kept as snapshots
// and come back, texts, portrait and placement, when the count grows again; person 2 is never
// cleared. The stela, pedestal and flower-bed widths follow the count, the plate follows the
// flower bed and the works' manual choices are dropped.
void applyPersonCount(ConfiguratorState &state, int count);

// Widths in centimetres that a number of persons gives: 60 per person, the stela at most 200,
// pedestal and flower bed at most 220.
struct PersonWidths
{
    double stelaCm = 0;
    double tumbaCm = 0;
    double cvetnikCm = 0;

    friend bool operator==(const PersonWidths &, const PersonWidths &) = default;
};
PersonWidths personWidthsFor(int count);


// The question asked before persons are dropped, or none when the new count drops nobody.
struct PersonReductionQuestion
{
    QString title; // "Уменьшить число персон?"
    QString text;
    QString cancelLabel; // closes with "no"
    QString confirmLabel; // the only "yes"
};
std::optional<PersonReductionQuestion> personReductionQuestion(
    const ConfiguratorState &state, int newCount);

// Moving and resizing an element drawn on the monument: each step is added to the element's
// value and clamped to the element's bounds.
struct PlacementBounds
{
    double dxMin, dxMax, dyMin, dyMax, scaleMin, scaleMax;
};
// Adds the steps to an element's offset and size fields, each clamped to the bounds.
void nudgePlacement(double &dx, double &dy, double &scale, double stepDx, double stepDy,
    double stepScale, const PlacementBounds &bounds);
// The steps of one press: a move of 0.03, a size change of 0.08.
inline constexpr double placementMoveStep = 0.03;
inline constexpr double placementScaleStep = 0.08;

// Portraits of all persons: -0.45..0.45, -0.45..0.9, 0.5..1.8.
inline constexpr PlacementBounds portraitPlacementBounds { -0.45, 0.45, -0.45, 0.9, 0.5, 1.8 };
// Adds the steps to a person's portrait placement (person 1 from the engraving block); nothing
// for a person that is not shown.
void nudgePersonPortrait(
    ConfiguratorState &state, int index, double stepDx, double stepDy, double stepScale);
// Stores a placement as given (the nudge has clamped it); nothing for a person not shown.
void setPersonOffset(ConfiguratorState &state, int index, double dx, double dy, double scale);
// "Портрет:" with one person, "Портрет 1:" .. "Портрет 4:" otherwise.
QString portraitPlacementCaption(const ConfiguratorState &state, int index);

// Pictures picked from the gallery: at most 1 MiB.
inline constexpr qsizetype maxPictureBytes = 1048576;
// "image/png" for a name ending in ".png" in any case, "image/jpeg" for any other.
QString pictureMediaType(const QString &fileName);
// "data:" + type + ";base64," + the padded Base64 of the bytes, without line breaks.
QString dataUrlOf(const QString &mediaType, const QByteArray &bytes);

// Why picked portrait bytes are refused ("Не удалось прочитать фото", "Фото слишком большое,
// выберите < 1 МБ"), or none when they may be stored.
std::optional<QString> portraitRefusal(const QByteArray &bytes);
// The notice for a picker or read that failed: "Не удалось выбрать фото: " + reason.
QString portraitPickFailedText(const QString &reason);
// Stores the picture and its data URL as the person's portrait. False (nothing stored) for a
// person that is not shown or bytes that portraitRefusal refuses.
bool storePortrait(
    ConfiguratorState &state, int index, const QByteArray &bytes, const QString &fileName);
void clearPortrait(ConfiguratorState &state, int index);

// The shown persons for the 3D scene, in order: {"portrait": data URL or null, "lines": [...],
// "off": {"dx", "dy", "scale"}}.
Json buildPersons(const ConfiguratorState &state);
// Person 2's engraving lines, empty while there is one person.
QStringList person2Lines(const ConfiguratorState &state);

} // namespace lapidor
