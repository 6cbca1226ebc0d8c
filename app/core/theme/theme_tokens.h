#pragma once

#include "core/theme/color_scheme.h"

#include <QPalette>
#include <QSize>
#include <QString>

namespace lapidor {

// How a text field's label floats above it.
enum class FloatingLabelBehavior { Auto, Always, Never };

// The component settings of the themes; the same in light and dark.
struct ComponentStyle
{
    QString fontFamily = QStringLiteral("Roboto");
    qreal appBarElevation = 0;
    bool appBarCenterTitle = false;
    qreal cardElevation = 1;
    qreal cardCornerRadius = 12;
    // Text fields: filled, with an outlined border.
    bool inputFilled = true;
    qreal inputCornerRadius = 8;
    FloatingLabelBehavior inputFloatingLabel = FloatingLabelBehavior::Auto;
    Qt::Alignment inputFloatingLabelAlignment = Qt::AlignLeading;
    bool inputDense = false;
    QSize filledButtonMinimumSize { 48, 48 };
    qreal filledButtonCornerRadius = 8;

    friend bool operator==(const ComponentStyle &, const ComponentStyle &) = default;
};

// One theme: what widgets read to draw themselves beyond the palette.
struct ThemeTokens
{
    Brightness brightness = Brightness::Light;
    ColorScheme colors;
    ComponentStyle style;
    // colors as a palette, applied to the whole application.
    QPalette palette;
};

} // namespace lapidor
