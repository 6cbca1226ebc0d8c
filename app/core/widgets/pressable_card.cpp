#include "core/widgets/pressable_card.h"

#include "core/theme/app_theme.h"
#include "core/theme/kit_colors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace lapidor {

PressableCard::PressableCard(QWidget *parent, Look look)
    : Card(parent, look)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void PressableCard::paintEvent(QPaintEvent *event)
{
    Card::paintEvent(event);
    if (!isEnabled() || !(m_pressed || m_hovered))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = AppTheme::current().style.cardCornerRadius;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape,
        kit::withAlpha(
            kit::colors().onSurface, m_pressed ? kit::pressedOpacity : kit::hoverOpacity));
}

void PressableCard::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return Card::mousePressEvent(event);
    m_pressed = true;
    update();
}

void PressableCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return Card::mouseReleaseEvent(event);
    m_pressed = false;
    update();
    if (rect().contains(event->position().toPoint()))
        Q_EMIT activated();
}

void PressableCard::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        Q_EMIT activated();
        return;
    default:
        Card::keyPressEvent(event);
    }
}

void PressableCard::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    Card::enterEvent(event);
}

void PressableCard::leaveEvent(QEvent *event)
{
    m_hovered = false;
    m_pressed = false;
    update();
    Card::leaveEvent(event);
}

} // namespace lapidor
