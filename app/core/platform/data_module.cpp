/*
 * Turns a module's file name and an entry name into a function pointer by loading the library from
 * the data folder; callers cast the result to the entry's real type and must handle null.
 */
#include "core/platform/data_module.h"

#include "core/utils/app_assets.h"

#include <QDir>
#include <QLibrary>
#include <QLoggingCategory>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcDataModule, "lapidor.platform.module")

} // namespace

QFunctionPointer resolveDataModuleEntry(const char *file, const char *entry)
{
    QLibrary library(QDir(appDataDir()).filePath(QString::fromLatin1(file)));
    // Set before load(), since the hints take effect when the library is loaded.
    library.setLoadHints(QLibrary::PreventUnloadHint);
    if (!library.load()) {
        qCWarning(lcDataModule, "The module %s could not be loaded: %s", file,
            qUtf8Printable(library.errorString()));
        return nullptr;
    }
    const QFunctionPointer function = library.resolve(entry);
    if (!function)
        qCWarning(lcDataModule, "The module %s has no entry point %s", file, entry);
    return function;
}

} // namespace lapidor
