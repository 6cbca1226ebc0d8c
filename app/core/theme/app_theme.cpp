/*
 * Builds the light and dark themes on first use and hands out references to them, while one
 * pointer records which theme is in effect. That pointer owns nothing, so a theme given to apply()
 * must live as long as it may be read through current().
 */
#include "core/theme/app_theme.h"

#include <QApplication>
#include <QFont>

namespace lapidor {

namespace {

ThemeTokens build(Brightness brightness)
{
    ThemeTokens theme;
    theme.brightness = brightness;
    theme.colors = ColorScheme::fromSeed(QColor::fromRgba(AppTheme::seedColor), brightness);
    theme.palette = theme.colors.toPalette();
    return theme;
}

const ThemeTokens *appliedTheme = nullptr;

} // namespace

const ThemeTokens &AppTheme::light()
{
    static const ThemeTokens theme = build(Brightness::Light);
    return theme;
}

const ThemeTokens &AppTheme::dark()
{
    static const ThemeTokens theme = build(Brightness::Dark);
    return theme;
}

const ThemeTokens &AppTheme::of(Brightness brightness)
{
    return brightness == Brightness::Dark ? dark() : light();
}

void AppTheme::apply(const ThemeTokens &theme)
{
    // Set before the font and palette, so that widgets reacting to those changes already read the
    // new theme.
    appliedTheme = &theme;
    QFont font = QApplication::font();
    if (font.family() != theme.style.fontFamily) {
        // Where the family is not installed the font system substitutes a sans-serif one.
        font.setFamilies({ theme.style.fontFamily });
        QApplication::setFont(font);
    }
    QApplication::setPalette(theme.palette);
}

const ThemeTokens &AppTheme::current()
{
    return appliedTheme ? *appliedTheme : light();
}

} // namespace lapidor
