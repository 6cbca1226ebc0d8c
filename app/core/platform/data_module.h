#pragma once

#include <QFunctionPointer>

namespace lapidor {

// An entry point of a module in the data folder, which is loaded with its first use and never
// unloaded (its widgets and pending events run its code until the process ends); null, with a
// warning in the log, when the module cannot be loaded or lacks the entry.
QFunctionPointer resolveDataModuleEntry(const char *file, const char *entry);

} // namespace lapidor
