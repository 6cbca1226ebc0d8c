/*
 * Applies the edits of the monument section's sliders, chips and switches to the configurator
 * state, and derives from that state what the section shows. Sliders go through setDimension and
 * chips through choose; both find the field through one enum-to-field mapping, write it, then run
 * what depends on it: syncPlate for the plate's size, resetWorksOverrides for the works. The
 * plate's size is stored rather than worked out on reading, so code that writes the bed or
 * pedestal fields directly must call syncPlate itself. The remaining functions only read the state
 * and build visibility flags, labels and price lines.
 */
#include "features/configurator/domain/monument_section.h"

#include "core/utils/numbers.h"
#include "features/catalog/domain/catalog_price.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/granite_kinds.h"
#include "features/configurator/domain/monument_pricing.h"
#include "features/configurator/domain/stela_contours.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace lapidor {

namespace {

// These texts are the stored values of MonumentState::cvetnikType as well as the chip keys, so
// changing one here without the default there would make the comparisons below fail.
const QString sectionOpenBedType = QStringLiteral("открытый");
const QString sectionClosedBedType = QStringLiteral("закрытый");
const QString sectionPlateOnlyType = QStringLiteral("плита");

// The offset limit is applied on both sides of zero, while the scale has separate bounds around
// its default of 1.0.
constexpr double sectionPlateTextOffsetLimit = 0.45;
constexpr double sectionPlateTextScaleMin = 0.5;
constexpr double sectionPlateTextScaleMax = 2.0;

// Being a template, it serves both access kinds: a const MonumentState yields a const reference
// for dimensionValue, a mutable one a writable reference for setDimension. The deduced return type
// requires each listed field to have the same type, double.
template <typename Monument> auto &monumentDimensionField(Monument &m, MonumentDimension dimension)
{
    switch (dimension) {
    case MonumentDimension::StelaWidth: return m.stelaWidthCm;
    case MonumentDimension::StelaHeight: return m.stelaHeightCm;
    case MonumentDimension::StelaThickness: return m.stelaThicknessCm;
    case MonumentDimension::Bevel: return m.bevelMm;
    case MonumentDimension::TumbaWidth: return m.tumbaWidthCm;
    case MonumentDimension::TumbaHeight: return m.tumbaHeightCm;
    case MonumentDimension::TumbaDepth: return m.tumbaDepthCm;
    case MonumentDimension::CvetnikWidth: return m.cvetnikWidthCm;
    case MonumentDimension::CvetnikLength: return m.cvetnikLengthCm;
    case MonumentDimension::PlateWaveDepth: return m.plateWaveDepth;
    case MonumentDimension::PlateWidth: return m.plateWidthCm;
    case MonumentDimension::PlateLength: return m.plateLengthCm;
    case MonumentDimension::PlateThickness: return m.plateThicknessCm;
    }
    // Reaching this point is undefined behaviour, so a new enumerator needs its own case above,
    // and an integer cast to the enum must be one of the listed values.
    Q_UNREACHABLE();
    return m.stelaWidthCm;
}

// The counterpart of monumentDimensionField for the text fields: chosenKey reads through it and
// choose writes through it. Each field here must be a QString.
template <typename Monument> auto &monumentChoiceField(Monument &m, MonumentChoice choice)
{
    switch (choice) {
    case MonumentChoice::StelaShape: return m.stelaShape;
    case MonumentChoice::CvetnikType: return m.cvetnikType;
    case MonumentChoice::CvetnikAccessory: return m.cvetnikAccessory;
    case MonumentChoice::PlateCover: return m.plateCover;
    case MonumentChoice::PlatePosition: return m.platePosition;
    case MonumentChoice::PlateShape: return m.plateShape;
    case MonumentChoice::PlateCutSide: return m.plateCutSide;
    }
    Q_UNREACHABLE();
    return m.stelaShape;
}

// True for both covers, "full" and "part"; callers that care about the difference test plateCover
// as well.
bool sectionClosedBed(const MonumentState &m)
{
    return m.cvetnikType == sectionClosedBedType;
}

} // namespace

