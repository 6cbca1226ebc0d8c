/*
 * Draws a row of equal segments as one rounded control and keeps a single index as the choice.
 * Clicks and arrow keys both end in setCurrentIndex(), which checks the range, repaints and emits
 * the change. Painting and hit testing share segmentRect(), so a click lands on the segment seen
 * under it. Hover is not stored: a mouse move asks for a repaint, which reads the pointer's place
 * anew.
 */
#include "core/widgets/segmented_button.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace lapidor {

namespace {

QFont segmentFont(QFont font)
{
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

SegmentedButton::SegmentedButton(const QStringList &segments, QWidget *parent)
    : QWidget(parent)
    , m_segments(segments)
{
    setFocusPolicy(Qt::StrongFocus);
    // Repaints when the pointer enters or leaves, which also clears the last hovered segment.
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true); // the hovered segment follows the pointer
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setProperty("kitShapeRadius", 20);
    // value() gives an empty string for an empty list, where at() would fail.
    setAccessibleName(segments.value(0));
}

// An index out of range or already chosen is ignored without a signal, so the arrow keys stop at
// the ends. The new index is stored before the signal, and a handler that reads currentIndex()
// sees it.
void SegmentedButton::setCurrentIndex(int index)
{
    if (index < 0 || index >= m_segments.size() || index == m_current)
        return;
    m_current = index;
    setAccessibleName(m_segments.at(index));
    update();
    Q_EMIT currentChanged(index);
}

// The list may be shorter than the segments; paintEvent() reads it with value(), which gives no
// icon past the end.
void SegmentedButton::setIcons(const QStringList &icons)
{
    m_icons = icons;
    update();
}

QSize SegmentedButton::sizeHint() const
{
    // The widest label sets the width of all segments: with 60 px as the widest, three segments
    // ask for 3 * (60 + 24 + 26) = 330 px.
    const QFontMetrics metrics(segmentFont(font()));
    int widest = 0;
    for (const QString &segment : m_segments)
        widest = std::max(widest, metrics.horizontalAdvance(segment));
    // Each segment: padding 12, the check mark 18 + 8, the text.
    return { int(m_segments.size()) * (widest + 24 + 26), 40 };
}

QSize SegmentedButton::minimumSizeHint() const
{
    return { int(m_segments.size()) * 48, 40 };
}

QRectF SegmentedButton::segmentRect(int index) const
{
    // The floor of 1 avoids a division by zero for an empty list. Widths stay fractional, so 200
    // px over three segments leaves no gap at the end.
    const qreal width = qreal(this->width()) / std::max<qsizetype>(1, m_segments.size());
    return { index * width, 0, width, qreal(height()) };
}

int SegmentedButton::indexAt(const QPoint &point) const
{
    for (int i = 0; i < m_segments.size(); ++i)
        if (segmentRect(i).contains(point))
            return i;
    return -1;
}

void SegmentedButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = kit::colors();
    const bool enabled = isEnabled();
    // Half a pixel inwards, the 1 px outline falls on whole pixels and is not cut at the widget's
    // edge.
    const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = outer.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(outer, radius, radius);
    const QColor border
        = enabled ? c.outline : kit::withAlpha(c.onSurface, kit::disabledContainerOpacity);
    const QPoint mouse = mapFromGlobal(QCursor::pos());
    const int hovered = underMouse() ? indexAt(mouse) : -1;
    painter.setFont(segmentFont(font()));
    for (int i = 0; i < m_segments.size(); ++i) {
        const QRectF segment = segmentRect(i);
        QPainterPath area;
        area.addRect(segment);
        // Cut to the outline, or the fill of the end segments would stick out at the rounded
        // corners.
        area = area.intersected(shape);
        const bool on = i == m_current;
        QColor content = on ? c.onSecondaryContainer : c.onSurface;
        if (!enabled)
            content = kit::withAlpha(c.onSurface, kit::disabledContentOpacity);
        if (on)
            painter.fillPath(area,
                enabled ? c.secondaryContainer
                        : kit::withAlpha(c.onSurface, kit::disabledContainerOpacity));
        if (enabled && i == hovered)
            painter.fillPath(area, kit::withAlpha(content, kit::hoverOpacity));
        const QFontMetrics metrics(painter.font());
        const QString icon = on ? QStringLiteral("check") : m_icons.value(i);
        const int iconRoom = icon.isEmpty() ? 0 : 26;
        // At least 8 px stay free on each side. A segment 110 px wide with a check mark leaves 110
        // - 16 - 26 = 68 px for the text.
        const int room = int(segment.width()) - 16 - iconRoom;
        QString text = m_segments.at(i);
        if (metrics.horizontalAdvance(text) > room)
            text = metrics.elidedText(text, Qt::ElideRight, room);
        const int textWidth = metrics.horizontalAdvance(text);
        const int total = textWidth + iconRoom;
        int x = int(segment.left() + (segment.width() - total) / 2);
        if (!icon.isEmpty()) {
            materialIcon(icon, 18, content).paint(&painter, QRect(x, (height() - 18) / 2, 18, 18));
            x += iconRoom;
        }
        painter.setPen(content);
        // To the segment's end: rounding in the measured width never cuts the text.
        painter.drawText(QRect(x, 0, int(segment.right()) - x, height()),
            Qt::AlignVCenter | Qt::AlignLeft, text);
        if (i > 0) {
            painter.setPen(QPen(border, 1));
            painter.drawLine(
                QPointF(segment.left(), outer.top()), QPointF(segment.left(), outer.bottom()));
        }
    }
    // The outline is drawn last, over the fills.
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

void SegmentedButton::mousePressEvent(QMouseEvent *event)
{
    const int index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index >= 0)
        setCurrentIndex(index);
    else
        QWidget::mousePressEvent(event);
}

void SegmentedButton::mouseMoveEvent(QMouseEvent *event)
{
    update();
    QWidget::mouseMoveEvent(event);
}

void SegmentedButton::keyPressEvent(QKeyEvent *event)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    switch (event->key()) {
    case Qt::Key_Left:
        setCurrentIndex(m_current + (rtl ? 1 : -1));
        return;
    case Qt::Key_Right:
        setCurrentIndex(m_current + (rtl ? -1 : 1));
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace lapidor
