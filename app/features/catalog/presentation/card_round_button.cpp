/*
 * Draws a round icon button: a disc, a tint over it while hovered or pressed, and an icon. The
 * setters for what is painted store a value and ask for a repaint only when it differs. paintEvent
 * works out the colours from that state, then takes the finished face from the pixmap cache or
 * draws and stores it.
 */
#include "features/catalog/presentation/card_round_button.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"

#include <QPainter>
#include <QPixmapCache>

namespace lapidor {

CardRoundButton::CardRoundButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(diameter, diameter);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint when the pointer enters or leaves, which the underMouse() test in
    // paintEvent relies on.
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
    // An invalid colour hands the choice back to paintEvent: onPrimary while active, white
    // otherwise.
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

void CardRoundButton::setCircleOpacity(qreal opacity)
{
    if (qFuzzyCompare(opacity, m_circleOpacity))
        return;
    m_circleOpacity = opacity;
    update();
}

void CardRoundButton::paintEvent(QPaintEvent *)
{
    // The circle opacity counts only while the button is not active.
    const QColor circle = m_active ? kit::colors().primary : kit::withAlpha(Qt::black, m_circleOpacity);
    // A disabled button gets no tint, and a press (0.24) takes precedence over hover (0.12).
    const bool lit = isEnabled() && (isDown() || underMouse());
    const QColor overlay = lit ? kit::withAlpha(Qt::white, isDown() ? 0.24 : 0.12) : QColor();
    QColor content = m_iconColor.isValid() ? m_iconColor
        : m_active                         ? kit::colors().onPrimary
                                           : QColor(Qt::white);
    if (!isEnabled())
        content = kit::withAlpha(content, 0.6);
    const qreal ratio = devicePixelRatioF();
    // A grid shows the same few faces many times: each is drawn once and copied.
    const QString key = QStringLiteral("lapidor.round-button:%1x%2:%3:%4:%5:%6:%7:%8")
                            .arg(width())
                            .arg(height())
                            .arg(circle.rgba(), 0, 16)
                            .arg(overlay.isValid() ? overlay.rgba() : 0, 0, 16)
                            .arg(content.rgba(), 0, 16)
                            .arg(m_icon)
                            .arg(m_iconSize)
                            .arg(ratio);
    QPixmap face;
    if (!QPixmapCache::find(key, &face)) {
        face = QPixmap(size() * ratio);
        // Set before painting, so the code below draws in logical units: at ratio 2 a side has
        // twice the pixels but the same coordinates.
        face.setDevicePixelRatio(ratio);
        face.fill(Qt::transparent);
        QPainter painter(&face);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The half pixel inset keeps the smoothed edge inside the pixmap.
        const QRectF disc = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(circle);
        painter.drawEllipse(disc);
        if (overlay.isValid()) {
            painter.setBrush(overlay);
            painter.drawEllipse(disc);
        }
        // Integer division rounds down: 19 spare pixels put 9 before the icon and 10 after it.
        const QRect box((width() - m_iconSize) / 2, (height() - m_iconSize) / 2, m_iconSize,
            m_iconSize);
        materialIcon(m_icon, m_iconSize, content).paint(&painter, box);
        painter.end();
        QPixmapCache::insert(key, face);
    }
    QPainter(this).drawPixmap(0, 0, face);
}

} // namespace lapidor