// The bounds serve the slider and setDimension alike, so changing one here also changes which
// values are accepted. The three sliders labelled "Ширина" differ in their ranges (40–200, 40–220
// and 30–220), which is what keeps their dimSliderKey texts distinct.
DimensionSpec dimensionSpec(MonumentDimension dimension)
{
    const QString cm = QStringLiteral("см");
    switch (dimension) {
    case MonumentDimension::StelaWidth: return {QStringLiteral("Ширина"), 40, 200, cm};
    case MonumentDimension::StelaHeight: return {QStringLiteral("Высота"), 60, 160, cm};
    case MonumentDimension::StelaThickness: return {QStringLiteral("Толщина"), 5, 14, cm};
    case MonumentDimension::Bevel: return {QStringLiteral("Фаска, мм"), 0, 30, QStringLiteral("мм")};
    case MonumentDimension::TumbaWidth: return {QStringLiteral("Ширина"), 40, 220, cm};
    case MonumentDimension::TumbaHeight: return {QStringLiteral("Высота"), 10, 30, cm};
    case MonumentDimension::TumbaDepth: return {QStringLiteral("Глубина"), 15, 40, cm};
    case MonumentDimension::CvetnikWidth: return {QStringLiteral("Ширина"), 30, 220, cm};
    case MonumentDimension::CvetnikLength: return {QStringLiteral("Длина"), 50, 200, cm};
    case MonumentDimension::PlateWaveDepth: return {QStringLiteral("Глубина волны"), 5, 50, cm};
    case MonumentDimension::PlateWidth: return {QStringLiteral("Ширина плиты"), 30, 200, cm};
    case MonumentDimension::PlateLength: return {QStringLiteral("Длина плиты"), 30, 230, cm};
    case MonumentDimension::PlateThickness: return {QStringLiteral("Толщина плиты"), 3, 12, cm};
    }
    Q_UNREACHABLE();
    return {};
}

double dimensionValue(const ConfiguratorState &state, MonumentDimension dimension)
{
    return monumentDimensionField(state.monument, dimension);
}

// The value is stored first and its dependents are updated afterwards, because syncPlate reads the
// new size from the state. A stela width of 250, for example, is stored as 200 and then resets the
// works overrides.
void setDimension(ConfiguratorState &state, MonumentDimension dimension, double value)
{
    // std::clamp would pass NaN through, since NaN compares false with both bounds, and would turn
    // an infinity into a bound.
    if (!std::isfinite(value))
        return;
    const DimensionSpec spec = dimensionSpec(dimension);
    MonumentState &m = state.monument;
    const double clamped = std::clamp(value, spec.min, spec.max);
    monumentDimensionField(m, dimension) = clamped;
    switch (dimension) {
    case MonumentDimension::StelaWidth:
    case MonumentDimension::StelaHeight:
    case MonumentDimension::StelaThickness:
    case MonumentDimension::PlateThickness:
        resetWorksOverrides(state);
        break;
    case MonumentDimension::TumbaWidth:
        // Only the width follows the pedestal here. Calling syncPlate instead would also put the
        // plate's length back to 100 and lose one set by hand.
        if (m.cvetnikType == sectionPlateOnlyType || (sectionClosedBed(m) && m.plateCover == QStringLiteral("part")))
            m.plateWidthCm = clamped;
        break;
    case MonumentDimension::CvetnikWidth:
    case MonumentDimension::CvetnikLength:
        // With the cover "part" the plate takes its size from the pedestal, so a change of the bed
        // leaves it alone.
        if (sectionClosedBed(m) && m.plateCover == QStringLiteral("full"))
            syncPlate(state);
        break;
    case MonumentDimension::PlateWidth:
        // The sum must match the one in syncPlate, as "full" stands for exactly that size: with a
        // bed 60 wide, 64 keeps the cover and 65 makes it "part". Going back to 64 does not
        // restore "full". The field is written directly because choose would run syncPlate and
        // overwrite the width just set.
        if (sectionClosedBed(m) && clamped != m.cvetnikWidthCm + 4)
            m.plateCover = QStringLiteral("part");
        break;
    case MonumentDimension::PlateLength:
        // The same rule for the length, with syncPlate's margin of 2: a bed 100 long keeps "full"
        // only at 102.
        if (sectionClosedBed(m) && clamped != m.cvetnikLengthCm + 2)
            m.plateCover = QStringLiteral("part");
        break;
    case MonumentDimension::Bevel:
    case MonumentDimension::TumbaHeight:
    case MonumentDimension::TumbaDepth:
    case MonumentDimension::PlateWaveDepth:
        break;
    }
}

