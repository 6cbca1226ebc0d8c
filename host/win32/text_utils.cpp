/*
 * Gives the process a console for its output and hands out its command line as UTF-8 strings.
 * Splitting passes each argument through WideToUtf8, and a failed split or conversion shows up as
 * an empty result, not as an error.
 */
#include "text_utils.h"

#include "engine_library.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <io.h>
#include <iostream>

namespace lapidor::win32 {

void AttachDebugConsole(const EngineLibrary &engine)
{
    if (!AllocConsole())
        return;
    FILE *unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    engine.syncOutputStreams();
}

std::vector<std::string> CommandLineArgumentsUtf8()
{
    return SplitCommandLineUtf8(GetCommandLineW());
}

std::vector<std::string> SplitCommandLineUtf8(const wchar_t *commandLine)
{
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(commandLine, &count);
    if (!arguments)
        return {};
    std::vector<std::string> result;
    for (int i = 1; i < count; ++i)
        result.push_back(WideToUtf8(arguments[i]));
    LocalFree(arguments);
    return result;
}

std::string WideToUtf8(const wchar_t *text)
{
    if (!text)
        return {};
    // With -1 as the input length the count includes the terminator, hence the minus one: "é"
    // gives 3 - 1 = 2. Invalid UTF-16 gives 0 - 1 = -1, which the check below turns into an empty
    // string.
    const int length
        = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr)
        - 1;
    if (length <= 0)
        return {};
    std::string result(static_cast<std::size_t>(length), '\0');
    const int converted = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text,
        static_cast<int>(std::wcslen(text)), result.data(), length, nullptr, nullptr);
    if (converted == 0)
        return {};
    return result;
}

} // namespace lapidor::win32
