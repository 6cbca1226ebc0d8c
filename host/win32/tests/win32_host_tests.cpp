// The Windows host's tests, run under wine. `win32_host_tests units` checks the pieces in this
// process (and in children of its own for the command line); `win32_host_tests program` runs the
// built lapidor.exe with the scripted fake engine (fake_engine.cpp) as its data\app.dll.
#include "engine_window.h"
#include "resource.h"
#include "text_utils.h"
#include "win32_window.h"
#include "window_math.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace lapidor::win32;

namespace {

// Counts failed checks over the whole run. The runner compares it before and after a case to tell
// whether that case passed.
int failures = 0;

void Fail(const char *file, int line, const std::string &what)
{
    ++failures;
    std::fprintf(stderr, "FAIL %s:%d: %s\n", file, line, what.c_str());
}

// The loop that runs once makes the macro a single statement, usable in an if without braces. A
// failed check doesn't leave the case, so code that depends on the checked value needs a test of
// its own.
#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition))                                                                          \
            Fail(__FILE__, __LINE__, #condition);                                                  \
    } while (false)

std::ostream &operator<<(std::ostream &out, const Rect &rect)
{
    return out << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
}

// Must stand above CheckEqual. The vector and its strings belong to std, where this operator isn't
// found, so the template sees it only if it is declared earlier. The bar between items keeps empty
// ones visible: an empty string and "b" print as "|b", while "b" alone prints as "b".
std::ostream &operator<<(std::ostream &out, const std::vector<std::string> &list)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        out << (i ? "|" : "") << list[i];
    return out;
}

// The two types may differ as long as they compare with == and both can be written to a stream.
// The text is built just for a failure.
template <typename A, typename B>
void CheckEqual(const A &actual, const B &expected, const char *what, const char *file, int line)
{
    if (actual == expected)
        return;
    std::ostringstream text;
    text << what << ": got [" << actual << "], expected [" << expected << "]";
    Fail(file, line, text.str());
}
// A macro so that the file and line are those of the check itself, and the text is the expression
// as written there.
#define CHECK_EQUAL(actual, expected) CheckEqual(actual, expected, #actual, __FILE__, __LINE__)

std::wstring ThisProgram()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

std::wstring ProgramFolder()
{
    const std::wstring path = ThisProgram();
    // Keeps the separator, so a file name can be appended directly: "C:\t\a.exe" gives "C:\t\".
    // Without a separator, npos + 1 wraps to 0 and the result is empty.
    return path.substr(0, path.find_last_of(L"\\/") + 1);
}

// Runs a program and gives its exit code (-1 when it could not start or did not end within a
// minute) and what it wrote to its standard output.
struct Run
{
    int exitCode = -1;
    std::string output;
};

Run RunProgram(const std::wstring &program, const std::wstring &commandLine,
    const std::wstring &folder = std::wstring())
{
    SECURITY_ATTRIBUTES inherit = { sizeof(inherit), nullptr, TRUE };
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    CreatePipe(&readEnd, &writeEnd, &inherit, 0);
    // The pipe was made with both ends inheritable. The child needs just the write end, so the
    // read end is taken back before it starts.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line it is given, so it gets a copy that can be
    // changed.
    std::wstring line = commandLine;
    Run run;
    const BOOL started = CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0,
        nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &process);
    // The read below ends when the last write handle is closed. With this copy still open it would
    // wait forever after the child has gone.
    CloseHandle(writeEnd);
    if (started) {
        char buffer[4096];
        DWORD read = 0;
        // The output is drained before waiting for the exit. The other way round, a child that
        // fills the pipe would block on its write while this process waits for it to end.
        while (ReadFile(readEnd, buffer, sizeof(buffer), &read, nullptr) && read > 0)
            run.output.append(buffer, read);
        if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
            DWORD code = 0;
            GetExitCodeProcess(process.hProcess, &code);
            run.exitCode = static_cast<int>(code);
        } else {
            // The exit code 99 isn't read back: the result keeps its -1, which marks a child that
            // had to be stopped.
            TerminateProcess(process.hProcess, 99);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(readEnd);
    return run;
}

