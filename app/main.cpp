#include "app_entry.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QVBoxLayout>
#include <QWidget>

namespace {
Q_LOGGING_CATEGORY(lcApp, "lapidor.app")
}

extern "C" Q_DECL_EXPORT int lapidor_app_main(QWidget *window, int argc, const char *const *argv)
{
    // No command-line options yet.
    Q_UNUSED(argc);
    Q_UNUSED(argv);

    if (!window || !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qCCritical(lcApp, "The application needs a QApplication and a main window to start.");
        return 1;
    }
    if (window->layout()) {
        qCCritical(lcApp, "The main window already holds an application.");
        return 1;
    }

    auto *root = new QWidget(window);
    root->setObjectName(QStringLiteral("lapidorRoot"));
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(root);
    return 0;
}
