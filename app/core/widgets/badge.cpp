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
    m_count = std::max(0, count);
    refresh();
}

void Badge::setDot(bool dot)
{
    m_dot = dot;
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
    setVisible(m_count > 0 || m_dot);
    setAccessibleName(text());
    setFixedSize(sizeHint());
    update();
}

QSize Badge::sizeHint() const
{
    if (m_count <= 0)
        return { 6, 6 };
    const int textWidth = QFontMetrics(badgeFont(font())).horizontalAdvance(text());
    return { std::max(16, textWidth + 8), 16 };
}

void Badge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = kit::colors();
    const qreal radius = height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(c.error);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    if (m_count > 0) {
        painter.setFont(badgeFont(font()));
        painter.setPen(c.onError);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
}

} // namespace lapidor