QString dimSliderKey(const QString &label, double min, double max)
{
    // formatDouble keeps ".0" on whole values.
    return label + u'|' + formatDouble(min) + u'|' + formatDouble(max);
}

// The row is both what the chips show and what choose accepts, so an option left out here cannot
// be chosen either. Only the stela shape row depends on the state.
ChoiceRowSpec choiceRowSpec(const ConfiguratorState &state, MonumentChoice choice)
{
    switch (choice) {
    case MonumentChoice::StelaShape: {
        ChoiceRowSpec row{QStringLiteral("Форма верха:"), {}};
        // Appended before the fixed shapes so that it comes first. The test is whether the
        // optional holds a value, so an empty list of points would count too.
        if (state.monument.contourPts)
            row.options.append({QStringLiteral("model"), QStringLiteral("По модели")});
        row.options.append({
            {QStringLiteral("flat"), QStringLiteral("Прямой")},
            {QStringLiteral("arch"), QStringLiteral("Арка")},
            {QStringLiteral("round"), QStringLiteral("Полукруг")},
            {QStringLiteral("wave"), QStringLiteral("Волна")},
            {QStringLiteral("slant"), QStringLiteral("Скос")},
        });
        return row;
    }
    case MonumentChoice::CvetnikType:
        return {QStringLiteral("Тип:"),
            {{sectionOpenBedType, QStringLiteral("Открытый")},
                {sectionClosedBedType, QStringLiteral("Закрытый (с плитой)")},
                {sectionPlateOnlyType, QStringLiteral("Только плита")}}};
    case MonumentChoice::CvetnikAccessory:
        return {QStringLiteral("Вазы/шары:"),
            {{QStringLiteral("none"), QStringLiteral("Нет")},
                {QStringLiteral("vases"), QStringLiteral("Вазы")},
                {QStringLiteral("balls"), QStringLiteral("Шары")}}};
    case MonumentChoice::PlateCover:
        return {QStringLiteral("Закрытие:"),
            {{QStringLiteral("full"), QStringLiteral("Полностью")},
                {QStringLiteral("part"), QStringLiteral("Частично")}}};
    case MonumentChoice::PlatePosition:
        return {QStringLiteral("Положение:"),
            {{QStringLiteral("head"), QStringLiteral("У изголовья")},
                {QStringLiteral("center"), QStringLiteral("По центру")},
                {QStringLiteral("foot"), QStringLiteral("У ног")},
                {QStringLiteral("both"), QStringLiteral("Две плиты")}}};
    case MonumentChoice::PlateShape:
        return {QStringLiteral("Форма плиты:"),
            {{QStringLiteral("flat"), QStringLiteral("Прямая")},
                {QStringLiteral("wave_edge"), QStringLiteral("Волна (кромка)")}}};
    case MonumentChoice::PlateCutSide:
        return {QStringLiteral("Срез глубже:"),
            {{QStringLiteral("left"), QStringLiteral("Слева")},
                {QStringLiteral("right"), QStringLiteral("Справа")}}};
    }
    Q_UNREACHABLE();
    return {};
}

// Returns the stored key as it is, without checking that the row still offers it.
QString chosenKey(const ConfiguratorState &state, MonumentChoice choice)
{
    return monumentChoiceField(state.monument, choice);
}

// A key already chosen is not a shortcut: its dependents run again. Picking "part" once more on a
// closed bed, for example, puts a plate length set by hand back to 100.
void choose(ConfiguratorState &state, MonumentChoice choice, const QString &key)
{
    const QList<ChoiceOption> options = choiceRowSpec(state, choice).options;
    const bool offered = std::any_of(options.cbegin(), options.cend(),
        [&key](const ChoiceOption &option) { return option.key == key; });
    if (!offered)
        return;
    // Must come before the switch, since syncPlate decides by the type and cover stored here.
    monumentChoiceField(state.monument, choice) = key;
    switch (choice) {
    case MonumentChoice::CvetnikType:
        syncPlate(state);
        resetWorksOverrides(state);
        break;
    case MonumentChoice::PlateCover:
        syncPlate(state);
        break;
    case MonumentChoice::CvetnikAccessory:
        resetWorksOverrides(state);
        break;
    case MonumentChoice::StelaShape:
    case MonumentChoice::PlatePosition:
    case MonumentChoice::PlateShape:
    case MonumentChoice::PlateCutSide:
        break;
    }
}

