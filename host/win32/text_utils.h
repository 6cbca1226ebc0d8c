#pragma once

#include <string>
#include <vector>

namespace lapidor::win32 {

struct EngineLibrary;

// Opens a console of the process's own and points the standard streams (the host's and the
// engine's) at it.
void AttachDebugConsole(const EngineLibrary &engine);

// The process's command-line arguments without the program path, in UTF-8.
std::vector<std::string> CommandLineArgumentsUtf8();

// The arguments of a given command line, split by the shell's rules, the first element (the
// program path) left out. Empty when the line cannot be split. An element that is not valid
// UTF-16 keeps its position as an empty string.
std::vector<std::string> SplitCommandLineUtf8(const wchar_t *commandLine);

// UTF-8 of a null-terminated UTF-16 text; empty for null and for text that is not valid UTF-16.
std::string WideToUtf8(const wchar_t *text);

} // namespace lapidor::win32