// ---- pure pieces ----------------------------------------------------------------------------

void ScaledRectangle()
{
    struct Case
    {
        unsigned dpi;
        Point origin;
        Size size;
        Rect expected;
    };
    // The scale is dpi / 96, so 120 means 1.25. In the last row 15 becomes 18.75 and is cut to 18,
    // -15 is cut to -18 where rounding down would give -19, and 1281 x 721 becomes 1601.25 x
    // 901.25, cut to 1601 x 901.
    const Case cases[] = {
        { 96, { 10, 10 }, { 1280, 720 }, { 10, 10, 1280, 720 } },
        { 120, { 10, 10 }, { 1280, 720 }, { 12, 12, 1600, 900 } }, // 12.5 truncated
        { 144, { 10, 10 }, { 1280, 720 }, { 15, 15, 1920, 1080 } },
        { 192, { 10, 10 }, { 1280, 720 }, { 20, 20, 2560, 1440 } },
        { 120, { 15, -15 }, { 1281, 721 }, { 18, -18, 1601, 901 } }, // toward zero both ways
    };
    for (const Case &c : cases)
        CHECK_EQUAL(ScaledWindowRect(c.origin, c.size, c.dpi), c.expected);
}

void WideToUtf8Conversions()
{
    CHECK_EQUAL(WideToUtf8(nullptr), std::string());
    CHECK_EQUAL(WideToUtf8(L""), std::string());
    CHECK_EQUAL(WideToUtf8(L"plain"), std::string("plain"));
    CHECK_EQUAL(WideToUtf8(L"\x041C\x0440\x0430\x043C\x043E\x0440"), std::string("Мрамор"));
    // A surrogate pair is one character and becomes four bytes of UTF-8.
    CHECK_EQUAL(WideToUtf8(L"\xD834\xDD1E"), std::string("\xF0\x9D\x84\x9E"));
    // Half a pair makes the whole string come out empty, not just the damaged character. The cases
    // cover a high half in the middle, a low half alone and a high half at the end.
    CHECK_EQUAL(WideToUtf8(L"a\xD834z"), std::string());
    CHECK_EQUAL(WideToUtf8(L"\xDD1E"), std::string());
    CHECK_EQUAL(WideToUtf8(L"end\xD834"), std::string());
}

void SplitsCommandLines()
{
    // The program's own name isn't part of the result, so a line with nothing else gives an empty
    // list.
    CHECK_EQUAL(SplitCommandLineUtf8(L"C:\\lapidor.exe"), std::vector<std::string>());
    CHECK_EQUAL(SplitCommandLineUtf8(L"\"C:\\Program Files\\lapidor.exe\" \"two words\" one"),
        (std::vector<std::string> { "two words", "one" }));
    // An argument that can't be converted stays in the list as an empty string, so those after it
    // keep their positions.
    CHECK_EQUAL(SplitCommandLineUtf8(L"lapidor a\xD800 b"), (std::vector<std::string> { "", "b" }));
}

// The theme value as the test writes it into the prefix's registry.
const wchar_t personalizeKey[]
    = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// Without a value the entry is deleted, whatever asText says. As text it stores "0" under the same
// name, to check that the reader looks at the type. The 4 bytes are either one DWORD or two wide
// characters, the digit and its terminator.
void WriteTheme(std::optional<DWORD> value, bool asText = false)
{
    HKEY key = nullptr;
    RegCreateKeyExW(
        HKEY_CURRENT_USER, personalizeKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (!value)
        RegDeleteValueW(key, L"AppsUseLightTheme");
    else if (asText)
        RegSetValueExW(
            key, L"AppsUseLightTheme", 0, REG_SZ, reinterpret_cast<const BYTE *>(L"0"), 4);
    else
        RegSetValueExW(
            key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&*value), 4);
    RegCloseKey(key);
}

