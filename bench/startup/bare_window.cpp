// Bench-only baseline: the least a Qt Widgets program does to show a window with one label,
// built with the same compiler and flags as the program it is compared with. Its work: make
// the application (platform plugin, fonts, style), one 1280x720 main window with one label,
// show it and paint its first frame. No OpenGL, no files, no network.

#include "first_frame_probe.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const lapidor::bench::FirstFrameProbe probe(QStringLiteral("bench-bare-label"));
    QMainWindow window;
    auto *label = new QLabel(QStringLiteral("Вход"));
    label->setObjectName(QStringLiteral("bench-bare-label"));
    window.setCentralWidget(label);
    window.move(10, 10);
    window.resize(1280, 720);
    window.show();
    return QApplication::exec();
}
