// A scripted stand-in for the engine (data\app.dll) that lapidor.exe loads in the program's
// tests. LAPIDOR_FAKE_ENGINE holds words that choose its behaviour, and it writes what it is
// asked and what it sees, a line each, to the file LAPIDOR_FAKE_ENGINE_LOG:
//   dpi=N     the DPI it reports for any monitor (96 otherwise)
//   noview    starts without a view
//   noframe   never draws a frame, and closes the window after a while
//   exercise  after its first frame: resizes the window, sends a DPI change, a font change and
//             a title change (which it consumes), then closes the window
#include "engine_embedding.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The callback is used once: the view's procedure clears it before calling it.
struct LapidorEngine
{
    LapidorFrameCallback callback = nullptr;
    void *userData = nullptr;
};

struct LapidorEngineView
{
    HWND window = nullptr;
};

struct LapidorEngineController
{
    LapidorEngine engine;
    LapidorEngineView view;
    // Stays false with "noview". The controller then reports a null view, which makes the host
    // give up opening its window.
    bool hasView = false;
};

struct LapidorPluginRegistrar
{
    const char *name;
};

namespace {

constexpr UINT_PTR frameTimer = 1;
// The controller created last. A window procedure is given just a window handle, so it reaches the
// engine through this pointer.
LapidorEngineController *current = nullptr;

std::string Script()
{
    // The spaces around the script let a word be found whole at either end: "dpi=144 exercise"
    // becomes " dpi=144 exercise ", in which " exercise " matches.
    const char *script = std::getenv("LAPIDOR_FAKE_ENGINE");
    return script ? std::string(" ") + script + " " : std::string();
}

bool Has(const char *word)
{
    return Script().find(std::string(" ") + word + " ") != std::string::npos;
}

void Log(const char *format, ...)
{
    const char *path = std::getenv("LAPIDOR_FAKE_ENGINE_LOG");
    if (!path)
        return;
    // Opened and closed for each line, so what was logged is kept even if the process ends
    // abruptly. Binary mode keeps line ends as a bare newline, which the tests compare against.
    FILE *file = std::fopen(path, "ab");
    if (!file)
        return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(file, format, arguments);
    va_end(arguments);
    std::fputc('\n', file);
    std::fclose(file);
}

void LogRect(const char *what, HWND window)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    Log("%s %ld,%ld %ldx%ld", what, rect.left, rect.top, rect.right - rect.left,
        rect.bottom - rect.top);
}

void LogContent(HWND root, HWND view)
{
    RECT client = {};
    RECT content = {};
    // Client rectangles start at 0,0, so right and bottom are the sizes. This compares sizes
    // alone, not where the view lies in the window.
    GetClientRect(root, &client);
    GetClientRect(view, &content);
    Log("content %s",
        client.right == content.right && client.bottom == content.bottom ? "fills" : "differs");
}

