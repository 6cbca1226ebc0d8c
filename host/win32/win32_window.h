#pragma once

#include "window_math.h"

#include <windows.h>

#include <optional>
#include <string>

namespace lapidor::win32 {

// Windows alive in the process: the window class is unregistered when the last one goes.
extern int liveWindowCount;

// The value of the system's "AppsUseLightTheme" setting; none when it cannot be read as a
// DWORD.
std::optional<unsigned long> ReadAppsUseLightTheme();

// A top-level window: created hidden and scaled for its monitor's DPI, with the system's light
// or dark title bar, one child window filling its client area, and the message loop's end when
// it is destroyed if asked.
class Win32Window
{
public:
    // The DPI of a monitor, asked when the window is opened.
    using MonitorDpiFunction = unsigned (*)(void *monitor);

    explicit Win32Window(MonitorDpiFunction monitorDpi);
    virtual ~Win32Window();

    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    bool OpenWindow(const std::wstring &title, Point origin, Size size);
    void TearDown();
    void SetContentWindow(HWND content);
    void SetQuitWhenClosed(bool quitWhenClosed);
    bool ShowNormal();
    RECT ClientArea() const;
    HWND Handle() const { return window_; }

    static void ApplyTitleBarTheme(HWND window);
    static LRESULT CALLBACK WindowProcedure(
        HWND window, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool OnWindowCreated();
    virtual void OnWindowDestroying();

private:
    MonitorDpiFunction monitorDpi_;
    bool quitWhenClosed_ = false;
    HWND window_ = nullptr;
    HWND content_ = nullptr;
};

} // namespace lapidor::win32
