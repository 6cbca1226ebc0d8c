#pragma once

#include "engine_library.h"
#include "win32_window.h"

#include <string>
#include <vector>

namespace lapidor::win32 {

// What the engine is started with. Paths are full paths.
struct EngineProject
{
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring applicationLibraryPath;
    // Empty: the engine's default.
    std::string entryPointName;
    std::vector<std::string> arguments;
};

// The main window: the engine's view fills it, the platform services are registered with the
// engine, and it shows itself once the engine has drawn a frame.
class EngineWindow : public Win32Window
{
public:
    EngineWindow(const EngineProject &project, const EngineLibrary &engine);
    ~EngineWindow() override;

    void RegisterNativePlugins(LapidorEngine *engine);

protected:
    bool OnWindowCreated() override;
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnWindowDestroying() override;

private:
    void ReleaseController();

    EngineProject project_;
    EngineLibrary engine_;
    LapidorEngineController *controller_ = nullptr;
};

} // namespace lapidor::win32
