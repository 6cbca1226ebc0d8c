#include "host_runner.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    lapidor::HostRunner runner(QCoreApplication::applicationDirPath() + QStringLiteral("/data"));
    return runner.run(QCoreApplication::arguments().mid(1));
}
