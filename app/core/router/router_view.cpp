#include "core/router/router_view.h"

#include "core/router/app_router.h"
#include "core/router/missing_route_param_screen.h"
#include "core/router/route_table.h"
#include "core/router/screen_registry.h"
#include "core/theme/face_warm_up.h"
#include "core/widgets/adaptive_scaffold.h"
#include "core/widgets/floating_room.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/pending_sync_chip.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/sync_chip_binding.h"

#include <QApplication>
#include <QResizeEvent>
#include <QTimer>

namespace lapidor {

namespace {

const QString shellKey = QStringLiteral("shell");

} // namespace

QWidget *noticeHost(QWidget *page)
{
    for (QWidget *widget = page ? page->parentWidget() : nullptr; widget;
         widget = widget->parentWidget()) {
        if (qobject_cast<RouterView *>(widget))
            return widget;
    }
    return page ? page->window() : nullptr;
}

RouterView::RouterView(std::shared_ptr<AppRouter> router, QWidget *parent)
    : QStackedWidget(parent)
    , m_router(std::move(router))
{
    setObjectName(QStringLiteral("router-view"));
    m_offlineChip = new PendingSyncChip(this);
    m_offlineChip->setObjectName(QStringLiteral("offline-chip"));
    m_offlineChip->hide();
    new FloatingRoom(m_offlineChip, this);
    SnackBar::keepClearOf(m_offlineChip);
    followSyncState(m_offlineChip, m_router->container(), true, [this] { placeOfflineChip(); });
    connect(m_router.get(), &AppRouter::changed, this, &RouterView::sync);
    sync();
    // While the session is restored the window stays empty and the UI thread mostly waits for
    // the secure store: the faces of the first screen's first frame are opened then
    // (fontconfig's set-up included), one a turn until the session is known, rather than in the
    // turn that builds that screen. Drawing their glyphs too would hold the turns that take the
    // store's answers. Two turns on, so that the restore's first reads are already out.
    if (!m_router->sessionKnown()) {
        QTimer::singleShot(0, this, [this] {
            QTimer::singleShot(0, this, [this] {
                warmUpFacesInTurns(this, firstFrameFaces(), WarmUpDepth::OpenOnly,
                    [this] { return !m_router->sessionKnown(); });
            });
        });
    }
}

RouterView::~RouterView() = default;

QWidget *RouterView::currentPage() const
{
    if (m_frames.isEmpty())
        return nullptr;
    const Frame &top = m_frames.last();
    return top.shell ? top.pages.last().widget.data() : top.widget.data();
}

AdaptiveScaffold *RouterView::currentShell() const
{
    return m_frames.isEmpty() ? nullptr : m_frames.last().shell;
}

// The page may be the sender of the navigation that removes it: it goes once the event
// loop is back.
void RouterView::discard(QWidget *widget)
{
    if (!widget)
        return;
    widget->hide();
    if (auto *stack = qobject_cast<QStackedWidget *>(widget->parentWidget()))
        stack->removeWidget(widget);
    widget->deleteLater();
}

QWidget *RouterView::createPage(const RouteMatch &match)
{
    if (match.notFound())
        return new MissingRouteParamScreen(
            m_router->container(), *m_router, match.missingParameter ? QString() : match.error);
    const PageContext context { m_router->container(), *m_router, match };
    if (QWidget *screen = m_router->screens().createScreen(context))
        return screen;
    // The route exists but its screen is not part of the application yet.
    return new MissingRouteParamScreen(m_router->container(), *m_router, match.location);
}

void RouterView::sync()
{
    // Where the user lands depends on the session: until it is known the window stays empty,
    // rather than building a page that a redirect would throw away.
    if (!m_router->sessionKnown())
        return;
    const bool replaced = m_router->goCount() != m_seenGoCount;
    m_seenGoCount = m_router->goCount();
    // Group the stack into frames: a run of section pages shares one shell.
    struct Wanted
    {
        QString key;
        QList<const RouteMatch *> matches;
        bool shell = false;
    };
    QList<Wanted> wanted;
    for (const RouteMatch &match : m_router->stack()) {
        if (match.inShell && !wanted.isEmpty() && wanted.last().shell) {
            wanted.last().matches.append(&match);
            continue;
        }
        wanted.append({ match.inShell ? shellKey : match.pageKey, { &match }, match.inShell });
    }

    // Keep the frames that stay in place; drop the rest from the first difference on.
    qsizetype keep = 0;
    while (keep < m_frames.size() && keep < wanted.size() && m_frames[keep].key == wanted[keep].key
        && m_frames[keep].widget)
        ++keep;
    while (m_frames.size() > keep)
        discard(m_frames.takeLast().widget);

    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const Wanted &want = wanted[i];
        if (i >= m_frames.size()) {
            Frame frame;
            frame.key = want.key;
            if (want.shell) {
                frame.shell = new AdaptiveScaffold(m_router->container(), *m_router);
                frame.widget = frame.shell;
            } else {
                frame.widget = createPage(*want.matches.first());
            }
            addWidget(frame.widget);
            m_frames.append(frame);
        }
        Frame &frame = m_frames[i];
        if (!frame.shell)
            continue;
        // The shell's own stack, diffed the same way.
        QStackedWidget *pages = frame.shell->pages();
        qsizetype same = 0;
        while (same < frame.pages.size() && same < want.matches.size()
            && frame.pages[same].key == want.matches[same]->pageKey && frame.pages[same].widget)
            ++same;
        while (frame.pages.size() > same)
            discard(frame.pages.takeLast().widget);
        for (qsizetype j = same; j < want.matches.size(); ++j) {
            QWidget *page = createPage(*want.matches[j]);
            pages->addWidget(page);
            frame.pages.append({ want.matches[j]->pageKey, page });
        }
        pages->setCurrentWidget(frame.pages.last().widget);
        frame.shell->setLocation(want.matches.last()->location);
    }
    // The stack was replaced: a page that stayed shows as itself, not under pages opened over it.
    if (replaced)
        closePagesOver(currentPage());
    showTop();
}

