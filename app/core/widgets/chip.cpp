/*
 * Draws and sizes a chip by hand on top of QAbstractButton, which keeps the pressed and checked
 * state. The kind decides whether the chip toggles and whether it has a delete mark. sizeHint and
 * paintEvent work with the same font and paddings, so a change in one must be matched in the
 * other.
 */
#include "core/widgets/chip.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/display_text.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace lapidor {

namespace {

constexpr int chipHeight = 32;
constexpr int chipIcon = 18;

// Used both to measure and to paint; with two different fonts the text would not fit the width
// sizeHint gives.
QFont chipFont(QFont font)
{
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

Chip::Chip(const QString &text, Kind kind, QWidget *parent)
    : QAbstractButton(parent)
    , m_kind(kind)
{
    setText(displayText(text));
    setCheckable(kind != Kind::Input);
    setFocusPolicy(Qt::StrongFocus);
    // Makes Qt repaint on enter and leave, which the underMouse() test in paintEvent relies on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QAbstractButton::text());
    setProperty("kitShapeRadius", 8);
    setCursor(Qt::PointingHandCursor);
}

void Chip::setIconName(const QString &materialName)
{
    m_iconName = materialName;
    updateGeometry();
    update();
}

bool Chip::showsLeading() const
{
    return (m_kind == Kind::Filter && isChecked()) || !m_iconName.isEmpty();
}

QRect Chip::deleteMarkRect() const
{
    // At a width of 100 the mark is drawn from 74 to 92 and the click area runs from 67 to 100.
    if (m_kind != Kind::Input)
        return {};
    // The mark itself is 18 px; the area that takes the click is the chip's full height.
    return QRect(width() - 8 - chipIcon - 7, 0, chipIcon + 15, height());
}

QSize Chip::sizeHint() const
{
    const int textWidth = QFontMetrics(chipFont(font())).horizontalAdvance(text());
    // For a text 60 px wide: 16 + 60 + 34 = 110, or 34 + 60 + 34 = 128 with an icon.
    if (m_kind == Kind::Input) // 8 px after the text, the mark, 8 px to the edge
        return { textWidth + (m_iconName.isEmpty() ? 16 : 8 + chipIcon + 8) + 8 + chipIcon + 8, chipHeight };
    // 16 px padding, 8 beside an icon; the room for the check mark is kept, so a chip does not
    // change its width when it toggles.
    const bool leadingRoom = m_kind == Kind::Filter || !m_iconName.isEmpty();
    // An icon starts at 8 instead of 16 and ends 8 before the text, so it adds only its own 18 px:
    // a 60 px text gives 92 without the room and 110 with it.
    return { textWidth + 32 + (leadingRoom ? chipIcon + 8 - 8 : 0), chipHeight };
}

void Chip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = kit::colors();
    const bool enabled = isEnabled();
    const bool on = isChecked();
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(shape, 8, 8);
    QColor content = on ? c.onSecondaryContainer : c.onSurfaceVariant;
    if (!enabled)
        content = kit::withAlpha(c.onSurface, kit::disabledContentOpacity);
    if (on)
        painter.fillPath(path, enabled ? c.secondaryContainer : kit::withAlpha(c.onSurface, kit::disabledContainerOpacity));
    else {
        painter.setPen(QPen(enabled ? c.outline : kit::withAlpha(c.onSurface, kit::disabledContainerOpacity), 1));
        painter.drawPath(path);
    }
    if (enabled && (isDown() || underMouse()))
        painter.fillPath(path, kit::withAlpha(content, isDown() ? kit::pressedOpacity : kit::hoverOpacity));

    int x = 16;
    if (showsLeading()) {
        x = 8;
        // On a filter chip the check mark replaces its own icon while it is on; a choice chip
        // keeps its icon.
        const QString icon = m_kind == Kind::Filter && on ? QStringLiteral("check") : m_iconName;
        const QRect iconRect(x, (height() - chipIcon) / 2, chipIcon, chipIcon);
        materialIcon(icon, chipIcon, on ? content : (enabled ? c.primary : content)).paint(&painter, iconRect);
        x += chipIcon + 8;
    } else if (m_kind == Kind::Filter) {
        // The text starts at 21 while off and at 34 while on, inside the same width.
        x = 8 + (chipIcon + 8) / 2; // centred in the room the check mark takes
    }
    int right = width() - 8;
    if (m_kind == Kind::Input) {
        right -= chipIcon + 8;
        const QRect mark(width() - 8 - chipIcon, (height() - chipIcon) / 2, chipIcon, chipIcon);
        materialIcon(QStringLiteral("close"), chipIcon, content).paint(&painter, mark);
    }
    painter.setFont(chipFont(font()));
    painter.setPen(content);
    painter.drawText(QRect(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void Chip::keyPressEvent(QKeyEvent *event)
{
    if (m_kind == Kind::Input && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)) {
        Q_EMIT deleteRequested();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// Runs on a click or Space, not on setChecked, so code can still turn a chosen chip off.
void Chip::nextCheckState()
{
    // The chosen one of a choice row stays chosen: turned off, the row would show no choice
    // while its filter still holds one.
    if (m_kind == Kind::Choice && isChecked() && !m_deselectable)
        return;
    QAbstractButton::nextCheckState();
}

void Chip::mouseReleaseEvent(QMouseEvent *event)
{
    // Worked out before the base class handles the release, because that clears isDown().
    // deleteRequested therefore comes after the base class's own clicked.
    const bool onMark = m_kind == Kind::Input && isDown() && event->button() == Qt::LeftButton
        && deleteMarkRect().contains(event->position().toPoint());
    QAbstractButton::mouseReleaseEvent(event);
    if (onMark)
        Q_EMIT deleteRequested();
}

} // namespace lapidor
