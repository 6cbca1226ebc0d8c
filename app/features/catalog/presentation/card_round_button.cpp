#include "features/catalog/presentation/card_round_button.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"

#include <QPainter>

namespace lapidor {

CardRoundButton::CardRoundButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setProperty("kitShapeRadius", diameter / 2);
}

void CardRoundButton::setIconName(const QString &name, int iconSize)
{
    if (name == m_icon && iconSize == m_iconSize)
        return;
    m_icon = name;
    m_iconSize = iconSize;
    update();
}

void CardRoundButton::setIconColor(const QColor &color)
{
    if (color == m_iconColor)
        return;
    m_iconColor = color;
    update();
}

void CardRoundButton::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    update();
}

void CardRoundButton::setLabel(const QString &label)
{
    setAccessibleName(label);
    setToolTip(label);
}

void CardRoundButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor circle = m_active ? kit::colors().primary : kit::withAlpha(Qt::black, 0.35);
    painter.setBrush(circle);
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    if (isEnabled() && (isDown() || underMouse())) {
        painter.setBrush(kit::withAlpha(Qt::white, isDown() ? 0.24 : 0.12));
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    QColor content = m_iconColor.isValid() ? m_iconColor
        : m_active                         ? kit::colors().onPrimary
                                           : QColor(Qt::white);
    if (!isEnabled())
        content = kit::withAlpha(content, 0.6);
    const QRect box((width() - m_iconSize) / 2, (height() - m_iconSize) / 2, m_iconSize,
        m_iconSize);
    materialIcon(m_icon, m_iconSize, content).paint(&painter, box);
}

} // namespace lapidor