// The keys are the counts written as decimal digits, and they end at 4, the same limit as
// maxOrderPersons.
ChoiceRowSpec personCountChoices()
{
    return {QStringLiteral("Персон:"),
        {{QStringLiteral("1"), QStringLiteral("1 — одиночный")},
            {QStringLiteral("2"), QStringLiteral("2 — двойной")},
            {QStringLiteral("3"), QStringLiteral("3 — тройной")},
            {QStringLiteral("4"), QStringLiteral("4 — семейный")}}};
}

// Only the flag changes. The pedestal's sizes stay stored while it is off, so switching it on
// again brings them back.
void setTumbaOn(ConfiguratorState &state, bool on)
{
    state.monument.tumbaOn = on;
    resetWorksOverrides(state);
}

// The bed's type, sizes and accessory stay as they were, and so does the plate, which is not
// resynchronised.
void setCvetnikOn(ConfiguratorState &state, bool on)
{
    state.monument.cvetnikOn = on;
    resetWorksOverrides(state);
}

// Unlike the two switches above, this one leaves the works overrides in place.
void setCvetnikSplit(ConfiguratorState &state, bool on)
{
    state.monument.cvetnikSplit = on;
}

// With the default bed of 60 × 100 and pedestal 60 wide, "full" gives a plate of 64 × 102 and
// "part" one of 60 × 100. An open bed matches neither branch, so the plate keeps its last size and
// position.
void syncPlate(ConfiguratorState &state)
{
    MonumentState &m = state.monument;
    if (sectionClosedBed(m)) {
        if (m.plateCover == QStringLiteral("full")) {
            m.plateWidthCm = m.cvetnikWidthCm + 4;
            m.plateLengthCm = m.cvetnikLengthCm + 2;
        } else {
            m.plateWidthCm = m.tumbaWidthCm;
            m.plateLengthCm = 100;
        }
        // Tested after the new length is set. A bed 100 long has its threshold at 101.5: a full
        // plate of 102 is moved to the head, a partial one of 100 keeps its position.
        // showsPlatePositionChips uses the same 1.5, so the chips are hidden wherever this forces
        // the head.
        if (m.plateLengthCm >= m.cvetnikLengthCm + 1.5)
            m.platePosition = QStringLiteral("head");
    } else if (m.cvetnikType == sectionPlateOnlyType) {
        m.plateWidthCm = m.tumbaWidthCm;
        m.plateLengthCm = 100;
    }
}

// Worked out from the current lengths each time: a plate made longer than the bed hides the second
// one while "both" stays stored, and shortening it brings the second plate back.
bool showPlate2(const ConfiguratorState &state)
{
    const MonumentState &m = state.monument;
    return sectionClosedBed(m) && m.platePosition == QStringLiteral("both")
        && m.plateLengthCm < m.cvetnikLengthCm;
}

