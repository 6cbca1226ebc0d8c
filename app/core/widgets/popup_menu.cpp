/*
 * Shows a list of entries as a child widget laid over the anchor's window. Since it is not a real
 * popup window, it watches the whole application through an event filter to notice presses
 * elsewhere and resizes of its host. open() builds, places and shows it; every way of closing runs
 * through close(), which removes the filter, gives the focus back and schedules deletion.
 */
#include "core/widgets/popup_menu.h"

#include "core/theme/kit_colors.h"
#include "core/widgets/list_tile.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int menuWidth = 320;
constexpr qreal cornerRadius = 8;

} // namespace

PopupMenu *PopupMenu::open(
    QWidget *anchor, const QList<PopupMenuEntry> &entries, const QString &name)
{
    auto *menu = new PopupMenu(anchor, entries, name);
    menu->place();
    menu->show();
    menu->raise();
    if (!menu->m_tiles.isEmpty())
        menu->m_tiles.first()->setFocus(Qt::PopupFocusReason);
    return menu;
}

PopupMenu::PopupMenu(QWidget *anchor, const QList<PopupMenuEntry> &entries, const QString &name)
    : QFrame(anchor->window())
    , m_anchor(anchor)
{
    setObjectName(name);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    for (const PopupMenuEntry &entry : entries) {
        auto *tile = new ListTile(entry.text, this);
        tile->setObjectName(name + QLatin1Char('-') + entry.value);
        if (!entry.icon.isEmpty())
            tile->setLeadingIcon(entry.icon);
        tile->setDestructive(entry.destructive);
        const QString value = entry.value;
        connect(tile, &ListTile::activated, this, [this, value] {
            // Closing first returns the focus to the anchor, so a slot of chosen() may move it on
            // without losing it again. The menu is still alive for the signal because
            // deleteLater() waits for the event loop.
            close();
            Q_EMIT chosen(value);
        });
        column->addWidget(tile);
        m_tiles << tile;
    }
    for (int i = 1; i < m_tiles.size(); ++i)
        setTabOrder(m_tiles[i - 1], m_tiles[i]);
    qApp->installEventFilter(this);
}

QStringList PopupMenu::texts() const
{
    QStringList texts;
    for (const ListTile *tile : m_tiles)
        texts << tile->title();
    return texts;
}

void PopupMenu::close()
{
    if (m_closed)
        return;
    // Deletion is deferred, so close() can be called again before it happens; the flag makes later
    // calls do nothing.
    m_closed = true;
    qApp->removeEventFilter(this);
    hide();
    // The pointer is a QPointer and turns null if the anchor is destroyed while the menu is open.
    if (m_anchor)
        m_anchor->setFocus(Qt::PopupFocusReason);
    deleteLater();
}

bool PopupMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (m_closed)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        // A press outside the menu closes it; the press still reaches what it was meant for.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget != this && !isAncestorOf(widget)) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // A press that an entry leaves unaccepted travels up to the menu's parents and arrives
            // here with them as the watched object. Its global position still lies inside the
            // menu, so it does not count as outside.
            if (!rect().contains(mapFromGlobal(mouse->globalPosition().toPoint())))
                close();
        }
        break;
    }
    case QEvent::Resize:
        if (watched == parentWidget())
            place();
        break;
    default:
        break;
    }
    return false;
}

void PopupMenu::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
        focusNextPrevChild(event->key() == Qt::Key_Down);
        return;
    }
    QFrame::keyPressEvent(event);
}

void PopupMenu::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the shadow, which is the same shape moved down by 2 and then by 1;
    // the overlap is darker near the card.
    const QRectF shape = QRectF(rect()).adjusted(1, 1, -1, -2);
    // A soft shadow under the raised surface.
    for (int i = 2; i >= 1; --i) {
        QPainterPath shadow;
        shadow.addRoundedRect(shape.translated(0, i), cornerRadius, cornerRadius);
        painter.fillPath(shadow, QColor(0, 0, 0, 18));
    }
    QPainterPath path;
    path.addRoundedRect(shape, cornerRadius, cornerRadius);
    painter.fillPath(path, kit::surfaceContainer(0.11));
}

void PopupMenu::place()
{
    QWidget *host = parentWidget();
    if (!host || !m_anchor)
        return;
    // In a window 300 wide the menu shrinks from 320 to 284, which leaves 8 on each side.
    const int width = std::min(menuWidth, host->width() - 16);
    const int height = sizeHint().height();
    const QPoint anchorBottomRight
        = m_anchor->mapTo(host, QPoint(m_anchor->width(), m_anchor->height()));
    int x = anchorBottomRight.x() - width;
    // An anchor ending at 200 would put a menu of 320 at -120, so it moves to 8. The inner max
    // keeps the upper bound from falling below the lower one, which std::clamp requires.
    x = std::clamp(x, 8, std::max(8, host->width() - width - 8));
    // A menu too tall for the space below slides up over the anchor: with a host of 600, a menu of
    // 200 and an anchor ending at 500, it starts at 400.
    const int y = std::min(anchorBottomRight.y(), std::max(0, host->height() - height));
    setGeometry(x, y, width, height);
}

} // namespace lapidor
