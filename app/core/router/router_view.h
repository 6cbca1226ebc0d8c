#pragma once

#include "core/router/route_match.h"

#include <QList>
#include <QPointer>
#include <QStackedWidget>

#include <memory>

namespace lapidor {

class AdaptiveScaffold;
class AppRouter;
class PendingSyncChip;

// The root navigator: shows the router's stack as stacked pages. Consecutive section pages
// share one navigation shell, which stays while the user moves between sections; the
// full-screen pages lie above it. A page keeps its widget while it stays on the stack. No page
// is built before the router knows the session. While the router holds the stack for a
// refused session, the sign-in page covers it and the held pages stay as they are, hidden.
// While the server cannot be reached, a full-screen page shows the shell's notice of it too.
class RouterView : public QStackedWidget
{
    Q_OBJECT

public:
    explicit RouterView(std::shared_ptr<AppRouter> router, QWidget *parent = nullptr);
    ~RouterView() override;

    AppRouter &router() const { return *m_router; }
    // The widget of the top page (inside the shell for a section).
    QWidget *currentPage() const;
    // The shell of the top page, or null when a full-screen page is on top.
    AdaptiveScaffold *currentShell() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Page
    {
        QString key;
        QPointer<QWidget> widget;
    };
    struct Frame
    {
        QString key;
        QPointer<QWidget> widget;
        AdaptiveScaffold *shell = nullptr; // the frame's widget when it is a shell
        QList<Page> pages; // the shell's pages
    };

    void sync();
    // The top frame, or the sign-in page over held pages.
    void showTop();
    QWidget *createPage(const RouteMatch &match);
    static void discard(QWidget *widget);
    void placeOfflineChip();

    std::shared_ptr<AppRouter> m_router;
    QList<Frame> m_frames;
    RouteMatch m_signInMatch;
    QPointer<QWidget> m_signIn; // over the held pages
    QPointer<QWidget> m_focusBeforeSignIn;
    quint64 m_seenGoCount = 0;
    // Over full-screen pages only: the shell has its own.
    PendingSyncChip *m_offlineChip = nullptr;
};

// Where a notice goes so that it stays when the page closes: the router view holding the page,
// else the page's window. Null for no page.
QWidget *noticeHost(QWidget *page);

} // namespace lapidor