void DarkTitleBarChoice()
{
    // Zero asks for a dark title bar and other numbers for a light one. A missing value gives no
    // choice at all, which is not the same as light.
    CHECK(DarkTitleBarFor(1UL) == std::optional<bool>(false));
    CHECK(DarkTitleBarFor(0UL) == std::optional<bool>(true));
    CHECK(DarkTitleBarFor(2UL) == std::optional<bool>(false));
    CHECK(!DarkTitleBarFor(std::nullopt));

    WriteTheme(1);
    CHECK(ReadAppsUseLightTheme() == std::optional<unsigned long>(1));
    WriteTheme(0);
    CHECK(ReadAppsUseLightTheme() == std::optional<unsigned long>(0));
    WriteTheme(std::nullopt);
    CHECK(!ReadAppsUseLightTheme());
    WriteTheme(0, true);
    CHECK(!ReadAppsUseLightTheme());
    // Removes the value again, so the cases that open windows afterwards don't run with a theme
    // left over from here.
    WriteTheme(std::nullopt);
}

// ---- the window -----------------------------------------------------------------------------

unsigned Dpi144(void *)
{
    // A scale of 1.5, which makes a window opened without scaling differ from the expected
    // rectangle. The argument is the monitor, which doesn't matter here.
    return 144;
}

// Stands in for the engine's window: it counts the calls of the two hooks and gets its DPI from a
// fixed function, so these cases need no engine library.
class TestWindow : public Win32Window
{
public:
    TestWindow()
        : Win32Window(Dpi144)
    { }
    using Win32Window::HandleMessage;
    int created = 0;
    int destroying = 0;

protected:
    bool OnWindowCreated() override
    {
        ++created;
        return true;
    }
    void OnWindowDestroying() override { ++destroying; }
};

bool ClassRegistered()
{
    WNDCLASSW windowClass = {};
    // The lookup succeeds just while the class is registered for this program, so it shows whether
    // the last window has taken the class away.
    return GetClassInfoW(GetModuleHandleW(nullptr), L"LAPIDOR_MAIN_WINDOW", &windowClass) != FALSE;
}

Rect WindowRect(HWND window)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    return { rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top };
}

bool Fills(HWND parent, HWND child)
{
    RECT client = {};
    RECT content = {};
    GetClientRect(parent, &client);
    GetWindowRect(child, &content);
    // The child's rectangle is in screen coordinates and the client area in the parent's own, so
    // the first is converted before they are compared. The 2 treats the rectangle as two points.
    // Unlike a comparison of sizes, this also catches a child that is shifted.
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT *>(&content), 2);
    return EqualRect(&client, &content) != FALSE;
}

