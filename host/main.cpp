#include "host_runner.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The web engine, loaded with the first 3D view, renders through OpenGL contexts shared
    // with the application's, which can only be asked for before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    lapidor::HostRunner runner(QCoreApplication::applicationDirPath() + QStringLiteral("/data"));
    return runner.run(QCoreApplication::arguments().mid(1));
}
