/*
 * Turns a horizontal mouse drag on a content widget into a sideways shift of that widget. An event
 * filter on the content and its descendants feeds the gesture: a press arms it, a move past the
 * drag distance starts it, and the release either asks for removal or animates the shift back to
 * zero. Every change of the shift goes through setOffset, which moves the content and repaints the
 * ground it uncovers. The pressed, dragging and cancelling flags carry the state from one event to
 * the next.
 */
#include "core/widgets/swipe_to_remove.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"

#include <QApplication>
#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace lapidor {

namespace {

constexpr int groundRadius = 12; // a card's corners
constexpr int iconSize = 24;
constexpr int iconInset = 24;

} // namespace

SwipeToRemove::SwipeToRemove(QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
    , m_slide(new QVariantAnimation(this))
{
    m_content->setParent(this);
    m_content->move(0, 0);
    // setParent hides a widget, so the content has to be shown again.
    m_content->show();
    watch(m_content);
    setSizePolicy(m_content->sizePolicy());
    m_slide->setDuration(200);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { setOffset(value.toInt()); });
}

void SwipeToRemove::reset()
{
    // The animation stops first: its next step would otherwise overwrite the zero offset set
    // below.
    m_slide->stop();
    m_dragging = false;
    m_pressed = false;
    setOffset(0);
}

QSize SwipeToRemove::sizeHint() const
{
    return m_content->sizeHint();
}

QSize SwipeToRemove::minimumSizeHint() const
{
    return m_content->minimumSizeHint();
}

bool SwipeToRemove::hasHeightForWidth() const
{
    return m_content->hasHeightForWidth();
}

int SwipeToRemove::heightForWidth(int width) const
{
    return m_content->heightForWidth(width);
}

bool SwipeToRemove::event(QEvent *event)
{
    // The content is laid out by hand: its new size hint reaches the list through this.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

void SwipeToRemove::watch(QWidget *widget)
{
    // Mouse events go to the innermost widget under the cursor, so a filter on the content alone
    // would miss a press on a button inside it. findChildren goes down through all levels, and a
    // filter installed twice still runs once.
    widget->installEventFilter(this);
    for (QWidget *child : widget->findChildren<QWidget *>())
        child->installEventFilter(this);
}

int SwipeToRemove::direction() const
{
    return layoutDirection() == Qt::RightToLeft ? 1 : -1;
}

// Returning true swallows an event, anything else goes on to the content. Presses and short moves
// pass, so clicks work; the moves and the release of a running drag do not.
bool SwipeToRemove::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // A child added after construction gets the filter too, with whatever it already holds.
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
            watch(child);
        break;
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && !m_cancelling) {
            m_slide->stop();
            m_pressed = true;
            m_dragging = false;
            // Global, because the content moves under the cursor during the drag and local
            // positions would move with it.
            m_pressAt = mouse->globalPosition().toPoint();
            setOffset(0);
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_pressed || !(mouse->buttons() & Qt::LeftButton))
            break;
        const QPoint delta = mouse->globalPosition().toPoint() - m_pressAt;
        if (!m_dragging) {
            const bool towardsStart = delta.x() * direction() > 0;
            // Short moves and mostly vertical ones stay with the content. Left to right with a
            // start distance of 10, a delta of (-30, 12) starts the drag, while (-30, 40) and (30,
            // 0) do not.
            if (!towardsStart || std::abs(delta.x()) < QApplication::startDragDistance()
                || std::abs(delta.x()) <= std::abs(delta.y()))
                break;
            m_dragging = true;
            // The content must not take the drag for a click.
            cancelPress(watched, mouse->globalPosition());
        }
        // In a left-to-right row 400 wide, a delta of -450 gives 450, held to 400, so the offset
        // is -400. Going back past the press point gives 0, never a shift the other way.
        const int distance = std::clamp(delta.x() * direction(), 0, width());
        setOffset(distance * direction());
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The release sent by cancelPress comes through this filter as well. Without the flag it
        // would end the drag that has just begun and never reach the content.
        if (m_cancelling || mouse->button() != Qt::LeftButton)
            break;
        m_pressed = false;
        if (m_dragging) {
            finishDrag();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SwipeToRemove::cancelPress(QObject *receiver, const QPointF &global)
{
    // A release far outside: buttons and rows drop their pressed state without a click.
    const QPointF outside(-100000, -100000);
    QMouseEvent release(QEvent::MouseButtonRelease, outside, outside + global, Qt::LeftButton,
        Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so the flag is up only while this release is handled.
    m_cancelling = true;
    QCoreApplication::sendEvent(receiver, &release);
    m_cancelling = false;
}

void SwipeToRemove::finishDrag()
{
    m_dragging = false;
    // With the threshold at 0.4 and a width of 400 the limit is 160 pixels: 160 removes, 159
    // springs back.
    const bool far = std::abs(m_offset) >= m_threshold * width();
    if (far) {
        // The content stays moved out after the signal; an owner that keeps the row has to call
        // reset.
        setOffset(direction() * width());
        Q_EMIT removeRequested();
        return;
    }
    m_slide->stop();
    // Starts where the drag ended, so the content returns without a jump. Both ends are whole
    // numbers, which the slot in the constructor reads back with toInt.
    m_slide->setStartValue(m_offset);
    m_slide->setEndValue(0);
    m_slide->start();
}

void SwipeToRemove::setOffset(int offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    m_content->setGeometry(m_offset, 0, width(), height());
    update();
}

void SwipeToRemove::resizeEvent(QResizeEvent *)
{
    // A resize in the middle of a drag keeps the offset and gives the content the new size.
    m_content->setGeometry(m_offset, 0, width(), height());
}

void SwipeToRemove::paintEvent(QPaintEvent *)
{
    if (m_offset == 0)
        return;
    const ColorScheme &c = kit::colors();
    const bool dark = c.brightness == Brightness::Dark;
    // Red with a white icon in both themes: the dark theme's error colour is a pale red.
    const QColor ground = dark ? c.errorContainer : c.error;
    const QColor mark = dark ? c.onErrorContainer : c.onError;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), groundRadius, groundRadius);
    painter.fillPath(shape, ground);
    // The icon sits at the edge the drag uncovers: in a row 400 wide that is x = 400 - 24 - 24 =
    // 352 for a drag to the left, and x = 24 for a drag to the right.
    const int x = direction() < 0 ? width() - iconInset - iconSize : iconInset;
    const QRect icon(x, (height() - iconSize) / 2, iconSize, iconSize);
    painter.drawPixmap(icon,
        materialIcon(QStringLiteral("delete"), iconSize, mark)
            .pixmap(icon.size(), devicePixelRatioF()));
}

} // namespace lapidor
