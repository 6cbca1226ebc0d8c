/*
 * Locates the program's data folder, reads files from it and lists what lies under its assets
 * folder. The reader and the manifest both start from appDataDir(), so a path from the manifest
 * can be passed straight to readAppAsset().
 */
#include "core/utils/app_assets.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <iterator>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace lapidor {

namespace {

// Any address inside this library finds the library's file.
QString libraryFolder()
{
#ifdef Q_OS_WIN
    HMODULE module = nullptr;
    // The unchanged reference count means that no FreeLibrary is owed for this handle.
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&libraryFolder), &module))
        return {};
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(module, path, DWORD(std::size(path)));
    // A path that does not fit is cut and its length given as the buffer size, so that value
    // counts as a failure.
    if (length == 0 || length >= std::size(path))
        return {};
    return QFileInfo(QString::fromWCharArray(path, int(length))).absolutePath();
#else
    Dl_info info {};
    if (dladdr(reinterpret_cast<void *>(&libraryFolder), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
#endif
}

} // namespace

QString appDataDir()
{
    // Read on every call, so the variable overrides the library's folder even after that was
    // looked up.
    const QString configured = qEnvironmentVariable("LAPIDOR_DATA_DIR");
    if (!configured.isEmpty())
        return QDir::cleanPath(configured);
    // Looked up once: dladdr searches the library's whole symbol table, and every asset asks.
    static const QString folder = libraryFolder();
    return folder;
}

QByteArray readAppAsset(const QString &relativePath)
{
    QFile file(QDir(appDataDir()).filePath(relativePath));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot read %1: %2")
                                     .arg(relativePath, file.errorString())
                                     .toStdString());
    return file.readAll();
}

QStringList appAssetManifest()
{
    const QDir data(appDataDir());
    QStringList paths;
    QDirIterator it(data.filePath(QStringLiteral("assets")), QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << data.relativeFilePath(it.next());
    // QDirIterator promises no order; sorting keeps the list the same for the same files.
    paths.sort();
    return paths;
}

} // namespace lapidor
