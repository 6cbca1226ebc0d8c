/*
 * Paints a list row by hand and passes its activation on. The setters store a value and ask for a
 * repaint; a single paint pass then lays the row out from both edges inwards, and the title and
 * subtitle get what is left between. Press and hover are tracked by the PressTracker and read
 * while painting. Colours are fetched during painting too, not stored.
 */
#include "core/widgets/list_tile.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/display_text.h"
#include "core/widgets/press_tracker.h"
#include "core/widgets/widget_helpers.h"

#include <QPainter>
#include <QPainterPath>

namespace lapidor {

ListTile::ListTile(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(displayText(title))
    // A held key opens the entry once.
    , m_press(new PressTracker(this, false))
{
    setFocusPolicy(Qt::StrongFocus);
    connect(m_press, &PressTracker::activated, this, &ListTile::activated);
    // The fixed vertical policy makes the height of sizeHint() the row's real height in a layout.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_title);
    setCursor(Qt::PointingHandCursor);
    // Square corners by default; paintEvent reads the property anew each time, so a container can
    // round them later.
    setProperty("kitShapeRadius", 0);
}

void ListTile::setLeadingIcon(const QString &materialName)
{
    m_icon = materialName;
    update();
}

void ListTile::setLeadingIconTone(Tone tone)
{
    m_iconTone = tone;
    update();
}

void ListTile::setTitle(const QString &title)
{
    m_title = displayText(title);
    setAccessibleName(m_title);
    update();
}

// Unlike the other texts, the subtitle decides the row's height, so the layout has to be told as
// well.
void ListTile::setSubtitle(const QString &subtitle)
{
    m_subtitle = displayText(subtitle);
    setAccessibleDescription(m_subtitle);
    updateGeometry();
    update();
}

void ListTile::setTrailingText(const QString &text)
{
    m_trailing = displayText(text);
    update();
}

void ListTile::setTrailingIcon(const QString &materialName)
{
    m_trailingIcon = materialName;
    update();
}

void ListTile::setChevron(bool shown)
{
    m_chevron = shown;
    update();
}

void ListTile::setDestructive(bool destructive)
{
    m_destructive = destructive;
    update();
}

QSize ListTile::sizeHint() const
{
    if (m_subtitle.isEmpty())
        return { 320, 56 };
    return { 320, m_subtitle.contains(QLatin1Char('\n')) ? 88 : 72 };
}

// A row may be squeezed in width, its texts then being elided, but not in height.
QSize ListTile::minimumSizeHint() const
{
    return { 120, sizeHint().height() };
}

void ListTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = kit::colors();
    const bool enabled = isEnabled();
    // When disabled, the faded colour replaces whatever was asked for, the error colour and the
    // icon's tone included.
    const auto content = [&](const QColor &color) {
        return enabled ? color : kit::withAlpha(c.onSurface, kit::disabledContentOpacity);
    };
    if (enabled && (m_press->isPressed() || m_press->isHovered())) {
        // A tile inside a card keeps the card's corners.
        QPainterPath shape;
        const int radius = property("kitShapeRadius").toInt();
        shape.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(shape, kit::withAlpha(c.onSurface, m_press->isPressed() ? kit::pressedOpacity : kit::hoverOpacity));
    }

    int left = 16;
    if (!m_icon.isEmpty()) {
        const QRect iconRect(16, (height() - 24) / 2, 24, 24);
        QColor tone = m_iconTone ? m_iconTone() : c.onSurfaceVariant;
        // Checked after the tone, so a destructive row shows the error colour even when a tone is
        // set.
        if (m_destructive)
            tone = c.error;
        materialIcon(m_icon, 24, content(tone)).paint(&painter, iconRect);
        // 16 px of margin, 24 of icon and 16 of gap; without an icon the text starts at 16.
        left = 56;
    }
    // The right end of the free room, moved left by each trailing part that is present. At 320 px
    // wide it starts at 304; a chevron takes it to 272, a trailing icon to 232, and a trailing
    // text 40 px wide to 176.
    int right = width() - 16;
    if (m_chevron) {
        const QRect chevron(right - 24, (height() - 24) / 2, 24, 24);
        materialIcon(QStringLiteral("chevron_right"), 24, content(c.onSurfaceVariant)).paint(&painter, chevron);
        right -= 24 + 8;
    }
    if (!m_trailingIcon.isEmpty()) {
        const QRect icon(right - 24, (height() - 24) / 2, 24, 24);
        materialIcon(m_trailingIcon, 24, content(c.onSurfaceVariant)).paint(&painter, icon);
        right -= 24 + 16;
    }
    if (!m_trailing.isEmpty()) {
        const QFont font = sizedFont(this->font(), 11, QFont::Medium);
        painter.setFont(font);
        painter.setPen(content(c.onSurfaceVariant));
        const QFontMetrics metrics(font);
        // At most a third of the whole row, so that a long trailing text cannot push the title
        // out.
        const QString text = metrics.elidedText(m_trailing, Qt::ElideRight, width() / 3);
        const int textWidth = metrics.horizontalAdvance(text);
        painter.drawText(QRect(right - textWidth, 0, textWidth, height()), Qt::AlignVCenter, text);
        right -= textWidth + 16;
    }
    // The trailing parts can pass the left edge in a very narrow row; the width then stops at
    // zero.
    const int textWidth = std::max(0, right - left);
    const QFont titleFont = sizedFont(font(), 16);
    const QFont subtitleFont = sizedFont(font(), 14);
    painter.setPen(content(m_destructive ? c.error : c.onSurface));
    painter.setFont(titleFont);
    const QString title = QFontMetrics(titleFont).elidedText(m_title, Qt::ElideRight, textWidth);
    if (m_subtitle.isEmpty()) {
        painter.drawText(QRect(left, 0, textWidth, height()), Qt::AlignVCenter, title);
        return;
    }
    const QStringList subtitleLines = m_subtitle.split(QLatin1Char('\n'));
    const int titleHeight = QFontMetrics(titleFont).height();
    const int subtitleHeight = QFontMetrics(subtitleFont).height();
    // Centres title and subtitle as one block: with a title line of 24 px and two subtitle lines
    // of 20 px in a row of 88, the block starts at 12.
    const int top = (height() - titleHeight - int(subtitleLines.size()) * subtitleHeight) / 2;
    painter.drawText(QRect(left, top, textWidth, titleHeight), Qt::AlignVCenter, title);
    painter.setFont(subtitleFont);
    painter.setPen(content(c.onSurfaceVariant));
    int y = top + titleHeight;
    for (const QString &line : subtitleLines) {
        painter.drawText(QRect(left, y, textWidth, subtitleHeight), Qt::AlignVCenter,
            QFontMetrics(subtitleFont).elidedText(line, Qt::ElideRight, textWidth));
        y += subtitleHeight;
    }
}

} // namespace lapidor
