#include "host_runner.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Made first: the application library loads on a thread of its own while the application
    // object is built.
    lapidor::HostRunner runner(lapidor::HostRunner::dataDirBesideProgram());
    // No Qt::AA_ShareOpenGLContexts here: it opens OpenGL before the first frame (about 150 ms
    // and 57 MB under X). The web engine's module makes the shared context with the first view.
    QApplication application(argc, argv);
    return runner.run(QCoreApplication::arguments().mid(1));
}