void OpensScaledHiddenAndShows()
{
    // Relies on the cases before it having destroyed their windows. The inner block ends the
    // window's life before the count and the class are checked again at the end.
    CHECK_EQUAL(liveWindowCount, 0);
    {
        TestWindow window;
        CHECK_EQUAL(liveWindowCount, 1);
        CHECK(window.OpenWindow(L"lapidor", { 10, 10 }, { 1280, 720 }));
        CHECK_EQUAL(window.created, 1);
        const HWND handle = window.Handle();
        CHECK(handle != nullptr);
        CHECK(!IsWindowVisible(handle));
        // At 1.5 the origin 10 becomes 15, and 1280 x 720 becomes 1920 x 1080.
        CHECK_EQUAL(WindowRect(handle), (Rect { 15, 15, 1920, 1080 }));
        CHECK((GetWindowLongW(handle, GWL_STYLE) & WS_OVERLAPPEDWINDOW) == WS_OVERLAPPEDWINDOW);
        // Must give false here, as the window was hidden until this call.
        CHECK(!window.ShowNormal());
        CHECK(IsWindowVisible(handle));

        // The content fills the client area, also after a resize, and has the focus.
        const HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
            handle, nullptr, nullptr, nullptr);
        window.SetContentWindow(child);
        CHECK(GetParent(child) == handle);
        CHECK(Fills(handle, child));
        CHECK(GetFocus() == child);
        // Moves the focus to the frame on purpose, so that the activation message has something to
        // put right.
        SetFocus(handle);
        SendMessageW(handle, WM_ACTIVATE, WA_ACTIVE, 0);
        CHECK(GetFocus() == child);
        // The size message is handled before this returns, so the child can be checked at once
        // without running a message loop.
        SetWindowPos(handle, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        CHECK(Fills(handle, child));

        // On another DPI it takes the rectangle the system suggests.
        RECT suggested = { 30, 40, 1030, 840 };
        SendMessageW(
            handle, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
        // The suggested edges turned into a size: 1030 - 30 by 840 - 40. The position changes too,
        // from 15,15 to 30,40.
        CHECK_EQUAL(WindowRect(handle), (Rect { 30, 40, 1000, 800 }));
        CHECK(Fills(handle, child));
        // Messages it has no use for get the default processing.
        CHECK_EQUAL(
            SendMessageW(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"other")), LRESULT(TRUE));
        wchar_t title[16] = {};
        GetWindowTextW(handle, title, 16);
        CHECK(std::wcscmp(title, L"other") == 0);
    }
    CHECK_EQUAL(liveWindowCount, 0);
    CHECK(!ClassRegistered());
}

// The window class is shared and goes with the last window object, not with the last window
// handle. The steps check this after each change: the first handle destroyed, the first object
// deleted, then the second object deleted.
void ClassLivesWithTheWindows()
{
    auto first = std::make_unique<TestWindow>();
    auto second = std::make_unique<TestWindow>();
    CHECK(first->OpenWindow(L"one", { 0, 0 }, { 100, 100 }));
    CHECK(ClassRegistered());
    CHECK(second->OpenWindow(L"two", { 0, 0 }, { 100, 100 }));
    // Destroying one window keeps the class for the other.
    DestroyWindow(first->Handle());
    // DestroyWindow sends its messages before it returns, so the object must have forgotten its
    // handle by now.
    CHECK(first->Handle() == nullptr);
    // The test asks for at least one call and leaves open whether the hook runs again.
    CHECK(first->destroying >= 1);
    CHECK(ClassRegistered());
    first.reset();
    CHECK(ClassRegistered());
    CHECK(IsWindow(second->Handle()));
    second.reset();
    CHECK(!ClassRegistered());
    CHECK_EQUAL(liveWindowCount, 0);
}

void DestroyedWindowEndsTheLoop()
{
    TestWindow window;
    CHECK(window.OpenWindow(L"lapidor", { 10, 10 }, { 200, 100 }));
    window.SetQuitWhenClosed(true);
    const HWND handle = window.Handle();
    // The user closes it: the default processing destroys it.
    PostMessageW(handle, WM_CLOSE, 0, 0);
    MSG message;
    // The values tell the outcomes apart: -2 is a failed GetMessageW, and otherwise the code is
    // the one carried by the quit message. If no quit message came, the loop would not end.
    int code = -1;
    while (true) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            code = got == 0 ? static_cast<int>(message.wParam) : -2;
            break;
        }
        DispatchMessageW(&message);
    }
    CHECK_EQUAL(code, 0);
    CHECK(!IsWindow(handle));
    // The object outlives its window here, so it must no longer offer the handle.
    CHECK(window.Handle() == nullptr);
    // Still counted, so the class stays until the object goes.
    CHECK(ClassRegistered());
}

// ---- the command line in child processes ---------------------------------------------------

// Arguments one a line, as hexadecimal bytes of their UTF-8.
std::string HexLines(const std::vector<std::string> &arguments)
{
    // Hexadecimal keeps the bytes intact through the child's text output. The brackets make empty
    // arguments visible: an empty string and "b" become "[]" and "[62]" on lines of their own.
    std::string out;
    for (const std::string &argument : arguments) {
        out += "[";
        char hex[4];
        // Unsigned, because a signed byte above 7f would be widened with its sign: d0 would print
        // as ffffffd0 and be cut to fit the buffer.
        for (const unsigned char byte : argument) {
            std::snprintf(hex, sizeof(hex), "%02x", byte);
            out += hex;
        }
        out += "]\n";
    }
    return out;
}

