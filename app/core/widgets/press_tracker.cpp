/*
 * Turns the raw mouse and key events of one widget into activated() by filtering them before the
 * widget's own handlers run. The flags for hover and press change here, each time with a repaint
 * request, so the widget's paint code can read them. Left clicks and activating keys are consumed,
 * while Enter and Leave still reach the widget.
 */
#include "core/widgets/press_tracker.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace lapidor {

PressTracker::PressTracker(QWidget *widget, bool repeatActivates)
    : QObject(widget)
    , m_widget(widget)
    , m_repeatActivates(repeatActivates)
{
    widget->setAttribute(Qt::WA_Hover);
    widget->installEventFilter(this);
}

bool PressTracker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_widget)
        return QObject::eventFilter(watched, event);
    // A disabled widget gets no clicks or keys; its own handler drops them.
    const bool enabled = m_widget->isEnabled();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (!enabled)
            break;
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            break;
        m_pressed = true;
        m_widget->update();
        event->accept();
        return true;
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!enabled || mouse->button() != Qt::LeftButton || !m_pressed)
            break;
        // Cleared before the signal, so a slot sees the press as over. A release outside the
        // widget also ends the press, but without activating.
        m_pressed = false;
        m_widget->update();
        if (m_widget->rect().contains(mouse->position().toPoint()))
            Q_EMIT activated();
        event->accept();
        return true;
    }
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!enabled)
            break;
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter && key->key() != Qt::Key_Space)
            break;
        // A repeat that must not activate is still consumed below, so the widget's own key
        // handling does not see it.
        if (m_repeatActivates || !key->isAutoRepeat())
            Q_EMIT activated();
        event->accept();
        return true;
    }
    case QEvent::Enter:
        m_hovered = true;
        m_widget->update();
        break;
    case QEvent::Leave:
        m_hovered = false;
        m_pressed = false;
        m_widget->update();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace lapidor
