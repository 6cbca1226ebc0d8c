#pragma once

#include <QString>

namespace lapidor {

// The engraving of the front: portrait settings, letter style and fonts, the epitaph with its
// place, the front decor and the manual engraving price.
struct EngravingState
{
    QString portraitMode = QStringLiteral("engrave"); // "engrave" or "ceramic"
    bool portraitColor = true; // a ceramic photo in colour
    QString portraitShape = QStringLiteral("rect"); // "rect", "oval", "arch", "heart"
    QString portraitFrame = QStringLiteral("none"); // "none" or "gold"
    QString portraitSize; // engraved portrait size as typed, "30×40"
    QString letterStyle = QStringLiteral("engrave");
    QString metalFont = QStringLiteral("romano"); // "romano" or "mundial"
    QString metalLetterSize = QStringLiteral("small"); // "small" or "big"
    QString textFont = QStringLiteral("academy");
    double textScale = 1.0; // 0.7..1.5
    QString epitaph;
    QString epitaphFont; // empty: the font of the inscriptions
    double epitaphDx = 0.0;
    double epitaphDy = 0.0;
    double epitaphScale = 1.0;
    QString decorType = QStringLiteral("none");
    QString decorCorner = QStringLiteral("tr"); // "tl", "tr", "bl", "br"
    double decorDx = 0.0;
    double decorDy = 0.0;
    double decorScale = 1.0;
    QString engravingPrice; // manual price in BYN as typed
    bool engravingPriceError = false; // set and cleared by the hand-over to an order

    friend bool operator==(const EngravingState &, const EngravingState &) = default;
};

} // namespace lapidor
