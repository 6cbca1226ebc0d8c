#pragma once

// Bench-only: notices a child program's first frame and the first frame of a chosen widget,
// reports both on stdout as CLOCK_MONOTONIC nanoseconds with the process's own peak resident
// set ("first=<ns> target=<ns> hwm=<KiB>"), then ends the process at once. The peak is read
// from /proc/self/status (VmHWM): the rusage of a spawned child also counts what its parent
// had mapped before the exec.

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace lapidor::bench {

inline long long monotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// This process's peak resident set in KiB, or -1.
inline long peakResidentKiB()
{
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long peak = -1;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            peak = std::strtol(line + 6, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return peak;
}

// For comparing only: LAPIDOR_BENCH_SHARE_GL_AT_START=1 starts a harness with the OpenGL
// contexts shared from the start, as the host once did. Call before the application exists.
inline void shareOpenGLAtStartWhenAsked()
{
    if (qEnvironmentVariableIsSet("LAPIDOR_BENCH_SHARE_GL_AT_START"))
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

class FirstFrameProbe final : public QObject
{
public:
    // target: the object name of the widget whose first frame ends the run.
    explicit FirstFrameProbe(QString target)
        : m_target(std::move(target))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        if (m_verbose)
            qInfo("paint %s %s", watched->metaObject()->className(),
                qPrintable(watched->objectName()));
        // A widget's paint event comes in the middle of painting its window; the frame is
        // done once the event loop is back.
        if (!m_firstAsked) {
            m_firstAsked = true;
            QMetaObject::invokeMethod(
                this, [this] { m_first = monotonicNs(); }, Qt::QueuedConnection);
        }
        if (!m_targetAsked && insideTarget(static_cast<QWidget *>(watched))) {
            m_targetAsked = true;
            QMetaObject::invokeMethod(
                this, [this] { report(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    // The screen may be covered by its children (a scroll area's viewport): any part counts.
    bool insideTarget(const QWidget *widget) const
    {
        for (; widget; widget = widget->parentWidget()) {
            if (widget->objectName() == m_target)
                return true;
        }
        return false;
    }

    void report()
    {
        const long long target = monotonicNs();
        std::printf("first=%lld target=%lld hwm=%ld\n", m_first < 0 ? target : m_first, target,
            peakResidentKiB());
        std::fflush(stdout);
        ::_exit(0);
    }

    QString m_target;
    bool m_verbose = qEnvironmentVariableIsSet("LAPIDOR_BENCH_VERBOSE");
    long long m_first = -1;
    bool m_firstAsked = false;
    bool m_targetAsked = false;
};

} // namespace lapidor::bench
