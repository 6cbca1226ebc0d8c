/*
 * Turns mouse, keyboard and context-menu input on an item widget into two signals: open, carrying
 * the item's id, and preview, carrying the whole item. A left press starts a hold timer. Whichever
 * comes first, timer or release, clears m_pressed, so one press cannot both preview and open.
 */
#include "features/catalog/presentation/catalog_item_pressable.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace lapidor {

CatalogItemPressable::CatalogItemPressable(std::shared_ptr<Clock> clock, QWidget *parent)
    : QWidget(parent)
    , m_clock(std::move(clock))
{ }

void CatalogItemPressable::holdItem(const CatalogItem &item)
{
    // Fresh data under the same id leaves a hold running; a new id ends it, so a press begun on
    // one item cannot open another.
    if (item.id != m_item.id)
        dropPress();
    m_item = item;
}

void CatalogItemPressable::dropPress()
{
    m_holdTimer.cancel();
    m_pressed = false;
}

void CatalogItemPressable::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_longPressed = false;
    update();
    // Becomes null when the widget is destroyed, so a late callback returns before touching
    // members.
    QPointer<CatalogItemPressable> self(this);
    m_holdTimer = m_clock->singleShot(longPressDelay, [self] {
        if (!self || !self->m_pressed)
            return;
        self->m_longPressed = true;
        self->m_pressed = false;
        self->update();
        Q_EMIT self->previewRequested(self->m_item);
    });
}

void CatalogItemPressable::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_holdTimer.cancel();
    // Must be read before m_pressed is cleared; releasing outside the widget opens nothing.
    const bool tap = m_pressed && !m_longPressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    update();
    if (tap && !m_item.id.isEmpty())
        Q_EMIT openRequested(m_item.id);
}

void CatalogItemPressable::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!m_item.id.isEmpty())
            Q_EMIT openRequested(m_item.id);
        return;
    case Qt::Key_Menu:
        Q_EMIT previewRequested(m_item);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CatalogItemPressable::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
    if (event->reason() == QContextMenuEvent::Keyboard)
        return; // the menu key is handled as a key press
    // Stops a running hold from emitting a second preview, and the later release from opening the
    // item.
    dropPress();
    update();
    Q_EMIT previewRequested(m_item);
}

} // namespace lapidor
