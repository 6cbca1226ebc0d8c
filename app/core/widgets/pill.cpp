/*
 * Draws a rounded label whose size follows its content. The setters for text, icon, font size and
 * padding store a value and then resize the widget from sizeHint(), and paintEvent() lays out the
 * icon and text with the same measures. The two must therefore change together. The factory
 * functions supply colour pairs read from the current theme, and tag() builds a ready pill from
 * one of them.
 */
#include "core/widgets/pill.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/display_text.h"

#include <QPainter>

namespace lapidor {

Pill::Pill(ColorsFn colors, QWidget *parent)
    : QWidget(parent)
    , m_colors(std::move(colors))
{
    // Presses go through to whatever lies below, so a label over a clickable picture does not
    // block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Pill::setText(const QString &text)
{
    const QString shown = displayText(text);
    if (shown == m_text)
        return;
    m_text = shown;
    setAccessibleName(shown);
    // updateGeometry() tells a parent layout about the new hint; adjustSize() resizes the pill
    // where no layout does so.
    updateGeometry();
    adjustSize();
    update();
}

void Pill::setIconName(const QString &name)
{
    m_icon = name;
    updateGeometry();
    adjustSize();
    update();
}

void Pill::setFontPixelSize(int size)
{
    m_fontSize = size;
    updateGeometry();
    adjustSize();
}

void Pill::setPadding(int horizontal, int vertical)
{
    m_padX = horizontal;
    m_padY = vertical;
    updateGeometry();
    adjustSize();
}

QFont Pill::pillFont() const
{
    QFont f = font();
    f.setPixelSize(m_fontSize);
    f.setWeight(QFont::DemiBold);
    return f;
}

// The icon is 2 px larger than the font, with a gap of 3 only when text follows. With the defaults
// (font 10, padding 6), an icon and a text 30 wide give 30 + 12 + 12 + 3 = 57.
QSize Pill::sizeHint() const
{
    const QFontMetrics metrics(pillFont());
    const int iconSize = m_fontSize + 2;
    int width = metrics.horizontalAdvance(m_text) + 2 * m_padX;
    if (!m_icon.isEmpty())
        width += iconSize + (m_text.isEmpty() ? 0 : 3);
    return { width, qMax(metrics.height(), iconSize) + 2 * m_padY };
}

Pill::Colors Pill::positive()
{
    // The light green of the dark theme takes dark letters.
    const bool dark = kit::colors().brightness == Brightness::Dark;
    return { kit::positiveColor(), dark ? QColor(0x0B, 0x23, 0x0D) : QColor(Qt::white) };
}

Pill::Colors Pill::overPhoto(qreal opacity)
{
    return { kit::withAlpha(Qt::black, opacity), Qt::white };
}

Pill::Colors Pill::neutral()
{
    const ColorScheme &c = kit::colors();
    return { c.surfaceVariant, c.onSurfaceVariant };
}

Pill::Colors Pill::alert()
{
    const ColorScheme &c = kit::colors();
    return { c.error, c.onError };
}

Pill *Pill::tag(const QString &text, int fontPixelSize, QWidget *parent)
{
    auto *pill = new Pill(&Pill::neutral, parent);
    pill->setFontPixelSize(fontPixelSize);
    pill->setRadius(8);
    if (fontPixelSize >= 13)
        pill->setPadding(12, 6);
    else
        pill->setPadding(8, 3);
    pill->setText(text);
    return pill;
}

void Pill::paintEvent(QPaintEvent *)
{
    const Colors colors = m_colors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.background);
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    int x = m_padX;
    const int iconSize = m_fontSize + 2;
    if (!m_icon.isEmpty()) {
        materialIcon(m_icon, iconSize, colors.content)
            .paint(&painter, QRect(x, (height() - iconSize) / 2, iconSize, iconSize));
        // The same gap of 3 as in sizeHint(); a different one here would shift the text out of the
        // space measured for it.
        x += iconSize + 3;
    }
    painter.setFont(pillFont());
    painter.setPen(colors.content);
    painter.drawText(
        QRect(x, 0, width() - x - m_padX + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

} // namespace lapidor
