#pragma once

// Bench-only: times opening a screen with a 3D web view whose page was made and loaded ahead.
// Once the home widget has painted its first frame, the web view's page has loaded and both
// have had a pause to settle, it clicks the widget named by the caller and reports, as
// CLOCK_MONOTONIC nanoseconds, the click, the 3D picture on screen, and the longest time the UI
// thread gave no sign of life in between:
//   "click=<ns> settled=<ns> gap=<ns>"
// then ends the process. The picture counts as on screen once the web view, inside the named
// parent, shows the 3D object on its page's background (pictureDrawn). The probe reads the
// view's pixels from the window system (what the user sees) every few milliseconds. The UI
// thread's pulse is a 2 ms timer; a gap is the time between two of its ticks (the click's own
// handling included), less the probe's own reading of pixels.

#include "first_frame_probe.h"

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>

namespace lapidor::bench {

// True when the 3D object is drawn: both pages draw dark granite (the box of the bare page in
// the configurator's default colour) on a light background, so the picture counts once at least
// a fiftieth of it shows the background and another fiftieth something dark. A blank page, the
// engine's white, the ground alone or a notice's line of text do not count.
inline bool pictureDrawn(const QImage &picture, QRgb background)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    int total = 0;
    int ground = 0;
    int drawn = 0;
    for (int y = 0; y < image.height(); y += 3) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); x += 3) {
            const QRgb pixel = line[x];
            ++total;
            if (std::abs(qRed(pixel) - qRed(background))
                    + std::abs(qGreen(pixel) - qGreen(background))
                    + std::abs(qBlue(pixel) - qBlue(background))
                <= 12)
                ++ground;
            else if (qGray(pixel) < 90)
                ++drawn;
        }
    }
    return total > 0 && ground * 50 >= total && drawn * 50 >= total;
}

class OpenProbe final : public QObject
{
    Q_OBJECT

public:
    // home: the object name of the widget whose first frame starts the pause; button: the
    // object name of the widget clicked; webParent: an ancestor of the web view on the opened
    // screen; background: the page's background colour; homeShown: called at home's first
    // frame.
    OpenProbe(QString home, QString button, QString webParent, QRgb background,
        std::function<void()> homeShown = {})
        : m_home(std::move(home))
        , m_button(std::move(button))
        , m_webParent(std::move(webParent))
        , m_background(background)
        , m_homeShown(std::move(homeShown))
    {
        QCoreApplication::instance()->installEventFilter(this);
        m_pulse.setTimerType(Qt::PreciseTimer);
        m_pulse.setInterval(2);
        connect(&m_pulse, &QTimer::timeout, this, [this] { tick(); });
        m_look.setTimerType(Qt::PreciseTimer);
        m_look.setInterval(8);
        connect(&m_look, &QTimer::timeout, this, [this] { look(); });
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
        if (m_homeSeen)
            clickWhenSettled();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType())
            return false;
        // Any event reaches a new web view before its page can load: its load is not missed.
        if (!m_web && watched->inherits("QWebEngineView"))
            watch(static_cast<QWidget *>(watched));
        if (event->type() == QEvent::Paint && !m_homeSeen
            && inside(static_cast<QWidget *>(watched), m_home)) {
            m_homeSeen = true;
            m_homeAt = monotonicNs();
            if (m_homeShown)
                m_homeShown();
            clickWhenSettled();
            // A page that never loads ends the run with a message rather than a silent wait.
            QTimer::singleShot(loadLimitMs, this, [this] {
                if (m_loaded == 0) {
                    std::fprintf(stderr, "open probe: no web view loaded its page ahead\n");
                    ::_exit(3);
                }
            });
        }
        return false;
    }

