#pragma once

// Bench-only: times opening a screen with a web view. Once the home widget has painted its
// first frame and the program has had a pause to settle, it clicks the widget named by the
// caller and reports, as CLOCK_MONOTONIC nanoseconds, the click, the web view's page loaded,
// the web view's first frame after that load (the settled picture), and the longest time the
// UI thread gave no sign of life between the click and that frame:
//   "click=<ns> loaded=<ns> settled=<ns> gap=<ns>"
// then ends the process. The UI thread's pulse is a 2 ms timer; a gap is the time between two
// of its ticks (the click's own handling included). A web view made before the click (loaded
// ahead, hidden) is watched from home's first frame on; its load then counts as at the click.

#include "first_frame_probe.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace lapidor::bench {

class OpenProbe final : public QObject
{
    Q_OBJECT

public:
    // home: the object name of the widget whose first frame starts the pause; button: the
    // object name of the widget clicked; webParent: an ancestor of the web view to wait for.
    OpenProbe(QString home, QString button, QString webParent)
        : m_home(std::move(home))
        , m_button(std::move(button))
        , m_webParent(std::move(webParent))
    {
        QCoreApplication::instance()->installEventFilter(this);
        m_pulse.setTimerType(Qt::PreciseTimer);
        m_pulse.setInterval(2);
        connect(&m_pulse, &QTimer::timeout, this, [this] { tick(); });
        m_watch.setInterval(20);
        connect(&m_watch, &QTimer::timeout, this, [this] { findWebView(); });
    }

private Q_SLOTS:
    void pageLoaded(bool ok)
    {
        if (m_loaded > 0)
            return;
        if (!ok) {
            std::fprintf(stderr, "open probe: the page did not load\n");
            ::_exit(3);
        }
        m_loaded = monotonicNs();
        // The loaded page's first frame: the web view repaints as its content comes.
        if (m_web)
            m_web->update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        const auto *widget = static_cast<QWidget *>(watched);
        if (!m_homeSeen && inside(widget, m_home)) {
            m_homeSeen = true;
            m_watch.start();
            // The pause lets what the start left queued (loads, sync) run before the click.
            QTimer::singleShot(settleMs, this, [this] { click(); });
        }
        if (m_click > 0 && m_loaded > 0 && !m_settleAsked && m_web && inside(widget, m_web)
            && inside(widget, m_webParent)) {
            m_settleAsked = true;
            // The frame is done once the event loop is back.
            QMetaObject::invokeMethod(
                this, [this] { report(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    static constexpr int settleMs = 3000;

    static bool inside(const QWidget *widget, const QString &name)
    {
        for (; widget; widget = widget->parentWidget()) {
            if (widget->objectName() == name)
                return true;
        }
        return false;
    }
    static bool inside(const QWidget *widget, const QWidget *ancestor)
    {
        for (; widget; widget = widget->parentWidget()) {
            if (widget == ancestor)
                return true;
        }
        return false;
    }

    QWidget *findNamed(const QString &name) const
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->objectName() == name)
                return top;
            if (auto *found = top->findChild<QWidget *>(name))
                return found;
        }
        return nullptr;
    }

    void click()
    {
        QWidget *button = findNamed(m_button);
        if (!button || !button->isVisible()) {
            std::fprintf(stderr, "open probe: no visible %s\n", qPrintable(m_button));
            ::_exit(3);
        }
        m_pulse.start();
        m_click = monotonicNs();
        m_lastTick = m_click;
        const QPointF at = QPointF(button->rect().center());
        const QPointF global = QPointF(button->mapToGlobal(at.toPoint()));
        QMouseEvent press(
            QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(button, &press);
        QMouseEvent release(
            QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(button, &release);
        tick();
    }

    void tick()
    {
        const long long now = monotonicNs();
        m_gap = std::max(m_gap, now - m_lastTick);
        m_lastTick = now;
        findWebView();
    }

    // Any web view of the program: one made ahead has no parent until the screen takes it.
    void findWebView()
    {
        if (m_web)
            return;
        for (QWidget *child : QApplication::allWidgets()) {
            if (!child->inherits("QWebEngineView"))
                continue;
            m_web = child;
            m_watch.stop();
            // By name: the probe does not link the web engine the program loads at run time.
            if (!connect(child, SIGNAL(loadFinished(bool)), this, SLOT(pageLoaded(bool)))) {
                std::fprintf(stderr, "open probe: the web view has no loadFinished\n");
                ::_exit(3);
            }
            return;
        }
    }

    void report()
    {
        tick();
        const long long settled = monotonicNs();
        std::printf("click=%lld loaded=%lld settled=%lld gap=%lld\n", m_click,
            std::max(m_loaded, m_click), settled, m_gap);
        std::fflush(stdout);
        ::_exit(0);
    }

    QString m_home;
    QString m_button;
    QString m_webParent;
    QTimer m_pulse;
    QTimer m_watch;
    bool m_homeSeen = false;
    bool m_settleAsked = false;
    long long m_click = 0;
    long long m_lastTick = 0;
    long long m_gap = 0;
    long long m_loaded = 0;
    QPointer<QWidget> m_web;
};

} // namespace lapidor::bench
