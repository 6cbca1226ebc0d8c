#include "core/widgets/floating_room.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QTimer>

namespace lapidor {

namespace {

// Between the last row scrolled to the end and the floating widget.
constexpr int clearance = 8;

QRect inWindow(const QWidget *widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// An area inside another one that scrolls the same way scrolls with it: the outer one gives room.
bool insideAnotherArea(const QWidget *area, const QWidget *pages)
{
    for (const QWidget *w = area->parentWidget(); w && w != pages; w = w->parentWidget())
        if (const auto *outer = qobject_cast<const QScrollArea *>(w))
            if (outer->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
                return true;
    return false;
}

} // namespace

FloatingRoom::FloatingRoom(QWidget *floating, QWidget *pages)
    : QObject(floating)
    , m_floating(floating)
    , m_pages(pages)
{
    floating->installEventFilter(this);
    pages->installEventFilter(this);
}

FloatingRoom::~FloatingRoom()
{
    watchShownAreas(false);
}

void FloatingRoom::update()
{
    m_queued = false;
    if (!m_floating || !m_pages)
        return;
    const bool shown = m_floating->isVisible();
    watchShownAreas(shown);
    QHash<QWidget *, int> wanted;
    if (shown) {
        const QRect floating = inWindow(m_floating);
        for (QScrollArea *area : m_pages->findChildren<QScrollArea *>()) {
            QWidget *content = area->widget();
            if (!content || !area->isVisible() || area->window() != m_floating->window()
                || area->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                || insideAnotherArea(area, m_pages))
                continue;
            const QRect seen = inWindow(area->viewport());
            if (seen.intersects(floating))
                wanted.insert(content, seen.bottom() + 1 - floating.top() + clearance);
            else if (m_given.contains(content))
                wanted.insert(content, 0);
        }
    }
    // Hidden areas keep their room while the widget shows; it goes from all once it hides.
    for (auto it = m_given.begin(); it != m_given.end(); ++it)
        if (!wanted.contains(it.key()) && !shown)
            wanted.insert(it.key(), 0);
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        QWidget *content = it.key();
        const auto found = m_given.constFind(content);
        if (found != m_given.cend() && !found->content)
            continue;
        // The layout's margins, which its size hint counts (a widget's own margins are left
        // out by some of the kit's columns).
        const QMargins margins = content->layout() ? content->layout()->contentsMargins()
                                                   : content->contentsMargins();
        int given = found != m_given.cend() ? found->room : 0;
        // Its owner set the margin anew meanwhile: that value stands without room.
        if (given && margins.bottom() != found->setBottom)
            given = 0;
        if (it.value() == given)
            continue;
        QMargins changed = margins;
        changed.setBottom(std::max(0, margins.bottom() - given + it.value()));
        if (content->layout())
            content->layout()->setContentsMargins(changed);
        else
            content->setContentsMargins(changed);
        if (it.value() == 0)
            m_given.remove(content);
        else
            m_given.insert(content, Given { content, it.value(), changed.bottom() });
    }
    // Content widgets gone meanwhile.
    m_given.removeIf([](QHash<QWidget *, Given>::iterator it) { return !it->content; });
}

bool FloatingRoom::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
        // The floating widget or the pages changed, or (while the widget shows) an area
        // appeared under the pages.
        if (watched == m_floating || watched == m_pages || qobject_cast<QScrollArea *>(watched))
            updateLater();
        break;
    default:
        break;
    }
    return false;
}

void FloatingRoom::updateLater()
{
    if (m_queued)
        return;
    m_queued = true;
    QTimer::singleShot(0, this, [this] {
        if (m_queued)
            update();
    });
}

// Areas shown later (a list loaded, a page opened) are seen only through the application; it
// is watched only while the floating widget shows.
void FloatingRoom::watchShownAreas(bool watch)
{
    if (watch == m_watching || !qApp)
        return;
    m_watching = watch;
    if (watch)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

} // namespace lapidor
