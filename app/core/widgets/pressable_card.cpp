/*
 * Adds activation and a hover or press tint to a card. A PressTracker owned by the card filters
 * its events, supplies both states and requests the repaints; its signal is passed on as the
 * card's own.
 */
#include "core/widgets/pressable_card.h"

#include "core/theme/app_theme.h"
#include "core/theme/kit_colors.h"
#include "core/widgets/press_tracker.h"

#include <QPainter>
#include <QPainterPath>

namespace lapidor {

PressableCard::PressableCard(QWidget *parent, Look look)
    : Card(parent, look)
    , m_press(new PressTracker(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    connect(m_press, &PressTracker::activated, this, &PressableCard::activated);
}

bool PressableCard::isHovered() const
{
    return m_press->isHovered();
}

bool PressableCard::isPressed() const
{
    return m_press->isPressed();
}

void PressableCard::paintEvent(QPaintEvent *event)
{
    // The card is drawn first so that the translucent tint lies over it; child widgets are painted
    // later and stay untinted.
    Card::paintEvent(event);
    if (!isEnabled() || !(isPressed() || isHovered()))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = AppTheme::current().style.cardCornerRadius;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    // While pressed the card is usually hovered too, and the press opacity wins.
    painter.fillPath(shape,
        kit::withAlpha(
            kit::colors().onSurface, isPressed() ? kit::pressedOpacity : kit::hoverOpacity));
}

} // namespace lapidor