// The child: prints its arguments after its mode.
int PrintArguments()
{
    // The program's name is already left out, so the first entry is the mode itself, which the + 1
    // skips. The mode was checked before this is called, so the list has at least that entry.
    const std::vector<std::string> arguments = CommandLineArgumentsUtf8();
    std::fputs(HexLines({ arguments.begin() + 1, arguments.end() }).c_str(), stdout);
    return 0;
}

void ChildrenGetTheirArgumentsInUtf8()
{
    struct Case
    {
        const wchar_t *tail;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { L"", {} },
        { L" \"two words\" plain", { "two words", "plain" } },
        { L" \x041C\x0440\x0430\x043C\x043E\x0440 \"\x0433\x0440\x0430\x043D\x0438\x0442 \x0438\"",
            { "Мрамор", "гранит и" } },
        { L" before a\xD800z after", { "before", "", "after" } },
        { L" \"\" \xD834\xDD1E", { "", "\xF0\x9D\x84\x9E" } },
    };
    for (const Case &c : cases) {
        // The program's path is quoted because it may contain spaces. Each tail brings its own
        // leading space, and an empty tail leaves the mode as the last argument.
        const std::wstring line = L"\"" + ThisProgram() + L"\" print-arguments" + c.tail;
        const Run run = RunProgram(ThisProgram(), line);
        CHECK_EQUAL(run.exitCode, 0);
        std::string output = run.output;
        // The child's standard output is in text mode, which writes a newline as a carriage return
        // and a newline.
        output.erase(std::remove(output.begin(), output.end(), '\r'), output.end());
        CHECK_EQUAL(output, HexLines(c.expected));
    }
}

// ---- the executable's resources ------------------------------------------------------------

std::wstring QueryVersionString(const std::vector<BYTE> &block, const wchar_t *name)
{
    // The block's name is the language and the code page in hexadecimal: 0409 and 04e4, which is
    // 1252. It must agree with the translation entry checked below.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
    void *value = nullptr;
    UINT length = 0;
    // A text that matches no expected value, so a missing entry fails its check without a null
    // pointer being read.
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length))
        return L"<missing>";
    return static_cast<const wchar_t *>(value);
}

