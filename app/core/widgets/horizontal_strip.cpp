/*
 * Lays items out in a row inside a scroll area and moves that row by wheel and keyboard. Each item
 * added is watched by an event filter, which scrolls to it on focus and handles its arrow keys.
 * The layout ends in a stretch that addItem(), clear() and items() all take into account.
 */
#include "core/widgets/horizontal_strip.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace lapidor {

HorizontalStrip::HorizontalStrip(int rowHeight, int spacing, QWidget *parent)
    : QScrollArea(parent)
    , m_row(new QWidget(this))
    , m_layout(new QHBoxLayout(m_row))
{
    setFrameShape(QFrame::NoFrame);
    // The hidden bar still keeps its range and value, which wheelEvent() reads and sets.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(rowHeight + 2 * ringMargin);
    m_layout->setContentsMargins(ringMargin, ringMargin, ringMargin, ringMargin);
    m_layout->setSpacing(spacing);
    m_layout->addStretch();
    setWidget(m_row);
}

void HorizontalStrip::addItem(QWidget *item)
{
    // Inserted before the closing stretch, which keeps the items packed at the start. The layout
    // also makes the item a child of m_row, the parent eventFilter() tests for.
    m_layout->insertWidget(m_layout->count() - 1, item, 0, Qt::AlignVCenter);
    item->installEventFilter(this);
}

void HorizontalStrip::clear()
{
    // Stops at the one entry left, the stretch, so items can be added again. The widgets are
    // deleted at once, not later through the event loop.
    while (m_layout->count() > 1) {
        QLayoutItem *entry = m_layout->takeAt(0);
        delete entry->widget();
        delete entry;
    }
}

QList<QWidget *> HorizontalStrip::items() const
{
    QList<QWidget *> result;
    for (int i = 0; i < m_layout->count(); ++i) {
        if (QWidget *item = m_layout->itemAt(i)->widget())
            result << item;
    }
    return result;
}

bool HorizontalStrip::eventFilter(QObject *watched, QEvent *event)
{
    auto *item = qobject_cast<QWidget *>(watched);
    // Other watched objects, such as the row that QScrollArea itself observes for size changes,
    // are left to the base class.
    if (!item || item->parentWidget() != m_row)
        return QScrollArea::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        ensureWidgetVisible(item, ringMargin, 0);
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            const QList<QWidget *> row = items();
            const qsizetype at = row.indexOf(item) + (key == Qt::Key_Right ? 1 : -1);
            // Focus moves one place and does not wrap or skip: from the last of three items, Right
            // gives index 3 and focus stays.
            if (at >= 0 && at < row.size() && row[at]->focusPolicy() != Qt::NoFocus)
                row[at]->setFocus(Qt::TabFocusReason);
            // Consumed even when focus stays, so the arrow does not reach the item.
            return true;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void HorizontalStrip::wheelEvent(QWheelEvent *event)
{
    QScrollBar *bar = horizontalScrollBar();
    const QPoint delta = event->angleDelta();
    // The axis with the larger movement wins, the vertical one on a tie. A positive step leads
    // towards the start of the row.
    const int step = qAbs(delta.x()) > qAbs(delta.y()) ? delta.x() : delta.y();
    const bool canMove = step > 0 ? bar->value() > bar->minimum() : bar->value() < bar->maximum();
    if (step == 0 || !canMove) {
        // At an end, or nothing to scroll: the page around scrolls instead.
        event->ignore();
        return;
    }
    // One notch (120) moves about a third of an item's width of 100.
    bar->setValue(bar->value() - step * bar->singleStep() / 40);
    event->accept();
}

} // namespace lapidor
