#include "host_runner.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // No Qt::AA_ShareOpenGLContexts here: it opens OpenGL before the first frame (about 150 ms
    // and 57 MB under X). The web engine's module makes the shared context with the first view.
    QApplication application(argc, argv);
    lapidor::HostRunner runner(QCoreApplication::applicationDirPath() + QStringLiteral("/data"));
    return runner.run(QCoreApplication::arguments().mid(1));
}
