#pragma once

#include <QColor>
#include <QPalette>

namespace lapidor {

enum class Brightness { Light, Dark };

// The colour roles of a Material 3 scheme.
struct ColorScheme
{
    Brightness brightness = Brightness::Light;
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor tertiaryContainer;
    QColor onTertiaryContainer;
    QColor error;
    QColor onError;
    QColor errorContainer;
    QColor onErrorContainer;
    QColor background;
    QColor onBackground;
    QColor surface;
    QColor onSurface;
    QColor surfaceVariant;
    QColor onSurfaceVariant;
    QColor outline;
    QColor outlineVariant;
    QColor shadow;
    QColor scrim;
    QColor inverseSurface;
    QColor onInverseSurface;
    QColor inversePrimary;
    QColor surfaceTint;

    // Material's "tonal spot" scheme of a seed colour, with tones in CIE L* (see TonalPalette):
    //   primary: the seed's hue, chroma at least 48; secondary: the hue, chroma 16;
    //   tertiary: the hue turned by 60°, chroma 24; neutral: the hue, chroma 4;
    //   neutral variant: the hue, chroma 8; error: hue and chroma of Material's red B3261E.
    // Light takes tones 40 / 100 / 90 / 10 for a colour, its "on" colour, container and
    // "on container", and neutral 99 / 10 for background and surface; dark takes 80 / 20 /
    // 30 / 90 and neutral 10 / 90.
    static ColorScheme fromSeed(const QColor &seed, Brightness brightness);

    static constexpr float placeholderOpacity = 0.6f;

    // The roles as a Qt palette: window and base on the surface colours, text on their "on"
    // colours, placeholders in on-surface-variant at 60 % opacity, buttons in the secondary
    // container, selection and links in primary, tool tips inverse; disabled text is the
    // on-surface colour at 38 % opacity over the surface.
    QPalette toPalette() const;

    friend bool operator==(const ColorScheme &, const ColorScheme &) = default;
};

} // namespace lapidor
