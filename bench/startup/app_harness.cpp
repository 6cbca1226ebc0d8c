// Bench-only: starts the program exactly as its host does (the host's runner loading the
// application library from the data folder), with a probe that reports the first frames.
//   lapidor_bench_startup_app <data folder> <object name of the screen to wait for>

#include "first_frame_probe.h"
#include "host_runner.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <data folder> <screen object name>\n", argv[0]);
        return 2;
    }
    // Made first, as the host does: the library loads while the application object is built.
    lapidor::HostRunner runner(QString::fromLocal8Bit(argv[1]));
    lapidor::bench::shareOpenGLAtStartWhenAsked();
    QApplication application(argc, argv);
    // The host's own name: it decides the per-user folders the program uses.
    QCoreApplication::setApplicationName(QStringLiteral("lapidor"));
    const lapidor::bench::FirstFrameProbe probe(QString::fromLocal8Bit(argv[2]));
    return runner.run({});
}
