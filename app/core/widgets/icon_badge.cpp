/*
 * Draws an icon centred on a filled circle, reading the theme colours on each paint, so a repaint
 * is enough to follow a theme change.
 */
#include "core/widgets/icon_badge.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"

#include <QPainter>

namespace lapidor {

IconBadge::IconBadge(const QString &icon, int size, int iconSize, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_iconSize(iconSize)
{
    setFixedSize(size, size);
}

void IconBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = kit::colors();
    painter.setPen(Qt::NoPen);
    painter.setBrush(c.primaryContainer);
    painter.drawEllipse(rect());
    // Half the space left over: a badge of 40 with an icon of 24 gets 8 on each side.
    const int inset = (width() - m_iconSize) / 2;
    materialIcon(m_icon, m_iconSize, c.onPrimaryContainer)
        .paint(&painter, rect().adjusted(inset, inset, -inset, -inset));
}

} // namespace lapidor
