// Bench-only: starts the program as its host does (the host's runner loading the application
// library from the data folder), signed in, and times opening the configurator from home's
// tile: click to the 3D preview's settled picture, and the longest UI-thread gap between.
//   lapidor_bench_configurator_app <data folder>

#include "host_runner.h"
#include "open_probe.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    lapidor::bench::shareOpenGLAtStartWhenAsked();
    QApplication application(argc, argv);
    // The host's own name: it decides the per-user folders the program uses.
    QCoreApplication::setApplicationName(QStringLiteral("lapidor"));
    const lapidor::bench::OpenProbe probe(QStringLiteral("home-screen"),
        QStringLiteral("/configurator"), QStringLiteral("monument-3d-view"));
    lapidor::HostRunner runner(QString::fromLocal8Bit(argv[1]));
    return runner.run({});
}
