// The Qt side of the engine's C interface. A native host drives it from its own message loop:
// Qt's event dispatcher receives posted events and timers through its own message window, which
// that loop dispatches, so QCoreApplication::exec is never called here.
#include "embedded_engine.h"

#include "app_entry.h"

#include <QApplication>
#include <QEvent>
#include <QLibrary>
#include <QLoggingCategory>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {
Q_LOGGING_CATEGORY(lcEngine, "lapidor.engine")
} // namespace

struct LapidorPluginRegistrar
{
    LapidorEngine *engine = nullptr;
    const char *name = nullptr;
};

// Watches the view and its native window and runs the next-frame callback once what was exposed
// or updated has been painted: the widgets paint and flush synchronously while the event is
// delivered, so a call queued from here runs after the frame is out.
struct LapidorEngine final : public QObject
{
    LapidorFrameCallback frameCallback = nullptr;
    void *frameUserData = nullptr;
    std::array<LapidorPluginRegistrar, LAPIDOR_PLUGIN_COUNT> registrars;
    QStringList registered;

    LapidorEngine()
    {
        for (std::size_t i = 0; i < registrars.size(); ++i)
            registrars[i] = { this, lapidorPluginNames[i] };
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto *window = qobject_cast<QWindow *>(watched);
        const bool drawn = (event->type() == QEvent::Expose && window && window->isExposed())
            || event->type() == QEvent::UpdateRequest;
        if (drawn && frameCallback)
            QMetaObject::invokeMethod(this, &LapidorEngine::runFrameCallback, Qt::QueuedConnection);
        return false;
    }

    void runFrameCallback()
    {
        const LapidorFrameCallback callback = std::exchange(frameCallback, nullptr);
        void *const userData = std::exchange(frameUserData, nullptr);
        if (callback)
            callback(userData);
    }
};

struct LapidorEngineView final : public QWidget
{
};

struct LapidorEngineController
{
    // Made only when the host has none; it outlives everything below.
    std::unique_ptr<QApplication> application;
    std::unique_ptr<LapidorEngine> engine;
    std::unique_ptr<LapidorEngineView> view;
};

namespace {

// QApplication keeps references to these for its whole life. On Windows it reads the real
// command line itself.
int applicationArgc = 1;
char applicationName[] = "lapidor";
std::array<char *, 2> applicationArgv = { applicationName, nullptr };

// Loads the application library and runs its entry point on the view. False when either is
// missing or the entry point refuses.
bool startApplication(QWidget *view, const LapidorEngineProject &project)
{
    // Never unloaded: the view's widgets and pending events run the library's code.
    QLibrary library(
        QString::fromUtf8(project.applicationLibraryPath ? project.applicationLibraryPath : ""));
    if (!library.load()) {
        qCCritical(lcEngine, "Cannot start: the application library could not be loaded: %s",
            qUtf8Printable(library.errorString()));
        return false;
    }
    const char *entryName
        = project.entryPointName ? project.entryPointName : lapidor::appMainSymbol;
    const auto entry = reinterpret_cast<lapidor::AppMainFunction>(library.resolve(entryName));
    if (!entry) {
        qCCritical(
            lcEngine, "Cannot start: the application library has no entry point %s", entryName);
        return false;
    }
    const int argc = project.arguments ? std::max(project.argumentCount, 0) : 0;
    std::vector<const char *> argv;
    for (int i = 0; i < argc; ++i)
        argv.push_back(project.arguments[i] ? project.arguments[i] : "");
    argv.push_back(nullptr);
    const int result = entry(view, argc, argv.data());
    if (result != 0) {
        qCCritical(lcEngine, "Cannot start: the application failed to initialise (%d)", result);
        return false;
    }
    return true;
}

} // namespace

