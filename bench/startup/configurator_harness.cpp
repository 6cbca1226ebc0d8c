// Bench-only: starts the program as its host does (the host's runner loading the application
// library from the data folder), signed in, and times opening the configurator from home's
// tile: click to the 3D preview's picture drawn on screen, and the longest UI-thread gap between.
//   lapidor_bench_configurator_app <data folder>

#include "host_runner.h"
#include "open_probe.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// LAPIDOR_BENCH_TRACE=<file>: appends each event the UI thread handled for 8 ms or more (the
// outermost only) with the time its widgets spent painting, and each wait of as long between two
// of them, with the times from the first mouse press; for finding a long turn, not for figures.
class TracingApplication final : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!m_trace)
            return QApplication::notify(receiver, event);
        const long long start = lapidor::bench::monotonicNs();
        if (m_depth == 0 && m_lastEnd > 0 && start - m_lastEnd >= thresholdNs)
            line("wait", 0, nullptr, QString(), m_lastEnd, start);
        if (m_origin == 0 && event->type() == QEvent::MouseButtonPress) {
            m_origin = start;
            std::fprintf(m_trace, "--- press at %.6f s\n", double(start) / 1e9);
        }
        // Read before: the event may delete its receiver.
        const int type = int(event->type());
        const char *className = receiver->metaObject()->className();
        const QString name = m_depth == 0 ? receiver->objectName() : QString();
        ++m_depth;
        const bool done = QApplication::notify(receiver, event);
        --m_depth;
        const long long end = lapidor::bench::monotonicNs();
        if (type == QEvent::Paint && m_depth > 0)
            m_paints[className] += end - start;
        if (m_depth == 0) {
            if (end - start >= thresholdNs)
                line("event", type, className, name, start, end);
            m_lastEnd = end;
            m_paints.clear();
        }
        return done;
    }

private:
    static constexpr long long thresholdNs = 8'000'000;

    void line(const char *what, int type, const char *className, const QString &name,
        long long start, long long end)
    {
        if (m_origin == 0)
            return;
        std::fprintf(m_trace, "%8.1f %6.1f ms %s", double(start - m_origin) / 1e6,
            double(end - start) / 1e6, what);
        if (className)
            std::fprintf(m_trace, " %d %s '%s'", type, className, qPrintable(name));
        // Where a repaint's time went: the widgets' own painting, by class, the most first.
        std::vector<std::pair<long long, const char *>> paints;
        long long painted = 0;
        for (const auto &[paintedClass, ns] : m_paints) {
            paints.emplace_back(ns, paintedClass);
            painted += ns;
        }
        if (!paints.empty()) {
            std::sort(paints.rbegin(), paints.rend());
            std::fprintf(m_trace, "; painting %.1f ms:", double(painted) / 1e6);
            for (size_t i = 0; i < paints.size() && i < 4; ++i)
                std::fprintf(m_trace, " %s %.1f", paints[i].second, double(paints[i].first) / 1e6);
        }
        std::fputc('\n', m_trace);
        std::fflush(m_trace);
    }

    FILE *m_trace = qEnvironmentVariableIsSet("LAPIDOR_BENCH_TRACE")
        ? std::fopen(qgetenv("LAPIDOR_BENCH_TRACE").constData(), "a")
        : nullptr;
    int m_depth = 0;
    // Time in the paint events of the outermost event under way, by class name.
    std::map<const char *, long long> m_paints;
    long long m_origin = 0;
    long long m_lastEnd = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    // Made first, as the host does: the library loads while the application object is built.
    lapidor::HostRunner runner(QString::fromLocal8Bit(argv[1]));
    lapidor::bench::shareOpenGLAtStartWhenAsked();
    TracingApplication application(argc, argv);
    // The host's own name: it decides the per-user folders the program uses.
    QCoreApplication::setApplicationName(QStringLiteral("lapidor"));
    // The 3D page's background (its style sheet's and its scene's).
    constexpr QRgb pageBackground = 0xffdfe5e8;
    const lapidor::bench::OpenProbe probe(QStringLiteral("home-screen"),
        QStringLiteral("/configurator"), QStringLiteral("monument-3d-view"), pageBackground);
    return runner.run({});
}
