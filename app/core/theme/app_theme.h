#pragma once

#include "core/theme/theme_tokens.h"

#include <QColor>

namespace lapidor {

// The application's two themes, built once from one seed colour, and the one in effect.
class AppTheme
{
public:
    static constexpr QRgb seedColor = 0xFF2E7D32; // green

    static const ThemeTokens &light();
    static const ThemeTokens &dark();
    static const ThemeTokens &of(Brightness brightness);

    // Makes the theme the application's: its palette and font family for every widget.
    // Needs a QApplication.
    static void apply(const ThemeTokens &theme);
    // The theme applied last; light before any.
    static const ThemeTokens &current();
};

} // namespace lapidor
