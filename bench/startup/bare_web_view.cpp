// Bench-only baseline for opening a screen with a 3D web view: the least a Qt Widgets program
// does for it, built with the same compiler and flags as the program, warmed as the program is.
// Its work: at start, the application (with the OpenGL context the web engine shares, as the
// engine's documentation asks) and a window with one label and one button; after home's first
// frame and the program's pause, a QWebEngineView made in the window, shown once under its
// content and loading a page where three.js draws one lit box with WebGL (bench_web/, bundled
// from the 3D page's own three.js), hidden once loaded; on the click, that view shown in the
// window up to the box drawn on screen.
//   lapidor_bench_configurator_bare

#include "open_probe.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <unistd.h>

namespace {

// As the program: its web view is made this long after home's first frame.
constexpr int warmUpDelayMs = 300;
// The 3D page's background, which the box page shares.
constexpr QRgb pageBackground = 0xffdfe5e8;

} // namespace

int main(int argc, char *argv[])
{
    // As the program does: the engine cannot sandbox its render processes for root.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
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
    // The size of the configurator's preview in the program's window of the same size.
    box->setFixedSize(806, 257);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    QPointer<QWebEngineView> view;
    const auto makeAhead = [&window, &view] {
        view = new QWebEngineView(&window);
        // Hidden once loaded, unless the click has shown it meanwhile.
        QObject::connect(view, &QWebEngineView::loadFinished, view, [&view, &window] {
            if (view->parentWidget() == &window)
                view->hide();
        });
        view->load(QUrl::fromLocalFile(QDir(QCoreApplication::applicationDirPath())
                                           .filePath(QStringLiteral("bench_web/bare_box.html"))));
        view->setGeometry(0, 0, 1, 1);
        view->lower();
        view->show();
    };
    const lapidor::bench::OpenProbe probe(QStringLiteral("bench-bare-home"),
        QStringLiteral("bench-bare-open"), QStringLiteral("bench-bare-web"), pageBackground,
        [&makeAhead] { QTimer::singleShot(warmUpDelayMs, makeAhead); });
    QObject::connect(open, &QPushButton::clicked, box, [&view, boxLayout] {
        if (!view)
            return;
        boxLayout->addWidget(view);
        view->show();
    });
    window.setCentralWidget(page);
    window.move(10, 10);
    window.resize(1280, 720);
    window.show();
    return QApplication::exec();
}
