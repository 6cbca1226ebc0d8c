/*
 * Draws a row of equally wide tabs and lets the mouse or the keyboard choose one. Painting,
 * hovering and clicking all take their geometry from tabRect(), so the area drawn for a tab is
 * also the area that reacts. Clicks and arrow keys both go through setCurrentIndex(), the one
 * place that changes the choice after construction and emits currentChanged. The first tab is
 * chosen from the start, without a signal.
 */
#include "features/inventory/presentation/inventory_tab_bar.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace lapidor {

namespace {

constexpr int tabBarHeight = 48;
constexpr int tabIconSize = 20;
constexpr int tabIconGap = 8;
constexpr int tabIndicator = 3;

QFont tabFont(QFont font)
{
    font.setPixelSize(14);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

InventoryTabBar::InventoryTabBar(QList<Tab> tabs, QWidget *parent)
    : QWidget(parent)
    , m_tabs(std::move(tabs))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setProperty("kitShapeRadius", 4);
    // label() reads through QList::value(), so an empty tab list gives an empty name here instead
    // of an out-of-range access.
    setAccessibleName(label(0));
}

void InventoryTabBar::setCurrentIndex(int index)
{
    // An index past either end is ignored, which lets the arrow keys pass m_current ± 1 unchecked:
    // the choice stops at the ends and does not wrap. Choosing the current tab again emits
    // nothing.
    if (index < 0 || index >= count() || index == m_current)
        return;
    m_current = index;
    setAccessibleName(label(index));
    update();
    Q_EMIT currentChanged(index);
}

QSize InventoryTabBar::sizeHint() const
{
    const QFontMetrics metrics(tabFont(font()));
    int widest = 0;
    for (const Tab &tab : m_tabs)
        widest = std::max(widest, metrics.horizontalAdvance(tab.label));
    // Every tab gets the width of the widest label. With two tabs and a widest label of 80 px this
    // is 2 * (80 + 20 + 8 + 32) = 280; paintEvent() then has 96 px of room for the text, so
    // nothing is cut at this size.
    return { count() * (widest + tabIconSize + tabIconGap + 32), tabBarHeight };
}

QSize InventoryTabBar::minimumSizeHint() const
{
    return { count() * 64, tabBarHeight };
}

QRect InventoryTabBar::tabRect(int index) const
{
    // At least 1, so that an empty bar does not divide by zero.
    const int n = std::max(1, count());
    // Both edges come from the same formula, so neighbours meet without a gap or an overlap
    // whatever the rounding: 101 px for two tabs gives 0 to 50 and 50 to 101.
    const int left = width() * index / n;
    const int right = width() * (index + 1) / n;
    return { left, 0, right - left, height() };
}

int InventoryTabBar::indexAt(const QPoint &point) const
{
    for (int i = 0; i < count(); ++i)
        if (tabRect(i).contains(point))
            return i;
    return -1;
}

void InventoryTabBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme &c = kit::colors();
    painter.setFont(tabFont(font()));
    const QFontMetrics metrics(painter.font());
    for (int i = 0; i < count(); ++i) {
        const QRect area = tabRect(i);
        const bool on = i == m_current;
        const QColor content = on ? c.primary : c.onSurfaceVariant;
        if (i == m_hovered)
            painter.fillRect(area, kit::withAlpha(content, kit::hoverOpacity));
        // Keeps 8 px free on both sides of the icon and label; a tab too narrow for that leaves no
        // room, and the label is elided to fit.
        const int room = area.width() - 16 - tabIconSize - tabIconGap;
        const QString text = metrics.elidedText(m_tabs[i].label, Qt::ElideRight, std::max(0, room));
        const int total = tabIconSize + tabIconGap + metrics.horizontalAdvance(text);
        int x = area.left() + std::max(8, (area.width() - total) / 2);
        materialIcon(m_tabs[i].icon, tabIconSize, content)
            .paint(&painter, QRect(x, (height() - tabIconSize) / 2, tabIconSize, tabIconSize));
        x += tabIconSize + tabIconGap;
        painter.setPen(content);
        painter.drawText(
            QRect(x, 0, area.right() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
        if (on) {
            // The line is a little wider than the content but stays 8 px inside the tab. In a 140
            // px tab with an 80 px label, total is 108 and the line is min(124, 116) = 116 px
            // wide.
            const int indicatorWidth = std::min(area.width() - 16, total + 8);
            const QRectF line(area.left() + (area.width() - indicatorWidth) / 2.0,
                height() - tabIndicator, indicatorWidth, tabIndicator);
            painter.setPen(Qt::NoPen);
            painter.setBrush(c.primary);
            painter.drawRoundedRect(line, 1.5, 1.5);
        }
    }
    // Drawn after the tabs, so the divider also crosses the bottom of the indicator; the half
    // pixel centres the 1 px pen on the last row.
    painter.setPen(QPen(c.outlineVariant, 1));
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

void InventoryTabBar::mousePressEvent(QMouseEvent *event)
{
    const int index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index >= 0)
        setCurrentIndex(index);
    else
        QWidget::mousePressEvent(event);
}

void InventoryTabBar::mouseMoveEvent(QMouseEvent *event)
{
    const int hovered = indexAt(event->position().toPoint());
    // Mouse tracking delivers every small move, so the bar repaints only when the pointer enters
    // another tab or leaves them all.
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void InventoryTabBar::leaveEvent(QEvent *event)
{
    m_hovered = -1;
    update();
    QWidget::leaveEvent(event);
}

void InventoryTabBar::keyPressEvent(QKeyEvent *event)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    switch (event->key()) {
    case Qt::Key_Left:
        // The keys follow the screen: in a right-to-left layout Left means the next index.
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
