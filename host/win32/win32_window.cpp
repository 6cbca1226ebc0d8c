/*
 * Creates a top-level window and routes its messages to the object that owns it. OpenWindow passes
 * the object through CreateWindowExW, WindowProcedure stores it in the window's user data at
 * WM_NCCREATE, and later messages go from there to HandleMessage. Destruction can start from
 * either side, with TearDown or with WM_DESTROY, and window_ is cleared on both paths. The window
 * class is shared by the objects and registered on the first opening.
 */
#include "win32_window.h"

#include "resource.h"

#include <dwmapi.h>

namespace lapidor::win32 {

// Counts Win32Window objects from constructor to destructor, whether or not their window is open.
// It is a plain int, so the objects belong on one thread.
int liveWindowCount = 0;

namespace {

constexpr const wchar_t windowClassName[] = L"LAPIDOR_MAIN_WINDOW";
// Immersive dark mode of the title bar (DWMWA_USE_IMMERSIVE_DARK_MODE).
constexpr DWORD darkModeAttribute = 20;

class WindowClassRegistry
{
public:
    static WindowClassRegistry &Instance()
    {
        static WindowClassRegistry registry;
        return registry;
    }

    void Register()
    {
        if (registered_)
            return;
        WNDCLASSW windowClass = {};
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = Win32Window::WindowProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = windowClassName;
        RegisterClassW(&windowClass);
        registered_ = true;
    }

    void Unregister()
    {
        UnregisterClassW(windowClassName, GetModuleHandleW(nullptr));
        registered_ = false;
    }

private:
    bool registered_ = false;
};

// Lets the title bar and borders scale with the DPI where the system offers it.
void EnableNonClientScaling(HWND window)
{
    const HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32)
        return;
    using EnableFunction = BOOL(WINAPI *)(HWND);
    // Looked up at run time because older systems lack the function, and a direct import would
    // keep the program from starting there.
    const auto enable = reinterpret_cast<EnableFunction>(
        reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable)
        enable(window);
    FreeLibrary(user32);
}

} // namespace

std::optional<unsigned long> ReadAppsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER,
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", L"AppsUseLightTheme",
        RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

Win32Window::Win32Window(MonitorDpiFunction monitorDpi)
    : monitorDpi_(monitorDpi)
{
    ++liveWindowCount;
}

Win32Window::~Win32Window()
{
    // Must come before TearDown, which unregisters the class only at a count of zero: the last
    // object has to take itself out first.
    --liveWindowCount;
    // Virtual calls from here reach this class's own operations only; a subclass releases what
    // it holds in its own destructor.
    TearDown();
}

bool Win32Window::OpenWindow(const std::wstring &title, Point origin, Size size)
{
    TearDown();
    WindowClassRegistry::Instance().Register();

    const HMONITOR monitor = MonitorFromPoint({ origin.x, origin.y }, MONITOR_DEFAULTTONEAREST);
    const unsigned dpi = monitorDpi_ ? monitorDpi_(monitor) : USER_DEFAULT_SCREEN_DPI;
    // At 144 DPI the scale is 1.5, so origin 10, 10 and size 1280 by 720 become 15, 15 and 1920 by
    // 1080. Without a DPI function the scale is 1.
    const Rect rect = ScaledWindowRect(origin, size, dpi);
    const HWND window = CreateWindowExW(0, windowClassName, title.c_str(), WS_OVERLAPPEDWINDOW,
        rect.x, rect.y, rect.width, rect.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    ApplyTitleBarTheme(window);
    return OnWindowCreated();
}

void Win32Window::TearDown()
{
    // Runs even when no window is open, and DestroyWindow below re-enters TearDown through
    // WM_DESTROY, so an override must tolerate repeated calls.
    OnWindowDestroying();
    if (window_) {
        DestroyWindow(window_);
        window_ = nullptr;
    }
    if (liveWindowCount == 0)
        WindowClassRegistry::Instance().Unregister();
}

void Win32Window::SetContentWindow(HWND content)
{
    content_ = content;
    // The top-level window must already be open, since a null parent would make the content a
    // child of the desktop.
    SetParent(content, window_);
    const RECT area = ClientArea();
    MoveWindow(content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
    SetFocus(content);
}

void Win32Window::SetQuitWhenClosed(bool quitWhenClosed)
{
    quitWhenClosed_ = quitWhenClosed;
}

bool Win32Window::ShowNormal()
{
    // ShowWindow reports whether the window was visible before, so the first call on a newly
    // opened, hidden window returns false even when it succeeds.
    return ShowWindow(window_, SW_SHOWNORMAL) != FALSE;
}

RECT Win32Window::ClientArea() const
{
    RECT area = {};
    GetClientRect(window_, &area);
    return area;
}

void Win32Window::ApplyTitleBarTheme(HWND window)
{
    const std::optional<bool> dark = DarkTitleBarFor(ReadAppsUseLightTheme());
    if (!dark)
        return;
    // FALSE is set explicitly so that a title bar made dark earlier turns light again when the
    // setting changes.
    const BOOL value = *dark ? TRUE : FALSE;
    DwmSetWindowAttribute(window, darkModeAttribute, &value, sizeof(value));
}

LRESULT CALLBACK Win32Window::WindowProcedure(
    HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto *creation = reinterpret_cast<const CREATESTRUCTW *>(lParam);
        auto *self = static_cast<Win32Window *>(creation->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        EnableNonClientScaling(window);
        // Set here and not after CreateWindowExW returns, because further creation messages reach
        // HandleMessage before that.
        self->window_ = window;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->HandleMessage(window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        // Cleared first so that TearDown does not call DestroyWindow on a window already being
        // destroyed.
        window_ = nullptr;
        TearDown();
        if (quitWhenClosed_)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        const auto *suggested = reinterpret_cast<const RECT *>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
            suggested->right - suggested->left, suggested->bottom - suggested->top,
            SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (content_) {
            const RECT area = ClientArea();
            MoveWindow(content_, area.left, area.top, area.right - area.left,
                area.bottom - area.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (content_)
            SetFocus(content_);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        ApplyTitleBarTheme(window);
        return 0;
    default:
        // The window the message is for: WM_DESTROY has already cleared the field when
        // WM_NCDESTROY arrives.
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool Win32Window::OnWindowCreated()
{
    return true;
}

void Win32Window::OnWindowDestroying() { }

} // namespace lapidor::win32
