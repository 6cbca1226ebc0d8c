#pragma once

#include <QColor>

namespace lapidor {

// A colour in CIE L*C*h° (D65 white): lightness L* from 0 (black) to 100 (white), chroma C*
// and hue h° in degrees. L* is what Material's tonal palettes call "tone"; Material measures
// hue and chroma in CAM16, we use CIELAB's, which is close enough for deriving a scheme and
// much simpler.
struct Lch
{
    double l = 0;
    double c = 0;
    double h = 0;
};

Lch toLch(const QColor &color);
// The sRGB colour of that lightness and hue with the largest chroma, up to lch.c, that sRGB
// can show (lowering chroma keeps lightness and hue, so the tone stays exact).
QColor fromLch(const Lch &lch);

// The colours of one hue and chroma at every tone from 0 (black) to 100 (white).
class TonalPalette
{
public:
    TonalPalette(double hue, double chroma)
        : m_hue(hue)
        , m_chroma(chroma)
    { }

    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    QColor tone(int tone) const;

private:
    double m_hue;
    double m_chroma;
};

} // namespace lapidor
