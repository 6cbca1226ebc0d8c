/*
 * Keeps one overlay per top-level window, stacks modal widgets on it and guides keyboard focus
 * inside them. pushModal and removeModal change m_modals and then call refresh(), which shows and
 * raises the layer or hides it. The layer watches its window through an event filter to follow its
 * size and stay in front, and turns a full click on itself into scrimClicked. The free functions
 * at the end serve the modals' own focus handling.
 */
#include "core/widgets/overlay_layer.h"

#include "core/theme/kit_colors.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>

namespace lapidor {

namespace {

constexpr auto layerName = "overlay-layer";
constexpr qreal scrimOpacity = 0.32;

} // namespace

OverlayLayer *OverlayLayer::of(QWidget *anchor)
{
    QWidget *window = anchor->window();
    // Found by name among the window's direct children, so later calls get the same layer; the
    // window owns it.
    if (auto *layer = window->findChild<OverlayLayer *>(QLatin1String(layerName), Qt::FindDirectChildrenOnly))
        return layer;
    return new OverlayLayer(window);
}

OverlayLayer::OverlayLayer(QWidget *window)
    : QWidget(window)
{
    setObjectName(QLatin1String(layerName));
    setGeometry(window->rect());
    window->installEventFilter(this);
    hide();
}

void OverlayLayer::pushModal(QWidget *modal)
{
    // Pushing a modal that is already there moves it to the top instead of listing it twice.
    m_modals.removeAll(modal);
    m_modals.append(modal);
    refresh();
}

OverlayLayer::~OverlayLayer()
{
    // Its dialogs and sheets take themselves off the layer as they go: delete them while the
    // layer is still whole, not from QWidget's destructor.
    const QList<QWidget *> children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        delete child;
}

void OverlayLayer::removeModal(QWidget *modal)
{
    m_modals.removeAll(modal);
    refresh();
}

QWidget *OverlayLayer::topModal() const
{
    // Entries of deleted modals read as null and are passed over.
    for (auto it = m_modals.crbegin(); it != m_modals.crend(); ++it)
        if (*it)
            return *it;
    return nullptr;
}

void OverlayLayer::refresh()
{
    // Deleting a modal does not lead here by itself: it has to be taken off with removeModal for
    // the layer to hide.
    m_modals.removeAll(nullptr);
    if (QWidget *top = topModal()) {
        setGeometry(parentWidget()->rect());
        show();
        raise();
        top->raise();
    } else {
        hide();
    }
    update();
}

bool OverlayLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (event->type() == QEvent::ChildAdded && isVisible())
            raise(); // stays over what the page adds later
    }
    // The window still handles the event itself; the filter only looks on.
    return QWidget::eventFilter(watched, event);
}

void OverlayLayer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kit::withAlpha(kit::colors().scrim, scrimOpacity));
}

void OverlayLayer::mousePressEvent(QMouseEvent *event)
{
    // Only clicks that reach the layer itself land on the scrim; the modals take their own.
    m_pressOnScrim = event->button() == Qt::LeftButton;
    event->accept();
}

void OverlayLayer::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Both halves of the click must be the left button on the scrim, so a release whose press
    // began elsewhere dismisses nothing.
    if (!m_pressOnScrim || event->button() != Qt::LeftButton)
        return;
    m_pressOnScrim = false;
    if (QWidget *top = topModal())
        Q_EMIT scrimClicked(top);
}

void OverlayLayer::wheelEvent(QWheelEvent *event)
{
    // Left unaccepted, the wheel event would go on to the parent window.
    event->accept();
}

void OverlayLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Q_EMIT resized();
}

void cycleModalFocus(QWidget *modal, const QList<QWidget *> &order, bool next)
{
    if (order.isEmpty())
        return;
    QWidget *current = QApplication::focusWidget();
    while (current && !order.contains(current) && current != modal)
        current = current->parentWidget(); // a focus proxy's inner widget
    qsizetype index = order.indexOf(current);
    // Focus outside the list starts at an end: forward gives -1 + 1, the first control, and
    // backward gives 0 - 1, which wraps to the last.
    if (index < 0)
        index = next ? -1 : 0;
    // Adding the size keeps the left side of % from going negative: of three controls, back from 0
    // gives (0 - 1 + 3) % 3 = 2.
    index = (index + (next ? 1 : -1) + order.size()) % order.size();
    order.at(index)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    scrollIntoView(order.at(index), modal);
}

void scrollIntoView(QWidget *widget, QWidget *within)
{
    constexpr int room = 8; // the focus ring's and a little more
    // Goes from the inside out, so each outer area measures the widget where the inner ones have
    // scrolled it.
    for (QWidget *up = widget ? widget->parentWidget() : nullptr; up && up != within;
         up = up->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(up);
        // Skips an area when the widget is not in its content, such as its own scroll bar.
        if (!area || !area->widget() || !area->widget()->isAncestorOf(widget))
            continue;
        // Qt's own ensureWidgetVisible aims at a field's text cursor, not at the whole field.
        const QRect shown(widget->mapTo(area->widget(), QPoint()), widget->size());
        const int viewHeight = area->viewport()->height();
        // A 40 px field in a 300 px view gets a margin of 28 around its centre. A 400 px one gets
        // 150 around top + 142, so the view starts 8 px above its top.
        const int ymargin = std::min(shown.height() / 2 + room, viewHeight / 2);
        const int y = shown.height() + 2 * room > viewHeight ? shown.top() + viewHeight / 2 - room
                                                             : shown.center().y();
        area->ensureVisible(shown.center().x(), y, shown.width() / 2, ymargin);
    }
}

bool focusLeftTopModal(QWidget *modal, const OverlayLayer *layer, QWidget *now)
{
    // No focus at all, or focus in another window such as a popup, does not count as leaving.
    if (!now || now == modal || modal->isAncestorOf(now) || now->window() != modal->window())
        return false;
    return !layer || layer->topModal() == modal;
}

} // namespace lapidor