#pragma pack(push, 2)
// Packed to two bytes to match the resource's layout of 14 bytes an entry. With normal alignment
// the DWORD would pad the struct to 16, and from the second entry on the fields would be read from
// the wrong place.
struct IconGroupEntry
{
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

void CarriesVersionManifestAndIcon()
{
    const std::wstring program = ProgramFolder() + L"lapidor.exe";
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), nullptr);
    CHECK(size > 0);
    std::vector<BYTE> block(size);
    CHECK(GetFileVersionInfoW(program.c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    CHECK(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    if (fixed) {
        // Each DWORD holds two numbers, the higher in the upper half: 1 and 0 here, 4 and 1208 in
        // the next. Together they are the same version as the text "1.0.4+1208" below.
        CHECK_EQUAL(fixed->dwFileVersionMS, DWORD((1 << 16) | 0));
        CHECK_EQUAL(fixed->dwFileVersionLS, DWORD((4 << 16) | 1208));
        CHECK_EQUAL(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
        CHECK_EQUAL(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
        CHECK_EQUAL(fixed->dwFileType, DWORD(VFT_APP));
    }
    const DWORD *translation = nullptr;
    CHECK(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
        reinterpret_cast<void **>(const_cast<DWORD **>(&translation)), &length));
    if (translation)
        CHECK_EQUAL(*translation, DWORD((1252 << 16) | 0x409));
    CHECK(QueryVersionString(block, L"FileVersion") == L"1.0.4+1208");
    CHECK(QueryVersionString(block, L"ProductVersion") == L"1.0.4+1208");
    CHECK(QueryVersionString(block, L"FileDescription") == L"lapidor");
    CHECK(QueryVersionString(block, L"InternalName") == L"lapidor");
    CHECK(QueryVersionString(block, L"ProductName") == L"lapidor");
    CHECK(QueryVersionString(block, L"OriginalFilename") == L"lapidor.exe");

    // Loaded as data, the program's code doesn't run and its dependencies aren't loaded, but its
    // resources can be read.
    const HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    CHECK(module != nullptr);
    if (!module)
        return;
    const HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    CHECK(manifest != nullptr);
    if (manifest) {
        // The resource is plain bytes without a guaranteed terminator, so the length comes from
        // its size.
        const std::string text(
            static_cast<const char *>(LockResource(LoadResource(module, manifest))),
            SizeofResource(module, manifest));
        for (const char *part : { "level=\"asInvoker\"", "uiAccess=\"false\"", ">PerMonitorV2<",
                 "Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"" })
            CHECK(text.find(part) != std::string::npos);
    }
    const HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(IDI_APP_ICON), MAKEINTRESOURCEW(14));
    CHECK(group != nullptr);
    if (group) {
        const auto *data = static_cast<const BYTE *>(LockResource(LoadResource(module, group)));
        // The header is three WORDs with the count as the last, so the count is at byte 4 and the
        // entries begin at byte 6.
        const WORD count = *reinterpret_cast<const WORD *>(data + 4);
        CHECK_EQUAL(count, WORD(10));
        std::vector<std::string> images;
        const auto *entries = reinterpret_cast<const IconGroupEntry *>(data + 6);
        // The second limit keeps a wrong count, already reported above, from leading the loop past
        // the ten expected entries.
        for (WORD i = 0; i < count && i < 10; ++i) {
            // One byte can't hold 256, so the format stores it as 0.
            const int side = entries[i].width == 0 ? 256 : entries[i].width;
            images.push_back(std::to_string(side) + "x"
                + std::to_string(entries[i].height == 0 ? 256 : entries[i].height) + "@"
                + std::to_string(entries[i].bitCount));
        }
        // The order of the images in the file doesn't matter. The sort is by text, which is why
        // 256x256 stands before 32x32 in the expected list.
        std::sort(images.begin(), images.end());
        CHECK_EQUAL(images,
            (std::vector<std::string> { "16x16@32", "16x16@4", "16x16@8", "256x256@32", "32x32@32",
                "32x32@4", "32x32@8", "48x48@32", "48x48@4", "48x48@8" }));
    }
    FreeLibrary(module);
}

// ---- lapidor.exe with the fake engine --------------------------------------------------------

std::wstring MakeFolder(const std::wstring &name)
{
    wchar_t temporary[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temporary);
    // The process id keeps runs at the same time apart. The temporary path already ends with a
    // backslash. A folder that exists already is simply used.
    const std::wstring folder
        = std::wstring(temporary) + name + L"-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

std::vector<std::string> ReadLines(const std::wstring &path)
{
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line))
        lines.push_back(line);
    return lines;
}

// A program folder with lapidor.exe and, unless told otherwise, the fake as data\app.dll.
struct Installation
{
    // Must be declared before the log: members are initialised in this order, and the log's path
    // is built from the folder.
    std::wstring folder;
    std::wstring log;

    explicit Installation(const std::wstring &name, bool withEngine = true)
        : folder(MakeFolder(name))
        , log(folder + L"\\engine.log")
    {
        CopyFileW(
            (ProgramFolder() + L"lapidor.exe").c_str(), (folder + L"\\lapidor.exe").c_str(), FALSE);
        CreateDirectoryW((folder + L"\\data").c_str(), nullptr);
        if (withEngine)
            CopyFileW((ProgramFolder() + L"fake_engine.dll").c_str(),
                (folder + L"\\data\\app.dll").c_str(), FALSE);
        // The fake engine appends to its log, so lines left by an earlier run would be taken for
        // this one's.
        DeleteFileW(log.c_str());
    }

    Run Start(
        const wchar_t *script, const std::wstring &arguments, const std::wstring &workingFolder)
    {
        // Set in this process, because the child is started without an environment of its own and
        // inherits this one. The values stay set until the next start replaces them.
        SetEnvironmentVariableW(L"LAPIDOR_FAKE_ENGINE", script);
        SetEnvironmentVariableW(L"LAPIDOR_FAKE_ENGINE_LOG", log.c_str());
        // The arguments are joined straight onto the program's name, so a text that isn't empty
        // must begin with a space.
        return RunProgram(folder + L"\\lapidor.exe", L"lapidor.exe" + arguments, workingFolder);
    }
};

std::vector<std::string> Registrations()
{
    std::vector<std::string> lines;
    // The order is part of the test. The host asks for one registrar and registers that plugin
    // before it goes on to the next name, so the two kinds of line alternate.
    for (const char *name : { "connectivity", "file_selector", "web_view", "secure_storage",
             "geolocation", "printing", "audio_recording", "share", "sqlite", "url_launcher" }) {
        lines.push_back(std::string("registrar ") + name);
        lines.push_back(std::string("register ") + name);
    }
    return lines;
}

void ShowsOnFirstFrameAndEndsWithZero()
{
    Installation installation(L"lapidor-program");
    // Started from another folder, it still finds its data beside itself.
    const std::wstring elsewhere = MakeFolder(L"lapidor-elsewhere");
    const Run run = installation.Start(
        L"dpi=144 exercise", L" \"two words\" \x041C\x0440\x0430\x043C\x043E\x0440", elsewhere);
    CHECK_EQUAL(run.exitCode, 0);

    std::vector<std::string> lines = ReadLines(installation.log);
    CHECK(lines.size() > 4);
    if (lines.size() <= 4)
        return;
    CHECK_EQUAL(lines[0], std::string("dpi monitor"));
    // The client size depends on the width of the window's borders, so the check asks just that a
    // size was given and that it isn't zero.
    CHECK(lines[1].rfind("create ", 0) == 0 && lines[1] != "create 0x0");
    const std::string library = "\\data\\app.dll";
    CHECK(lines[2].rfind("library ", 0) == 0 && lines[2].size() > library.size()
        && lines[2].compare(lines[2].size() - library.size(), library.size(), library) == 0);
    // Takes out the two lines that differ between machines, the client size and the full library
    // path, which were checked above. What is left can be compared exactly, order included.
    lines.erase(lines.begin() + 1, lines.begin() + 3);

    std::vector<std::string> expected
        = { "dpi monitor", "argument [two words]", "argument [Мрамор]" };
    for (const std::string &line : Registrations())
        expected.push_back(line);
    // The three "content fills" lines are the view after the first frame, after the resize and
    // after the DPI change. The frame's rectangle is 10,10 1280x720 scaled by the 1.5 of
    // "dpi=144".
    for (const char *line : { "frame callback set", "redraw",
             // Hidden at the scaled rectangle until the engine's first frame.
             "frame 15,15 1920x1080", "visible before frame 0", "visible after frame 1",
             "content fills", "content fills", "dpi-changed 40,50 1000x800", "content fills",
             "fonts",
             // The engine consumed the title change: the window kept its title.
             "title lapidor result 7",
             // Released while the window is being destroyed, before the loop ends.
             "destroy while window exists" })
        expected.push_back(line);
    CHECK_EQUAL(lines, expected);
}

// The fake closes the window without calling the frame callback, so nothing may show it. The
// program still ends with 0, and the last line shows that the controller was released.
void StaysHiddenWithoutAFrame()
{
    Installation installation(L"lapidor-no-frame");
    CHECK_EQUAL(installation.Start(L"noframe", L"", installation.folder).exitCode, 0);
    const std::vector<std::string> lines = ReadLines(installation.log);
    CHECK(std::find(lines.begin(), lines.end(), "visible before frame 0") != lines.end());
    CHECK(std::find(lines.begin(), lines.end(), "visible after frame 1") == lines.end());
    CHECK(!lines.empty() && lines.back() == "destroy while window exists");
}

void FailsWithOneWithoutEngineOrView()
{
    {
        Installation installation(L"lapidor-no-view");
        const Run run = installation.Start(L"noview", L"", installation.folder);
        CHECK_EQUAL(run.exitCode, 1);
        const std::vector<std::string> lines = ReadLines(installation.log);
        // Without a view the host must stop before it registers plugins or asks for a frame, yet
        // still release the controller it was given.
        CHECK(std::find(lines.begin(), lines.end(), "registrar connectivity") == lines.end());
        CHECK(std::find(lines.begin(), lines.end(), "redraw") == lines.end());
        CHECK(!lines.empty() && lines.back().rfind("destroy ", 0) == 0);
    }
    {
        Installation installation(L"lapidor-no-engine", false);
        CHECK_EQUAL(installation.Start(L"", L"", installation.folder).exitCode, 1);
        // Not a library at all.
        std::ofstream(std::filesystem::path(installation.folder + L"\\data\\app.dll"))
            << "not a library";
        CHECK_EQUAL(installation.Start(L"", L"", installation.folder).exitCode, 1);
        // A library without the engine's functions.
        CopyFileW((ProgramFolder() + L"fake_engine.dll").c_str(),
            (installation.folder + L"\\data\\fake_engine.dll").c_str(), FALSE);
        CHECK_EQUAL(installation.Start(L"", L"", installation.folder + L"\\data").exitCode, 1);
    }
}

// One entry of the table of cases. The group is matched against the program's first argument, and
// the name is what the result line prints.
struct Case
{
    const char *group;
    const char *name;
    void (*run)();
};

const Case allCases[] = {
    { "units", "ScaledRectangle", ScaledRectangle },
    { "units", "WideToUtf8Conversions", WideToUtf8Conversions },
    { "units", "SplitsCommandLines", SplitsCommandLines },
    { "units", "DarkTitleBarChoice", DarkTitleBarChoice },
    { "units", "OpensScaledHiddenAndShows", OpensScaledHiddenAndShows },
    { "units", "ClassLivesWithTheWindows", ClassLivesWithTheWindows },
    { "units", "DestroyedWindowEndsTheLoop", DestroyedWindowEndsTheLoop },
    { "units", "ChildrenGetTheirArgumentsInUtf8", ChildrenGetTheirArgumentsInUtf8 },
    { "units", "CarriesVersionManifestAndIcon", CarriesVersionManifestAndIcon },
    { "program", "ShowsOnFirstFrameAndEndsWithZero", ShowsOnFirstFrameAndEndsWithZero },
    { "program", "StaysHiddenWithoutAFrame", StaysHiddenWithoutAFrame },
    { "program", "FailsWithOneWithoutEngineOrView", FailsWithOneWithoutEngineOrView },
};

} // namespace

int wmain(int argc, wchar_t **argv)
{
    const std::string group = argc > 1 ? WideToUtf8(argv[1]) : std::string();
    // Handled before the cases, because one of them starts this same program in this mode and
    // reads its output.
    if (group == "print-arguments")
        return PrintArguments();
    int ran = 0;
    for (const Case &c : allCases) {
        // Without an argument the cases of both groups run.
        if (!group.empty() && group != c.group)
            continue;
        const int before = failures;
        c.run();
        ++ran;
        std::fprintf(stderr, "%s %s\n", failures == before ? "PASS" : "FAIL", c.name);
    }
    std::fprintf(stderr, "%d cases, %d failed checks\n", ran, failures);
    // A run without cases counts as a failure, so a misspelled group name can't pass for success.
    return ran > 0 && failures == 0 ? 0 : 1;
}
