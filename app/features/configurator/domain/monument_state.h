#pragma once

#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

namespace lapidor {

// The stela, its granite, shape and contour, the pedestal, the flower bed and its plate, with
// their defaults. Lengths are centimetres (the chamfer millimetres). The keys of the choice
// fields are the texts the chips, the 3D scene and the order positions share.
struct MonumentState
{
    int graniteIndex = 0; // into graniteKinds(); gabbro

    // Stela shape and contour.
    QString stelaShape = QStringLiteral("flat"); // model, flat, arch, round, wave, slant
    // Outline in its own frame: x −0.5…0.5 of the width, y 0 (base)…1 (top) of the height.
    std::optional<QList<QPointF>> contourPts;
    double safeTop = 0.78;

    double stelaWidthCm = 60;
    double stelaHeightCm = 100;
    double stelaThicknessCm = 8;
    double bevelMm = 8;

    bool tumbaOn = true;
    double tumbaWidthCm = 60;
    double tumbaHeightCm = 15;
    double tumbaDepthCm = 20;

    bool cvetnikOn = true;
    QString cvetnikType = QStringLiteral("открытый"); // открытый, закрытый, плита
    double cvetnikWidthCm = 60;
    double cvetnikLengthCm = 100;
    bool cvetnikSplit = false;
    QString cvetnikAccessory = QStringLiteral("none"); // none, vases, balls

    QString plateCover = QStringLiteral("full"); // full, part
    QString platePosition = QStringLiteral("head"); // head, center, foot, both
    QString plateShape = QStringLiteral("flat"); // flat, wave_edge
    double plateWaveDepth = 15;
    QString plateCutSide = QStringLiteral("right"); // left, right
    double plateWidthCm = 60;
    double plateLengthCm = 100;
    double plateThicknessCm = 5;

    // Plate inscriptions as typed: lines separated by "/" or line breaks.
    QString plateText;
    QString plate2Text;
    double plateTextDx = 0.0;
    double plateTextDy = 0.0;
    double plateTextScale = 1.0;
    double plate2TextDx = 0.0;
    double plate2TextDy = 0.0;
    double plate2TextScale = 1.0;

    friend bool operator==(const MonumentState &, const MonumentState &) = default;
};

} // namespace lapidor
