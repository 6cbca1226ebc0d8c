/*
 * Converts colours between sRGB and CIE L*C*h° and derives palette tones from that. toLch() goes
 * through linear light, XYZ relative to the white point and Lab to the polar form; fromLch() takes
 * the same path back and, when the result lies outside sRGB, searches for the largest chroma that
 * fits. TonalPalette::tone() is fromLch() at a fixed hue and chroma.
 */
#include "core/theme/tonal_palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace lapidor {

namespace {

using Vec3 = std::array<double, 3>;

constexpr Vec3 whitePoint { 0.95047, 1.0, 1.08883 }; // D65
constexpr double epsilon = 216.0 / 24389.0; // (6/29)^3
constexpr double kappa = 24389.0 / 27.0;

double toLinear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double fromLinear(double channel)
{
    return channel <= 0.0031308 ? channel * 12.92 : 1.055 * std::pow(channel, 1 / 2.4) - 0.055;
}

// The two branches meet at epsilon, where both give 6/29 (kappa * epsilon is 8, and 24/116 is
// 6/29), so there is no jump.
double labF(double t)
{
    return t > epsilon ? std::cbrt(t) : (kappa * t + 16) / 116;
}

double labFInverse(double f)
{
    const double cube = f * f * f;
    // Comparing the cube with epsilon is comparing f with 6/29, so this picks the branch labF()
    // took.
    return cube > epsilon ? cube : (116 * f - 16) / kappa;
}

// Linear sRGB of a CIE L*C*h° colour; components outside 0..1 mean "not in sRGB".
Vec3 linearRgb(double l, double c, double h)
{
    const double radians = h * std::numbers::pi / 180;
    const double a = c * std::cos(radians);
    const double b = c * std::sin(radians);
    const double fy = (l + 16) / 116;
    const double x = whitePoint[0] * labFInverse(fy + a / 500);
    const double y = whitePoint[1] * labFInverse(fy);
    const double z = whitePoint[2] * labFInverse(fy - b / 200);
    return { 3.2404542 * x - 1.5371385 * y - 0.4985314 * z,
        -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
        0.0556434 * x - 0.2040259 * y + 1.0572252 * z };
}

bool inGamut(const Vec3 &rgb)
{
    // Rounding can put a channel of white a hair above 1; without slack such a colour would count
    // as outside.
    constexpr double slack = 1e-7;
    return std::ranges::all_of(rgb, [](double v) { return v >= -slack && v <= 1 + slack; });
}

QColor toQColor(const Vec3 &linear)
{
    // The inner clamp takes off what the slack of inGamut() let through, before the power curve
    // sees it.
    auto channel
        = [](double v) { return std::clamp(fromLinear(std::clamp(v, 0.0, 1.0)), 0.0, 1.0); };
    return QColor::fromRgbF(
        float(channel(linear[0])), float(channel(linear[1])), float(channel(linear[2])));
}

} // namespace

Lch toLch(const QColor &color)
{
    const QColor rgb = color.toRgb();
    const double r = toLinear(rgb.redF());
    const double g = toLinear(rgb.greenF());
    const double b = toLinear(rgb.blueF());
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / whitePoint[0];
    const double y = (0.2126729 * r + 0.7151522 * g + 0.0721750 * b) / whitePoint[1];
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / whitePoint[2];
    const double fx = labF(x);
    const double fy = labF(y);
    const double fz = labF(z);
    const double labA = 500 * (fx - fy);
    const double labB = 200 * (fy - fz);
    double hue = std::atan2(labB, labA) * 180 / std::numbers::pi;
    // atan2 gives -180..180, so -90 becomes 270. For a grey both parts are near 0 and the hue
    // means nothing.
    if (hue < 0)
        hue += 360;
    return { 116 * fy - 16, std::hypot(labA, labB), hue };
}

QColor fromLch(const Lch &lch)
{
    const double l = std::clamp(lch.l, 0.0, 100.0);
    const double c = std::max(lch.c, 0.0);
    Vec3 rgb = linearRgb(l, c, lch.h);
    if (inGamut(rgb))
        return toQColor(rgb);
    // Chroma 0 (a grey) is always inside; search the edge of sRGB between it and c.
    double inside = 0;
    double outside = c;
    // Thirty halvings shrink a range of 100 to about 0.0000001, far below one step of an 8-bit
    // channel. inside is the end known to fit, so the result uses it.
    for (int i = 0; i < 30; ++i) {
        const double middle = (inside + outside) / 2;
        (inGamut(linearRgb(l, middle, lch.h)) ? inside : outside) = middle;
    }
    return toQColor(linearRgb(l, inside, lch.h));
}

QColor TonalPalette::tone(int tone) const
{
    return fromLch({ double(std::clamp(tone, 0, 100)), m_chroma, m_hue });
}

} // namespace lapidor
