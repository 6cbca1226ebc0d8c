/*
 * Ties the engine's controller to the life of the main window. Creating the window starts the
 * engine, registers the plugins, puts the engine's view into the window and asks for a frame,
 * whose callback shows the window. Messages are offered to the engine first and reach the base
 * class when it declines them. The controller is released when the window goes, or at the latest
 * with the object.
 */
#include "engine_window.h"

#include "text_utils.h"

namespace lapidor::win32 {

EngineWindow::EngineWindow(const EngineProject &project, const EngineLibrary &engine)
    : Win32Window(engine.monitorDpi)
    , project_(project)
    , engine_(engine)
{ }

EngineWindow::~EngineWindow()
{
    // Needed here as well: once this destructor has ended, a virtual call from the base destructor
    // no longer reaches the override that releases the controller.
    ReleaseController();
}

void EngineWindow::RegisterNativePlugins(LapidorEngine *engine)
{
    for (const char *name : lapidorPluginNames)
        engine_.registerPlugin(engine_.pluginRegistrar(engine, name));
}

bool EngineWindow::OnWindowCreated()
{
    if (!Win32Window::OnWindowCreated())
        return false;

    const RECT area = ClientArea();
    const std::string assets = WideToUtf8(project_.assetsPath.c_str());
    const std::string icuData = WideToUtf8(project_.icuDataPath.c_str());
    const std::string library = WideToUtf8(project_.applicationLibraryPath.c_str());
    std::vector<const char *> arguments;
    for (const std::string &argument : project_.arguments)
        arguments.push_back(argument.c_str());
    // The struct holds pointers into the local strings and the vector, so these must live until
    // createController has returned.
    const LapidorEngineProject project = { assets.c_str(), icuData.c_str(), library.c_str(),
        project_.entryPointName.empty() ? nullptr : project_.entryPointName.c_str(),
        static_cast<int>(arguments.size()), arguments.data() };
    ReleaseController();
    controller_
        = engine_.createController(area.right - area.left, area.bottom - area.top, &project);

    LapidorEngine *engine = nullptr;
    LapidorEngineView *view = nullptr;
    engine_.controllerParts(controller_, &engine, &view);
    if (!engine || !view)
        return false;
    RegisterNativePlugins(engine);
    SetContentWindow(static_cast<HWND>(engine_.viewNativeWindow(view)));
    // Set before the redraw is asked for, so the frame that shows the window can't be missed.
    engine_.setNextFrameCallback(
        engine, [](void *window) { static_cast<EngineWindow *>(window)->ShowNormal(); }, this);
    engine_.forceRedraw(controller_);
    return true;
}

LRESULT EngineWindow::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (controller_) {
        intptr_t result = 0;
        if (engine_.offerMessage(controller_, window, message, wParam, lParam, &result))
            return result;
        if (message == WM_FONTCHANGE) {
            LapidorEngine *engine = nullptr;
            engine_.controllerParts(controller_, &engine, nullptr);
            engine_.reloadSystemFonts(engine);
        }
    }
    return Win32Window::HandleMessage(window, message, wParam, lParam);
}

void EngineWindow::OnWindowDestroying()
{
    ReleaseController();
}

void EngineWindow::ReleaseController()
{
    if (!controller_)
        return;
    // Cleared before the call, because destroying the engine's windows can send messages back to
    // HandleMessage, which must not offer them to a dying controller.
    LapidorEngineController *const controller = controller_;
    controller_ = nullptr;
    engine_.destroyController(controller);
}

} // namespace lapidor::win32
