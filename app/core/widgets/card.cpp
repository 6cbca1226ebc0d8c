/*
 * Paints a rounded surface behind whatever layout the card holds. The look picks the base fill and
 * the border, and the tint function is called at each paint, so its colour is never stored.
 */
#include "core/widgets/card.h"

#include "core/theme/app_theme.h"
#include "core/theme/kit_colors.h"

#include <QPainter>

namespace lapidor {

Card::Card(QWidget *parent, Look look)
    : QFrame(parent)
    , m_look(look)
{
    setContentsMargins(16, 16, 16, 16);
    setProperty("kitShapeRadius", AppTheme::current().style.cardCornerRadius);
}

void Card::setTint(Tone tone, qreal opacity)
{
    m_tint = tone;
    m_tintOpacity = opacity;
    update();
}

void Card::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = kit::colors();
    const qreal radius = AppTheme::current().style.cardCornerRadius;
    // Half a pixel in on each side centres the 1 px outline on whole pixels.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor base = m_look == Look::Filled ? kit::surfaceContainer(0.05) : c.surface;
    painter.setBrush(m_tint ? kit::blend(base, m_tint(), m_tintOpacity) : base);
    painter.setPen(m_look == Look::Outlined ? QPen(c.outlineVariant, 1) : Qt::NoPen);
    painter.drawRoundedRect(shape, radius, radius);
}

} // namespace lapidor
