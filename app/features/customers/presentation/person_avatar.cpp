/*
 * Paints a filled circle with a centred person icon, using the theme colours current at each
 * repaint.
 */
#include "features/customers/presentation/person_avatar.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"

#include <QPainter>

namespace lapidor {

PersonAvatar::PersonAvatar(int size, int iconSize, QWidget *parent)
    : QWidget(parent)
    , m_iconSize(iconSize)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PersonAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = kit::colors();
    painter.setPen(Qt::NoPen);
    painter.setBrush(c.primaryContainer);
    painter.drawEllipse(rect());
    // Rendered for the screen's pixel ratio so that the icon stays sharp on high-density displays.
    const QPixmap person = materialIcon(QStringLiteral("person"), m_iconSize, c.onPrimaryContainer)
                               .pixmap(QSize(m_iconSize, m_iconSize), devicePixelRatioF());
    // Centres the icon: a size of 40 with an icon of 24 gives an offset of 8.
    painter.drawPixmap(QRect((width() - m_iconSize) / 2, (height() - m_iconSize) / 2, m_iconSize, m_iconSize),
        person);
}

} // namespace lapidor