extern "C" {

unsigned lapidor_engine_monitor_dpi(void *monitor)
{
#ifdef Q_OS_WIN
    // Asked before the engine exists: the system's answer, not Qt's. Shcore's function is
    // looked up so that the library does not need it to load.
    using GetDpiForMonitorFunction = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
    constexpr int effectiveDpi = 0; // MDT_EFFECTIVE_DPI
    static const auto getDpiForMonitor = reinterpret_cast<GetDpiForMonitorFunction>(
        reinterpret_cast<void *>(GetProcAddress(LoadLibraryW(L"Shcore.dll"), "GetDpiForMonitor")));
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (monitor && getDpiForMonitor
        && SUCCEEDED(getDpiForMonitor(static_cast<HMONITOR>(monitor), effectiveDpi, &dpiX, &dpiY)))
        return dpiX;
    return USER_DEFAULT_SCREEN_DPI;
#else
    Q_UNUSED(monitor);
    if (qGuiApp && qGuiApp->primaryScreen())
        return unsigned(qRound(qGuiApp->primaryScreen()->logicalDotsPerInch()));
    return 96;
#endif
}

void lapidor_engine_sync_output_streams(void)
{
#ifdef Q_OS_WIN
    // This library has a C runtime of its own, apart from the host's.
    if (!std::freopen("CONOUT$", "w", stdout))
        return;
    std::freopen("CONOUT$", "w", stderr);
#endif
}

LapidorEngineController *lapidor_engine_create_controller(
    int width, int height, const LapidorEngineProject *project)
{
    if (!project)
        return nullptr;
    auto controller = std::make_unique<LapidorEngineController>();
    if (!QCoreApplication::instance())
        controller->application
            = std::make_unique<QApplication>(applicationArgc, applicationArgv.data());
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        qCCritical(lcEngine, "Cannot start: the engine needs a QApplication.");
        return controller.release();
    }
    controller->engine = std::make_unique<LapidorEngine>();

    auto view = std::make_unique<LapidorEngineView>();
    view->setWindowTitle(QStringLiteral("lapidor"));
#ifdef Q_OS_WIN
    // The host adopts it as a child that fills its client area: no frame of its own, and a
    // child's style, so that its position is taken within the host's window.
    view->setWindowFlag(Qt::FramelessWindowHint);
    view->move(0, 0);
#endif
    view->resize(width, height);
    view->winId();
#ifdef Q_OS_WIN
    const auto handle = reinterpret_cast<HWND>(view->winId());
    SetWindowLongPtrW(
        handle, GWL_STYLE, (GetWindowLongPtrW(handle, GWL_STYLE) & ~WS_POPUP) | WS_CHILD);
#endif
    if (!startApplication(view.get(), *project))
        return controller.release();
    // An expose paints through the native window; an update of the widgets is requested from
    // the view itself.
    view->windowHandle()->installEventFilter(controller->engine.get());
    view->installEventFilter(controller->engine.get());
    controller->view = std::move(view);
    return controller.release();
}

void lapidor_engine_controller_parts(
    LapidorEngineController *controller, LapidorEngine **engine, LapidorEngineView **view)
{
    if (engine)
        *engine = controller ? controller->engine.get() : nullptr;
    if (view)
        *view = controller ? controller->view.get() : nullptr;
}

void *lapidor_engine_view_native_window(LapidorEngineView *view)
{
    return view ? reinterpret_cast<void *>(view->winId()) : nullptr;
}

int lapidor_engine_offer_message(LapidorEngineController *controller, void *window,
    unsigned message, uintptr_t wParam, intptr_t lParam, intptr_t *result)
{
    // Qt handles the messages of its own windows; the host's frame has nothing for it.
    Q_UNUSED(controller);
    Q_UNUSED(window);
    Q_UNUSED(message);
    Q_UNUSED(wParam);
    Q_UNUSED(lParam);
    Q_UNUSED(result);
    return 0;
}

void lapidor_engine_reload_system_fonts(LapidorEngine *engine)
{
#ifdef Q_OS_WIN
    // Qt re-reads the installed fonts when its window gets the change, which the system sends
    // to top-level windows only: the view is a child of the host's.
    if (!engine)
        return;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->handle())
            SendMessageW(reinterpret_cast<HWND>(window->winId()), WM_FONTCHANGE, 0, 0);
    }
#else
    // Elsewhere the platform's font configuration follows installed fonts by itself.
    Q_UNUSED(engine);
#endif
}

void lapidor_engine_set_next_frame_callback(
    LapidorEngine *engine, LapidorFrameCallback callback, void *userData)
{
    if (!engine)
        return;
    engine->frameCallback = callback;
    engine->frameUserData = userData;
}

void lapidor_engine_force_redraw(LapidorEngineController *controller)
{
    if (!controller || !controller->view)
        return;
    // The first frame shows the view, inside the host's window that is still hidden.
    if (!controller->view->isVisible())
        controller->view->show();
    else
        controller->view->update();
}

LapidorPluginRegistrar *lapidor_engine_plugin_registrar(LapidorEngine *engine, const char *name)
{
    if (!engine || !name)
        return nullptr;
    for (LapidorPluginRegistrar &registrar : engine->registrars) {
        if (qstrcmp(registrar.name, name) == 0)
            return &registrar;
    }
    return nullptr;
}

void lapidor_engine_destroy_controller(LapidorEngineController *controller)
{
    if (!controller)
        return;
    // The application ends as it does when an event loop returns: requests still on the wire
    // end and their tasks finish while the screens still exist.
    if (controller->application && controller->view)
        QMetaObject::invokeMethod(
            controller->application.get(), "aboutToQuit", Qt::DirectConnection);
    controller->view.reset();
    controller->engine.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete controller;
}

void lapidor_plugin_register(LapidorPluginRegistrar *registrar)
{
    if (registrar && registrar->engine
        && !registrar->engine->registered.contains(QLatin1String(registrar->name)))
        registrar->engine->registered.append(QLatin1String(registrar->name));
}

} // extern "C"

namespace lapidor {

QStringList registeredPlatformServices(LapidorEngine *engine)
{
    return engine ? engine->registered : QStringList();
}

} // namespace lapidor
