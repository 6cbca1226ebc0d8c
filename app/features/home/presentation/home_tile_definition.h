#pragma once

#include "l10n/s.h"

#include <QColor>
#include <QString>

#include <array>

namespace lapidor {

// One section tile of the home screen.
struct HomeTileSpec
{
    const char *icon; // Material icon name, shown when the artwork is missing
    const char *route; // where the tile goes; also the tile's object name
    QRgb color;
    const char *artwork; // a PNG under the data folder
    QString (S::*title)() const;
};

inline constexpr int homeTileCount = 18;

// The tiles in display order.
const std::array<HomeTileSpec, homeTileCount> &homeTiles();

// Columns of the tile grid for the width the body has: 4 above 1024, 3 above 600, else 2.
int homeGridColumns(int width);

} // namespace lapidor