// Sent messages and SetWindowPos take effect before they return, so each log line shows the result
// of the step just above it.
void Exercise(HWND root, HWND view)
{
    LogContent(root, view);
    SetWindowPos(root, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    LogContent(root, view);
    // The right and bottom edges give the size: 1040 - 40 by 850 - 50, logged as "40,50 1000x800".
    RECT suggested = { 40, 50, 1040, 850 };
    SendMessageW(root, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
    LogRect("dpi-changed", root);
    LogContent(root, view);
    SendMessageW(root, WM_FONTCHANGE, 0, 0);
    // The host offers this to lapidor_engine_offer_message, which consumes it with 7. The default
    // processing doesn't run, so the title read back is still the old one.
    const LRESULT result = SendMessageW(root, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"other"));
    wchar_t title[32] = {};
    GetWindowTextW(root, title, 32);
    Log("title %ls result %d", title, static_cast<int>(result));
    // Posted, not sent: the close then runs from the message loop after this procedure has
    // returned. Sent, it would destroy the view and the controller while they are still in use
    // here.
    PostMessageW(root, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK ViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && wParam == frameTimer && current) {
        // A Windows timer repeats until it is killed, and the script wants a single frame.
        KillTimer(window, frameTimer);
        const HWND root = GetAncestor(window, GA_ROOT);
        LogRect("frame", root);
        Log("visible before frame %d", IsWindowVisible(root) ? 1 : 0);
        if (Has("noframe")) {
            // It never draws: the window is closed while still hidden.
            PostMessageW(root, WM_CLOSE, 0, 0);
            return 0;
        }
        LapidorEngine &engine = current->engine;
        if (const LapidorFrameCallback callback = engine.callback) {
            // Cleared before the call, so the callback can set a new one for a later frame without
            // it being wiped afterwards.
            engine.callback = nullptr;
            callback(engine.userData);
        }
        Log("visible after frame %d", IsWindowVisible(root) ? 1 : 0);
        if (Has("exercise"))
            Exercise(root, window);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

extern "C" {

unsigned lapidor_engine_monitor_dpi(void *monitor)
{
    const std::string script = Script();
    const std::size_t at = script.find(" dpi=");
    // The 5 skips " dpi=", and atoi stops at the space after the number: " dpi=144 exercise "
    // gives 144.
    const unsigned dpi
        = at == std::string::npos ? 96 : static_cast<unsigned>(std::atoi(script.c_str() + at + 5));
    Log("dpi %s", monitor ? "monitor" : "none");
    return dpi;
}

void lapidor_engine_sync_output_streams(void)
{
    Log("sync");
}

LapidorEngineController *lapidor_engine_create_controller(
    int width, int height, const LapidorEngineProject *project)
{
    Log("create %dx%d", width, height);
    Log("library %s", project->applicationLibraryPath);
    for (int i = 0; i < project->argumentCount; ++i)
        Log("argument [%s]", project->arguments[i]);
    auto *controller = new LapidorEngineController;
    current = controller;
    // Returns before a window is made, so the view's handle stays null and the destroy function
    // must cope with that.
    if (Has("noview"))
        return controller;
    WNDCLASSW viewClass = {};
    viewClass.lpfnWndProc = ViewProcedure;
    viewClass.hInstance = GetModuleHandleW(nullptr);
    viewClass.lpszClassName = L"LapidorFakeView";
    RegisterClassW(&viewClass);
    // Made hidden and without a parent. The host places it in its own window later, and the redraw
    // request turns it into a visible child.
    controller->view.window = CreateWindowExW(0, L"LapidorFakeView", L"", WS_POPUP, 0, 0, width,
        height, nullptr, nullptr, viewClass.hInstance, nullptr);
    controller->hasView = controller->view.window != nullptr;
    return controller;
}

void lapidor_engine_controller_parts(
    LapidorEngineController *controller, LapidorEngine **engine, LapidorEngineView **view)
{
    // Either output may be null: on a font change the host asks for the engine alone.
    if (engine)
        *engine = controller ? &controller->engine : nullptr;
    if (view)
        *view = controller && controller->hasView ? &controller->view : nullptr;
}

void *lapidor_engine_view_native_window(LapidorEngineView *view)
{
    return view->window;
}

int lapidor_engine_offer_message(
    LapidorEngineController *, void *, unsigned message, uintptr_t, intptr_t, intptr_t *result)
{
    // The result 7 differs from the TRUE that default processing gives for a title change, so the
    // log shows that the host passed the engine's own answer on.
    if (message != WM_SETTEXT || !Has("exercise"))
        return 0;
    *result = 7;
    return 1;
}

void lapidor_engine_reload_system_fonts(LapidorEngine *)
{
    Log("fonts");
}

void lapidor_engine_set_next_frame_callback(
    LapidorEngine *engine, LapidorFrameCallback callback, void *userData)
{
    Log("frame callback set");
    engine->callback = callback;
    engine->userData = userData;
}

void lapidor_engine_force_redraw(LapidorEngineController *controller)
{
    Log("redraw");
    const HWND view = controller->view.window;
    SetWindowLongPtrW(view, GWL_STYLE, WS_CHILD | WS_VISIBLE);
    // The timer message is delivered by the message loop, so the frame comes after the host has
    // finished opening its window and not inside this call.
    SetTimer(view, frameTimer, 20, nullptr);
}

LapidorPluginRegistrar *lapidor_engine_plugin_registrar(LapidorEngine *, const char *name)
{
    // Static, because the caller uses the returned pointer after this function has ended.
    static LapidorPluginRegistrar registrars[LAPIDOR_PLUGIN_COUNT];
    for (int i = 0; i < LAPIDOR_PLUGIN_COUNT; ++i) {
        if (std::strcmp(lapidorPluginNames[i], name) == 0) {
            registrars[i].name = lapidorPluginNames[i];
            Log("registrar %s", name);
            return &registrars[i];
        }
    }
    Log("registrar unknown %s", name);
    return nullptr;
}

void lapidor_plugin_register(LapidorPluginRegistrar *registrar)
{
    Log("register %s", registrar ? registrar->name : "none");
}

void lapidor_engine_destroy_controller(LapidorEngineController *controller)
{
    const HWND view = controller->view.window;
    // The root of a window without a parent is the window itself, hence the comparison with the
    // view below. When the host's window is being destroyed its handle is still valid, and the
    // line says "exists".
    const HWND root = view ? GetAncestor(view, GA_ROOT) : nullptr;
    Log("destroy while window %s", root && root != view && IsWindow(root) ? "exists" : "gone");
    // A child is destroyed along with its parent, so the view may be gone already.
    if (view && IsWindow(view))
        DestroyWindow(view);
    // A timer message that arrives later then finds no engine and gets the default processing.
    if (current == controller)
        current = nullptr;
    delete controller;
}

} // extern "C"