private:
    // After home's first frame, and after the page loaded ahead: what the start left queued
    // (the load's own work, sync) runs before the click.
    static constexpr int settleMs = 3000;
    static constexpr int afterLoadMs = 1000;
    static constexpr int loadLimitMs = 20000;

    static bool inside(const QWidget *widget, const QString &name)
    {
        for (; widget; widget = widget->parentWidget()) {
            if (widget->objectName() == name)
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

    void watch(QWidget *web)
    {
        m_web = web;
        // By name: the probe does not link the web engine the program loads at run time.
        if (!connect(web, SIGNAL(loadFinished(bool)), this, SLOT(pageLoaded(bool)))) {
            std::fprintf(stderr, "open probe: the web view has no loadFinished\n");
            ::_exit(3);
        }
    }

    void clickWhenSettled()
    {
        if (m_loaded == 0 || m_clickQueued)
            return;
        m_clickQueued = true;
        const long long at
            = std::max(m_homeAt + settleMs * 1'000'000LL, m_loaded + afterLoadMs * 1'000'000LL);
        const long long waitMs = std::max(0LL, (at - monotonicNs()) / 1'000'000);
        QTimer::singleShot(int(waitMs), this, [this] { click(); });
    }

    void click()
    {
        QWidget *button = findNamed(m_button);
        if (!button || !button->isVisible()) {
            std::fprintf(stderr, "open probe: no visible %s\n", qPrintable(m_button));
            ::_exit(3);
        }
        m_pulse.start();
        m_look.start();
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
        const long long gap = now - m_lastTick - m_own;
        if (gap > m_gap) {
            m_gap = gap;
            m_gapEnd = now;
        }
        m_lastTick = now;
        m_own = 0;
    }

    // The web view on the opened screen: the one made ahead, or any other the program made.
    QWidget *shownWebView() const
    {
        if (m_web && m_web->isVisible() && inside(m_web, m_webParent))
            return m_web;
        for (QWidget *widget : QApplication::allWidgets()) {
            if (widget->inherits("QWebEngineView") && widget->isVisible()
                && inside(widget, m_webParent))
                return widget;
        }
        return nullptr;
    }

    // The web view's pixels as the window system shows them, once it is on the opened screen.
    void look()
    {
        const long long start = monotonicNs();
        QWidget *web = shownWebView();
        if (!web || web->width() < 8 || web->height() < 8) {
            m_own += monotonicNs() - start;
            return;
        }
        QWidget *top = web->window();
        const QPoint at = web->mapTo(top, QPoint(0, 0));
        const QImage shot
            = top->screen()
                  ->grabWindow(top->winId(), at.x(), at.y(), web->width(), web->height())
                  .toImage();
        const bool drawn = pictureDrawn(shot, m_background);
        const long long end = monotonicNs();
        m_own += end - start;
        if (drawn)
            report(start);
    }

    void report(long long settled)
    {
        tick();
        std::printf("click=%lld settled=%lld gap=%lld\n", m_click, settled, m_gap);
        std::fflush(stdout);
        if (qEnvironmentVariableIsSet("LAPIDOR_BENCH_VERBOSE"))
            std::fprintf(stderr, "open probe: the longest gap ended %.1f ms after the click\n",
                double(m_gapEnd - m_click) / 1e6);
        // To see what counted as the picture.
        if (qEnvironmentVariableIsSet("LAPIDOR_BENCH_SHOT")) {
            QWidget *top = shownWebView()->window();
            top->screen()
                ->grabWindow(top->winId())
                .save(qEnvironmentVariable("LAPIDOR_BENCH_SHOT"));
        }
        ::_exit(0);
    }

    QString m_home;
    QString m_button;
    QString m_webParent;
    QRgb m_background;
    std::function<void()> m_homeShown;
    QTimer m_pulse;
    QTimer m_look;
    bool m_homeSeen = false;
    bool m_clickQueued = false;
    long long m_homeAt = 0;
    long long m_click = 0;
    long long m_lastTick = 0;
    long long m_gap = 0;
    long long m_gapEnd = 0;
    long long m_own = 0;
    long long m_loaded = 0;
    QPointer<QWidget> m_web;
};

} // namespace lapidor::bench
