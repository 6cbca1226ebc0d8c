// Bench-only baseline for opening a screen with a web view: the least a Qt Widgets program
// does for it, built with the same compiler and flags as the program. Its work: at start, the
// application (with the OpenGL context the web engine shares, as the engine's documentation
// asks) and a window with one label and one button; on the click, a QWebEngineView in the
// window loading a page with one grey box (no script, no 3D), up to its first frame.

#include "open_probe.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <unistd.h>

int main(int argc, char *argv[])
{
    // As the program does: the engine cannot sandbox its render processes for root.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    const lapidor::bench::OpenProbe probe(QStringLiteral("bench-bare-home"),
        QStringLiteral("bench-bare-open"), QStringLiteral("bench-bare-web"));
    QMainWindow window;
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("bench-bare-home"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Главная")));
    auto *open = new QPushButton(QStringLiteral("Подбор памятника"));
    open->setObjectName(QStringLiteral("bench-bare-open"));
    layout->addWidget(open);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("bench-bare-web"));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box, 1);
    QObject::connect(open, &QPushButton::clicked, box, [box, boxLayout] {
        auto *view = new QWebEngineView(box);
        boxLayout->addWidget(view);
        view->setHtml(QStringLiteral("<!doctype html><html><body style=\"margin:0\">"
                                     "<div style=\"width:160px;height:160px;background:#888\">"
                                     "</div></body></html>"));
        view->show();
    });
    window.setCentralWidget(page);
    window.move(10, 10);
    window.resize(1280, 720);
    window.show();
    return QApplication::exec();
}
