/*
 * Paints a named icon in a fixed square, looking its colour up at each paint, so any repaint picks
 * up the theme's current one.
 */
#include "core/widgets/muted_icon.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"

#include <QPainter>

namespace lapidor {

MutedIcon::MutedIcon(const QString &name, int size, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_size(size)
{
    setFixedSize(size, size);
}

void MutedIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    materialIcon(m_name, m_size, kit::colors().onSurfaceVariant).paint(&painter, rect());
}

} // namespace lapidor