QStringList plateTextLines(const QString &text)
{
    // Compiled once and reused. "\r\n" is cut twice and leaves an empty piece, which the loop
    // drops; U+2028 and U+2029 are Unicode's line and paragraph separators. "A / B\r\n" gives "A"
    // and "B".
    static const QRegularExpression separators(QStringLiteral("[\\r\\n/\\x{2028}\\x{2029}]"));
    QStringList lines;
    for (const QString &piece : text.split(separators)) {
        const QString line = piece.trimmed();
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

void nudgePlateText(ConfiguratorState &state, PlateInscription plate, double dx, double dy)
{
    MonumentState &m = state.monument;
    // References into the state, so the assignments below move the chosen inscription itself and
    // leave the other one untouched.
    double &x = plate == PlateInscription::Head ? m.plateTextDx : m.plate2TextDx;
    double &y = plate == PlateInscription::Head ? m.plateTextDy : m.plate2TextDy;
    // The sum is clamped, not the step, so a move past the edge stops on it: 0.44 plus 0.05 gives
    // 0.45.
    x = std::clamp(x + dx, -sectionPlateTextOffsetLimit, sectionPlateTextOffsetLimit);
    y = std::clamp(y + dy, -sectionPlateTextOffsetLimit, sectionPlateTextOffsetLimit);
}

void resizePlateText(ConfiguratorState &state, PlateInscription plate, double step)
{
    MonumentState &m = state.monument;
    double &scale = plate == PlateInscription::Head ? m.plateTextScale : m.plate2TextScale;
    scale = std::clamp(scale + step, sectionPlateTextScaleMin, sectionPlateTextScaleMax);
}

bool showsCvetnikSizeSliders(const ConfiguratorState &state)
{
    return state.monument.cvetnikType != sectionPlateOnlyType;
}

bool showsPlateBlock(const ConfiguratorState &state)
{
    return state.monument.cvetnikType != sectionOpenBedType;
}

bool showsPlateCoverChips(const ConfiguratorState &state)
{
    return sectionClosedBed(state.monument);
}

// The exact complement of the threshold in syncPlate: for a bed 100 long the chips show while the
// plate is shorter than 101.5.
bool showsPlatePositionChips(const ConfiguratorState &state)
{
    const MonumentState &m = state.monument;
    return sectionClosedBed(m) && m.plateLengthCm < m.cvetnikLengthCm + 1.5;
}

bool showsPlateWaveControls(const ConfiguratorState &state)
{
    return state.monument.plateShape == QStringLiteral("wave_edge");
}

// The foot inscription keeps its text while the second plate is hidden, so the plate is checked
// before the text. Text made only of white space counts as empty.
bool showsPlateTextNudge(const ConfiguratorState &state, PlateInscription plate)
{
    if (plate == PlateInscription::Foot && !showPlate2(state))
        return false;
    const QString &text
        = plate == PlateInscription::Head ? state.monument.plateText : state.monument.plate2Text;
    return !text.trimmed().isEmpty();
}

QString plateTextLabel(const ConfiguratorState &state, PlateInscription plate)
{
    if (plate == PlateInscription::Foot)
        return QStringLiteral("Надпись на плите у ног (строки через /)");
    // The head is named only while there are two plates to tell apart.
    return showPlate2(state) ? QStringLiteral("Надпись на плите у изголовья (строки через /)")
                             : QStringLiteral("Надпись на плите (строки через /)");
}

QString graniteLabel(const ConfiguratorState &state)
{
    // A copy, so removing line breaks leaves the granite's own name intact. They are dropped
    // without a space in their place.
    QString name = chosenGranite(state).name;
    name.remove(u'\n');
    return QStringLiteral("Гранит — ") + name;
}

QString stelaLabel(const ConfiguratorState &state)
{
    return QStringLiteral("Стела (см) — ") + money(stelaPrice(state));
}

QString platePriceLine(const ConfiguratorState &state)
{
    return QStringLiteral("Плита: ") + money(platePrice(state));
}

// The text only announces the installation, with a fixed quantity of 2; nothing is added to the
// works here. For a unit price of 50 it reads "Монтаж: 2 шт × 50 BYN — добавится в работы".
std::optional<QString> accessoryInstallNote(const ConfiguratorState &state)
{
    if (state.monument.cvetnikAccessory == QStringLiteral("none"))
        return std::nullopt;
    const auto service = state.catalog.blgWorks.constFind(QStringLiteral("BLG-39"));
    if (service == state.catalog.blgWorks.cend())
        return std::nullopt;
    return QStringLiteral("Монтаж: 2 шт × ") + money(catalogUnitPrice(*service))
        + QStringLiteral(" — добавится в работы");
}

QString modelCardSubtitle(const ConfiguratorState &state)
{
    if (!state.model)
        return {};
    return state.model->code + QStringLiteral(" · каталог ") + money(catalogUnitPrice(*state.model));
}

// A contour with a picture offers "Поправить форму"; a picture without a contour gives the hint
// and "Разметить форму"; with neither, the hint stands without a button.
ModelFormRow modelFormRow(const ConfiguratorState &state)
{
    // Must precede the lines below, which dereference the model. Testing the whole map keeps the
    // hint from appearing before any contours are there.
    if (!state.model || state.catalog.contours.isEmpty())
        return {};
    // Asks about the model's own contour, not about the one currently set on the stela in
    // contourPts.
    const bool hasContour = contourPtsOf(state, *state.model).has_value();
    const bool hasImage = !state.model->images.isEmpty();
    if (hasContour && !hasImage)
        return {};
    ModelFormRow row;
    row.shown = true;
    row.unmarkedHint = !hasContour;
    if (hasImage)
        row.editButton = hasContour ? QStringLiteral("Поправить форму") : QStringLiteral("Разметить форму");
    return row;
}

QString unmarkedModelHint()
{
    return QStringLiteral("Форма модели не размечена — стела показана прямой.");
}

} // namespace lapidor
