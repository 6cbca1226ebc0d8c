#pragma once

#include "core/utils/json.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

struct ConfiguratorState;

// The design as the 3D page takes it: a snapshot made in one step and never changed. It renders
// three JSON texts (the monument, the engraving and the plot scene); the same design always
// gives the same bytes, so the 3D view can tell a real change from a rebuild.
struct Monument3DConfig
{
    bool monument = true;
    double stelaW = 0;
    double stelaH = 0;
    double stelaD = 0;
    QString stelaShape;
    std::optional<QList<QPointF>> contour;
    double safeTop = 0;
    double bevel = 0;
    bool tumbaOn = false;
    double tumbaW = 0;
    double tumbaH = 0;
    double tumbaD = 0;
    bool cvetnikOn = false;
    double cvetnikW = 0;
    double cvetnikL = 0;
    QString cvetnikMode; // "open", "closed" or "plate"
    bool cvetnikSplit = false;
    QString cvetnikAccessory;
    QString furnitureSet = QStringLiteral("none");
    double plateW = 0;
    double plateL = 0;
    double plateT = 0;
    QString plateShape;
    QString platePos;
    double plateAmp = 0;
    QString plateSide;
    QString graniteId;
    QString graniteColor;
    QStringList lines;
    std::optional<QString> portrait;
    QString portraitMode;
    QString portraitShape;
    QString portraitFrame;
    bool portraitColor = false;
    QString letterStyle;
    QStringList lines2;
    std::optional<QString> portrait2;
    QString epitaph;
    QString font;
    QString epiFont;
    double size = 1;
    double epiDx = 0;
    double epiDy = 0;
    double epiScale = 1;
    QStringList plateLines;
    QStringList plate2Lines;
    double plateDx = 0;
    double plateDy = 0;
    double plateScale = 1;
    double plate2Dx = 0;
    double plate2Dy = 0;
    double plate2Scale = 1;
    QString decorType;
    QString decorPos;
    double decorDx = 0;
    double decorDy = 0;
    double decorScale = 1;
    QStringList backLines;
    QString backPos;
    QString backDecor;
    double backDdx = 0;
    double backDdy = 0;
    double backDscale = 1;
    std::optional<QString> backPortrait;
    double backIdx = 0;
    double backIdy = 0;
    double backIscale = 1;
    Json persons = Json::array(); // {"portrait", "lines", "off": {"dx", "dy", "scale"}} each
    Json plot; // the plot scene object, or null

    // The monument object for window.setMonument.
    Json toMap() const;
    QString toJsonString() const;
    // The engraving object for window.setEngraving.
    Json engravingMap() const;
    QString engravingJsonString() const;
    // The plot scene's text, or "null".
    QString plotJsonString() const;
};

// The snapshot of the design; the plot only while the fence section is on with a model picked.
Monument3DConfig buildMonument3DConfig(const ConfiguratorState &state);

} // namespace lapidor