void RouterView::resizeEvent(QResizeEvent *event)
{
    QStackedWidget::resizeEvent(event);
    placeOfflineChip();
}

void RouterView::placeOfflineChip()
{
    if (!m_offlineChip)
        return;
    const bool fullScreen = currentWidget() && !qobject_cast<AdaptiveScaffold *>(currentWidget());
    if (!m_offlineChip->isOffline() || !fullScreen) {
        m_offlineChip->hide();
        return;
    }
    // Where the shell keeps its chip: 16 from the right, 80 from the bottom.
    const QSize hint = m_offlineChip->sizeHint();
    const int margin = PendingSyncChip::shadowRoom;
    m_offlineChip->setGeometry(width() - 16 - hint.width() + margin,
        height() - 80 - hint.height() + margin, hint.width(), hint.height());
    m_offlineChip->show();
    m_offlineChip->raise();
}

void RouterView::showTop()
{
    const QString topName = m_router->current().name;
    const bool entryOnTop
        = topName == QLatin1String("login") || topName == QLatin1String("register");
    if (m_router->holdsPages() && !entryOnTop) {
        if (!m_signIn) {
            QWidget *focus = QApplication::focusWidget();
            m_focusBeforeSignIn = isAncestorOf(focus) ? focus : nullptr;
            m_signInMatch = matchLocation(QStringLiteral("/login"));
            m_signInMatch.pageKey = m_signInMatch.location;
            m_signIn = createPage(m_signInMatch);
            addWidget(m_signIn);
        }
        setCurrentWidget(m_signIn);
        placeOfflineChip();
        return;
    }
    discard(m_signIn);
    m_signIn = nullptr;
    setCurrentWidget(m_frames.last().widget);
    // Back on the pages it covered: the user goes on where they were.
    if (QWidget *focus = m_focusBeforeSignIn.data(); focus && currentWidget()->isAncestorOf(focus))
        focus->setFocus(Qt::OtherFocusReason);
    m_focusBeforeSignIn = nullptr;
    placeOfflineChip();
}

} // namespace lapidor
