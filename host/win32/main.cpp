// The Windows program: opens the main window with the engine in it and runs the message loop.
#include "engine_window.h"
#include "text_utils.h"

#include <windows.h>

#include <objbase.h>

#include <memory>
#include <string>

namespace {

// The folder of the executable: "data" is found beside the program, wherever it is started
// from, never in the current folder.
std::wstring ProgramFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length
            = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    using namespace lapidor::win32;

    const std::wstring data = ProgramFolder() + L"data";
    EngineProject project;
    project.assetsPath = data + L"\\assets";
    project.icuDataPath = data + L"\\icudtl.dat";
    project.applicationLibraryPath = data + L"\\app.dll";
    // The console step below already talks to the engine's library.
    EngineLibrary engine;
    if (!LoadEngineLibrary(project.applicationLibraryPath, engine))
        return 1;

    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        AttachDebugConsole(engine);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    project.arguments = CommandLineArgumentsUtf8();

    auto window = std::make_unique<EngineWindow>(project, engine);
    if (!window->OpenWindow(L"lapidor", { 10, 10 }, { 1280, 720 }))
        return 1;
    window->SetQuitWhenClosed(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    window.reset();
    return 0;
}
