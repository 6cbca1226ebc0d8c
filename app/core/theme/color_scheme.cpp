/*
 * Turns one seed colour into a full set of colour roles and then into a Qt palette. fromSeed()
 * derives six tonal palettes from the seed's hue and the fixed error red, and picks a tone from
 * them for each role according to the brightness. toPalette() maps the roles onto the three colour
 * groups of QPalette, first alike for all of them, then with faded colours for the disabled one.
 */
#include "core/theme/color_scheme.h"

#include "core/theme/tonal_palette.h"

#include <algorithm>
#include <cmath>

namespace lapidor {

namespace {

// The opaque colour of `over` laid with this opacity on `under` (translucent palette colours
// draw badly in the style's gradients).
QColor blend(const QColor &over, const QColor &under, double opacity)
{
    // A weighted mean per channel: black over white at 0.38 gives 0 * 0.38 + 1 * 0.62 = 0.62, a
    // mid grey.
    auto mix = [opacity](float a, float b) { return float(a * opacity + b * (1 - opacity)); };
    return QColor::fromRgbF(mix(over.redF(), under.redF()), mix(over.greenF(), under.greenF()),
        mix(over.blueF(), under.blueF()));
}

} // namespace

ColorScheme ColorScheme::fromSeed(const QColor &seed, Brightness brightness)
{
    const Lch source = toLch(seed);
    const Lch errorSource = toLch(QColor(0xB3, 0x26, 0x1E));
    // The floor keeps a dull seed from giving a dull accent: chroma 30 is raised to 48, while
    // chroma 60 stays 60.
    const TonalPalette a1(source.h, std::max(48.0, source.c));
    const TonalPalette a2(source.h, 16);
    // The remainder keeps the turned hue within the circle: 330 + 60 = 390 becomes 30.
    const TonalPalette a3(std::fmod(source.h + 60, 360), 24);
    const TonalPalette n1(source.h, 4);
    const TonalPalette n2(source.h, 8);
    const TonalPalette e(errorSource.h, errorSource.c);

    const bool light = brightness == Brightness::Light;
    // Tones of an accent palette: the colour, on it, its container, on the container.
    const int accent = light ? 40 : 80;
    const int onAccent = light ? 100 : 20;
    const int container = light ? 90 : 30;
    const int onContainer = light ? 10 : 90;

    ColorScheme s;
    s.brightness = brightness;
    s.primary = a1.tone(accent);
    s.onPrimary = a1.tone(onAccent);
    s.primaryContainer = a1.tone(container);
    s.onPrimaryContainer = a1.tone(onContainer);
    s.secondary = a2.tone(accent);
    s.onSecondary = a2.tone(onAccent);
    s.secondaryContainer = a2.tone(container);
    s.onSecondaryContainer = a2.tone(onContainer);
    s.tertiary = a3.tone(accent);
    s.onTertiary = a3.tone(onAccent);
    s.tertiaryContainer = a3.tone(container);
    s.onTertiaryContainer = a3.tone(onContainer);
    s.error = e.tone(accent);
    s.onError = e.tone(onAccent);
    s.errorContainer = e.tone(container);
    s.onErrorContainer = e.tone(onContainer);
    s.background = n1.tone(light ? 99 : 10);
    s.onBackground = n1.tone(light ? 10 : 90);
    s.surface = n1.tone(light ? 99 : 10);
    s.onSurface = n1.tone(light ? 10 : 90);
    s.surfaceVariant = n2.tone(light ? 90 : 30);
    s.onSurfaceVariant = n2.tone(light ? 30 : 80);
    s.outline = n2.tone(light ? 50 : 60);
    s.outlineVariant = n2.tone(light ? 80 : 30);
    // Tone 0 is black in either brightness, so shadow and scrim do not depend on it.
    s.shadow = n1.tone(0);
    s.scrim = n1.tone(0);
    s.inverseSurface = n1.tone(light ? 20 : 90);
    s.onInverseSurface = n1.tone(light ? 95 : 20);
    // Lies on the inverse surface, so it takes the accent tone of the opposite brightness: 80 in
    // light, 40 in dark.
    s.inversePrimary = a1.tone(light ? 80 : 40);
    s.surfaceTint = s.primary;
    return s;
}

QPalette ColorScheme::toPalette() const
{
    // A placeholder is an example, not a value: visibly lighter than what is typed.
    QColor placeholder = onSurfaceVariant;
    placeholder.setAlphaF(placeholderOpacity);
    QPalette p;
    // The disabled group is filled here too, so that a role not overridden further down still has
    // a theme colour.
    for (const QPalette::ColorGroup group :
        { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        p.setColor(group, QPalette::Window, background);
        p.setColor(group, QPalette::WindowText, onBackground);
        p.setColor(group, QPalette::Base, surface);
        p.setColor(group, QPalette::AlternateBase, surfaceVariant);
        p.setColor(group, QPalette::Text, onSurface);
        p.setColor(group, QPalette::PlaceholderText, placeholder);
        p.setColor(group, QPalette::Button, secondaryContainer);
        p.setColor(group, QPalette::ButtonText, onSecondaryContainer);
        p.setColor(group, QPalette::BrightText, error);
        p.setColor(group, QPalette::Highlight, primary);
        p.setColor(group, QPalette::HighlightedText, onPrimary);
        p.setColor(group, QPalette::Link, primary);
        p.setColor(group, QPalette::LinkVisited, tertiary);
        p.setColor(group, QPalette::ToolTipBase, inverseSurface);
        p.setColor(group, QPalette::ToolTipText, onInverseSurface);
        // The bevel shades the style draws frames with.
        p.setColor(group, QPalette::Light, secondaryContainer.lighter(125));
        p.setColor(group, QPalette::Midlight, secondaryContainer.lighter(110));
        p.setColor(group, QPalette::Mid, outlineVariant);
        p.setColor(group, QPalette::Dark, outline);
        p.setColor(group, QPalette::Shadow, shadow);
    }
    // Must come after the loop, which has just given these roles their enabled colours in the
    // disabled group.
    const QColor disabledText = blend(onSurface, surface, 0.38);
    for (const QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text,
             QPalette::ButtonText, QPalette::PlaceholderText, QPalette::HighlightedText })
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Button, blend(onSurface, surface, 0.12));
    // Selected text in a disabled view has the faded text colour from above, so its background
    // fades as well instead of staying primary.
    p.setColor(QPalette::Disabled, QPalette::Highlight, blend(onSurface, surface, 0.12));
    return p;
}

} // namespace lapidor
