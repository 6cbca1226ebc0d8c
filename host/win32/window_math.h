#pragma once

#include <optional>

namespace lapidor::win32 {

struct Point
{
    int x = 0;
    int y = 0;
};

struct Size
{
    int width = 0;
    int height = 0;
};

struct Rect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Rect &) const = default;
};

// A rectangle given in logical pixels (96 per inch) in device pixels for the DPI; each product
// truncated toward zero.
constexpr Rect ScaledWindowRect(Point origin, Size size, unsigned dpi)
{
    const double scale = dpi / 96.0;
    return { static_cast<int>(origin.x * scale), static_cast<int>(origin.y * scale),
        static_cast<int>(size.width * scale), static_cast<int>(size.height * scale) };
}

// Whether the title bar is to be dark, from the system's "AppsUseLightTheme" value; none when
// the value could not be read, and the title bar is left as the system draws it.
constexpr std::optional<bool> DarkTitleBarFor(std::optional<unsigned long> appsUseLightTheme)
{
    if (!appsUseLightTheme)
        return std::nullopt;
    return *appsUseLightTheme == 0;
}

} // namespace lapidor::win32
