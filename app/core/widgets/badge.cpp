/*
 * Shows a count or a bare dot as a small painted pill. Each setter stores its value and calls
 * refresh(), which works out visibility, accessible name and fixed size from the stored fields
 * together. paintEvent() reads the same fields, and takes the colours from the theme at each
 * paint.
 */
#include "core/widgets/badge.h"

#include "core/theme/kit_colors.h"

#include <QPainter>

namespace lapidor {

namespace {

QFont badgeFont(QFont font)
{
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

Badge::Badge(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

void Badge::setCount(int count)
{
    // A negative count is stored as 0, so it hides the badge or leaves just the dot.
    m_count = std::max(0, count);
    refresh();
}

void Badge::setDot(bool dot)
{
    m_dot = dot;
    refresh();
}

void Badge::setStale(bool stale)
{
    m_stale = stale;
    refresh();
}

QString Badge::text() const
{
    if (m_count <= 0)
        return {};
    return m_count > 99 ? QStringLiteral("99+") : QString::number(m_count);
}

void Badge::refresh()
{
    // Visibility is set again on each refresh, so a hide() from outside lasts only until the next
    // setter call while there is something to show.
    setVisible(m_count > 0 || m_dot);
    setAccessibleName(m_stale && m_count > 0 ? text() + QStringLiteral(" (не обновлено)") : text());
    setFixedSize(sizeHint());
    update();
}

QSize Badge::sizeHint() const
{
    if (m_count <= 0)
        return { 6, 6 };
    // A text 7 px wide gives max(16, 15) = 16, a circle; one 20 px wide gives 28, a pill.
    const int textWidth = QFontMetrics(badgeFont(font())).horizontalAdvance(text());
    return { std::max(16, textWidth + 8), 16 };
}

void Badge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = kit::colors();
    const qreal radius = height() / 2.0;
    if (m_stale) {
        painter.setPen(QPen(c.outline, 1));
        painter.setBrush(c.surfaceVariant);
        // The half-pixel inset keeps the 1 px outline, centred on its path, inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(c.error);
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
    if (m_count > 0) {
        painter.setFont(badgeFont(font()));
        painter.setPen(m_stale ? c.onSurfaceVariant : c.onError);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
}

} // namespace lapidor
