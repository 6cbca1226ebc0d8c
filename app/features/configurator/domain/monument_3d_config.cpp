/*
 * Turns the design into the JSON texts that the 3D page takes. buildMonument3DConfig reads the
 * state once and fills the snapshot, holding back values the state still keeps but the current
 * design doesn't use. The render methods then work from the snapshot alone. The monument, the
 * engraving and the plot are rendered apart, so a change that touches engraving fields only leaves
 * the monument's text the same. Some keys are left out when they have nothing to say, so a reader
 * has to test for them.
 */
#include "features/configurator/domain/monument_3d_config.h"

#include "features/configurator/domain/back_side.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/engraving.h"
#include "features/configurator/domain/fence_estimate.h"
#include "features/configurator/domain/granite_kinds.h"
#include "features/configurator/domain/monument_section.h"
#include "features/configurator/domain/persons.h"
#include "features/configurator/domain/plot_scene.h"

namespace lapidor {

namespace {

// Starts from an explicit array because a default Json is null: an empty list has to come out as
// [].
Json textList(const QStringList &texts)
{
    Json list = Json::array();
    for (const QString &text : texts)
        list.push_back(text.toStdString());
    return list;
}

// A missing text becomes null, so the key itself stays in the object.
Json optionalText(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

// Lines of spaces count as blank, and an empty list gives false: {"", " "} is blank, {"", "A"} is
// not.
bool anyNonBlank(const QStringList &lines)
{
    return std::any_of(
        lines.cbegin(), lines.cend(), [](const QString &line) { return !line.trimmed().isEmpty(); });
}

// Takes the lines as they come: a blank line among filled ones is passed on. Callers test with
// anyNonBlank first, so a wholly blank plate gets no object.
Json plateObject(const QStringList &lines, double dx, double dy, double scale)
{
    Json plate = Json::object();
    plate["lines"] = textList(lines);
    plate["dx"] = dx;
    plate["dy"] = dy;
    plate["scale"] = scale;
    return plate;
}

// The state marks a missing picture with an empty string. It has to become nullopt here, as
// engravingMap takes a portrait that is set as content, and a set but empty one would switch the
// engraving on.
std::optional<QString> dataOrNone(const QString &data)
{
    return data.isEmpty() ? std::nullopt : std::optional<QString>(data);
}

// A type other than the two named ones, an empty one included, falls back to "open".
QString cvetnikModeOf(const QString &type)
{
    if (type == QStringLiteral("закрытый"))
        return QStringLiteral("closed");
    if (type == QStringLiteral("плита"))
        return QStringLiteral("plate");
    return QStringLiteral("open");
}

} // namespace

Json Monument3DConfig::toMap() const
{
    Json json = Json::object();
    json["monument"] = monument;

    Json stela = Json::object();
    stela["w"] = stelaW;
    stela["h"] = stelaH;
    stela["d"] = stelaD;
    stela["shape"] = stelaShape.toStdString();
    stela["bevel"] = bevel;
    // The outline and safeTop go out only for the shape "model". The snapshot carries them
    // whatever the shape, so this test keeps an outline kept from a model out of the other shapes.
    const bool model = stelaShape == QStringLiteral("model");
    if (model && contour) {
        Json points = Json::array();
        // Each point becomes an [x, y] pair in the outline's own order, so (-0.5, 1) gives [-0.5,
        // 1].
        for (const QPointF &p : *contour)
            points.push_back(Json::array({ p.x(), p.y() }));
        stela["contour"] = std::move(points);
    }
    if (model)
        stela["safeTop"] = safeTop;
    json["stela"] = std::move(stela);

    // The sizes are written even while the part is off; "on" alone tells whether it counts. The
    // bed below follows the same rule.
    json["tumba"] = Json { { "on", tumbaOn }, { "w", tumbaW }, { "h", tumbaH }, { "d", tumbaD } };

    Json plate = Json::object();
    plate["w"] = plateW;
    plate["l"] = plateL;
    plate["t"] = plateT;
    plate["shape"] = plateShape.toStdString();
    plate["pos"] = platePos.toStdString();
    plate["amp"] = plateAmp;
    plate["side"] = plateSide.toStdString();
    Json cvetnik = Json::object();
    cvetnik["on"] = cvetnikOn;
    cvetnik["w"] = cvetnikW;
    cvetnik["l"] = cvetnikL;
    cvetnik["mode"] = cvetnikMode.toStdString();
    cvetnik["split"] = cvetnikSplit;
    cvetnik["accessory"] = cvetnikAccessory.toStdString();
    cvetnik["plate"] = std::move(plate);
    json["cvetnik"] = std::move(cvetnik);

    json["granite"] = Json { { "id", graniteId.toStdString() }, { "color", graniteColor.toStdString() } };
    json["furniture"] = Json { { "set", furnitureSet.toStdString() } };
    return json;
}

QString Monument3DConfig::toJsonString() const
{
    return jsonDumpString(toMap());
}

// The texts of lines and lines2 are not written here: with portrait and portrait2 they serve only
// to work out "on", while the output takes the people from persons.
Json Monument3DConfig::engravingMap() const
{
    Json json = Json::object();
    const bool content = !persons.empty() || !lines.isEmpty() || portrait || !lines2.isEmpty()
        || portrait2 || !epitaph.isEmpty();
    // A decor alone is enough to switch the engraving on: with no persons, texts or portraits, any
    // type but "none" still gives true. The plate and back texts have keys of their own and take
    // no part in this flag.
    json["on"] = content || decorType != QStringLiteral("none");
    // Anything but an array is replaced by [], so the reader can loop over the key without a test.
    json["persons"] = persons.is_array() ? persons : Json::array();
    json["epitaph"] = epitaph.toStdString();
    json["font"] = font.toStdString();
    json["size"] = size;

    Json epi = Json::object();
    epi["dx"] = epiDx;
    epi["dy"] = epiDy;
    epi["scale"] = epiScale;
    // Written only when the epitaph has a font of its own; a missing key differs from an empty
    // name.
    if (!epiFont.isEmpty())
        epi["font"] = epiFont.toStdString();
    json["epi"] = std::move(epi);

    if (anyNonBlank(plateLines))
        json["plate"] = plateObject(plateLines, plateDx, plateDy, plateScale);
    if (anyNonBlank(plate2Lines))
        json["plate2"] = plateObject(plate2Lines, plate2Dx, plate2Dy, plate2Scale);

    json["portraitMode"] = portraitMode.toStdString();
    json["portraitColor"] = portraitColor;
    json["portraitShape"] = portraitShape.toStdString();
    json["portraitFrame"] = portraitFrame.toStdString();
    json["letterStyle"] = letterStyle.toStdString();

    Json decor = Json::object();
    decor["type"] = decorType.toStdString();
    decor["pos"] = decorPos.toStdString();
    decor["dx"] = decorDx;
    decor["dy"] = decorDy;
    decor["scale"] = decorScale;
    json["decor"] = std::move(decor);

    // Unlike the plates, the back is written even when it has no content: "lines" is then [] and
    // "portrait" null.
    Json back = Json::object();
    back["lines"] = textList(backLines);
    back["pos"] = backPos.toStdString();
    back["decor"] = backDecor.toStdString();
    back["ddx"] = backDdx;
    back["ddy"] = backDdy;
    back["dscale"] = backDscale;
    back["portrait"] = optionalText(backPortrait);
    back["idx"] = backIdx;
    back["idy"] = backIdy;
    back["iscale"] = backIscale;
    json["back"] = std::move(back);
    return json;
}

QString Monument3DConfig::engravingJsonString() const
{
    return jsonDumpString(engravingMap());
}

QString Monument3DConfig::plotJsonString() const
{
    return plot.is_null() ? QStringLiteral("null") : jsonDumpString(plot);
}

// Choices that depend on several state fields are settled here, since the render methods can't see
// the state.
Monument3DConfig buildMonument3DConfig(const ConfiguratorState &state)
{
    const MonumentState &m = state.monument;
    const EngravingState &e = state.engraving;
    const BackSideState &b = state.back;
    const PersonsState &p = state.persons;
    const GraniteKind &granite = chosenGranite(state);

    Monument3DConfig c;
    c.monument = state.sections.monumentOn;
    c.stelaW = m.stelaWidthCm;
    c.stelaH = m.stelaHeightCm;
    c.stelaD = m.stelaThicknessCm;
    c.stelaShape = m.stelaShape;
    c.contour = m.contourPts;
    c.safeTop = m.safeTop;
    c.bevel = m.bevelMm;
    c.tumbaOn = m.tumbaOn;
    c.tumbaW = m.tumbaWidthCm;
    c.tumbaH = m.tumbaHeightCm;
    c.tumbaD = m.tumbaDepthCm;
    c.cvetnikOn = m.cvetnikOn;
    c.cvetnikW = m.cvetnikWidthCm;
    c.cvetnikL = m.cvetnikLengthCm;
    c.cvetnikMode = cvetnikModeOf(m.cvetnikType);
    // A split needs more than one person, the switch on and a bed that isn't a slab. Two persons
    // with "закрытый" and the switch on give true; the same with "плита" gives false, though the
    // state keeps the switch.
    c.cvetnikSplit
        = p.personCount > 1 && m.cvetnikSplit && m.cvetnikType != QStringLiteral("плита");
    c.cvetnikAccessory = m.cvetnikAccessory;
    c.furnitureSet = QStringLiteral("none");
    c.plateW = m.plateWidthCm;
    c.plateL = m.plateLengthCm;
    c.plateT = m.plateThicknessCm;
    c.plateShape = m.plateShape;
    c.platePos = m.platePosition;
    c.plateAmp = m.plateWaveDepth;
    c.plateSide = m.plateCutSide;
    c.graniteId = granite.id;
    c.graniteColor = granite.color;

    c.lines = engravingLines(state);
    c.portrait = dataOrNone(p.person1.portraitData);
    c.portraitMode = e.portraitMode;
    c.portraitShape = e.portraitShape;
    c.portraitFrame = e.portraitFrame;
    c.portraitColor = e.portraitColor;
    c.letterStyle = e.letterStyle;
    c.lines2 = person2Lines(state);
    // The second person's picture can remain in the state after the count goes down to 1, so the
    // count decides whether it is shown.
    c.portrait2 = p.personCount >= 2 ? dataOrNone(p.person2.portraitData) : std::nullopt;
    // Trimmed before the content test in engravingMap, or an epitaph of spaces would switch the
    // engraving on.
    c.epitaph = e.epitaph.trimmed();
    c.font = e.textFont;
    c.epiFont = e.epitaphFont;
    c.size = e.textScale;
    c.epiDx = e.epitaphDx;
    c.epiDy = e.epitaphDy;
    c.epiScale = e.epitaphScale;
    c.plateLines = plateTextLines(m.plateText);
    // The second text stays in the state while its plate is hidden; an empty list here makes
    // engravingMap leave out "plate2".
    c.plate2Lines = showPlate2(state) ? plateTextLines(m.plate2Text) : QStringList();
    c.plateDx = m.plateTextDx;
    c.plateDy = m.plateTextDy;
    c.plateScale = m.plateTextScale;
    c.plate2Dx = m.plate2TextDx;
    c.plate2Dy = m.plate2TextDy;
    c.plate2Scale = m.plate2TextScale;
    c.decorType = e.decorType;
    c.decorPos = e.decorCorner;
    c.decorDx = e.decorDx;
    c.decorDy = e.decorDy;
    c.decorScale = e.decorScale;
    c.backLines = backLines(state);
    c.backPos = b.backTextPos;
    c.backDecor = b.backDecor;
    c.backDdx = b.backDecorDx;
    c.backDdy = b.backDecorDy;
    c.backDscale = b.backDecorScale;
    c.backPortrait = dataOrNone(b.backImageData);
    c.backIdx = b.backImageDx;
    c.backIdy = b.backImageDy;
    c.backIscale = b.backImageScale;
    c.persons = buildPersons(state);
    // Otherwise plot keeps its null default, which plotJsonString renders as "null".
    if (state.sections.fenceOn && state.fence.fenceModel)
        c.plot = PlotScene { plotSize(state), fenceSpec(state) }.toJson();
    return c;
}

} // namespace lapidor
