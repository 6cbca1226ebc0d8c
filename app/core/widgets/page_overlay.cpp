/*
 * Lays pages over a host widget, lets a coroutine wait for one to go, and closes them again. No
 * list of open pages is kept: openPageOver marks each page with a dynamic property, and
 * closePagesOver finds them by it among the host's direct children.
 */
#include "core/widgets/page_overlay.h"

#include "core/async/shared_future.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

namespace lapidor {

namespace {

constexpr const char *pageOverProperty = "lapidorPageOver";

// The pages opened over host, the earliest first.
QList<QWidget *> pagesOver(QWidget *host)
{
    QList<QWidget *> pages;
    // isHidden() leaves out pages already closed and awaiting deletion, yet still counts those
    // whose host is itself not visible.
    for (QObject *child : host->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && widget->property(pageOverProperty).toBool() && !widget->isHidden())
            pages.append(widget);
    }
    return pages;
}

class FollowHostSize final : public QObject
{
public:
    // Owned by the page, so the filter goes away with it.
    FollowHostSize(QWidget *host, QWidget *page)
        : QObject(page)
        , m_page(page)
    {
        host->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && m_page)
            m_page->setGeometry(static_cast<QWidget *>(watched)->rect());
        return false;
    }

private:
    QPointer<QWidget> m_page;
};

} // namespace

void openPageOver(QWidget *host, QWidget *page)
{
    page->setParent(host);
    page->setProperty(pageOverProperty, true);
    page->setAttribute(Qt::WA_DeleteOnClose);
    page->setAutoFillBackground(true);
    page->setGeometry(host->rect());
    new FollowHostSize(host, page);
    page->show();
    page->raise();
    page->setFocus();
}

QCoro::Task<void> showPageOver(QWidget *host, QWidget *page)
{
    // Tied to destroyed rather than to closing, so the wait also ends when the host takes the page
    // down with it.
    Completer<void> closed;
    // Resumed on a later turn: the page may go while its host is being destroyed.
    QObject::connect(page, &QObject::destroyed, qApp, [closed]() mutable {
        QMetaObject::invokeMethod(
            qApp, [closed]() mutable { closed.complete(); }, Qt::QueuedConnection);
    });
    openPageOver(host, page);
    co_await closed.future();
}

bool closePagesOver(QWidget *host)
{
    if (!host)
        return true;
    const QList<QWidget *> pages = pagesOver(host);
    for (auto it = pages.crbegin(); it != pages.crend(); ++it) {
        // Closing the pages above may delete this one, so it is watched across the call.
        const QPointer<QWidget> page(*it);
        if (!closePagesOver(page) || !page)
            return false;
        // The first refusal ends the walk; pages closed before it stay closed.
        if (!page->close())
            return false;
    }
    return true;
}

} // namespace lapidor
