/*
 * Paints a Material icon in a colour obtained by calling the tone function on each paint. The
 * setters only store values and ask for a repaint.
 */
#include "core/widgets/tinted_icon.h"

#include "core/theme/material_icons.h"

#include <QPainter>

namespace lapidor {

TintedIcon::TintedIcon(const QString &name, Tone tone, int size, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_tone(tone)
    , m_size(size)
{
    setFixedSize(size, size);
}

void TintedIcon::setIcon(const QString &name, Tone tone)
{
    m_name = name;
    m_tone = tone;
    update();
}

void TintedIcon::setIconSize(int size)
{
    m_size = size;
    // The widget is as large as its icon, so both sizes change together.
    setFixedSize(size, size);
    update();
}

void TintedIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    materialIcon(m_name, m_size, m_tone()).paint(&painter, rect());
}

} // namespace lapidor
