/*
 * Asks the desktop to reveal a file, trying the most precise way first. On Windows and macOS one
 * detached process does it. Elsewhere a worker first calls the session bus, and only if that fails
 * does it check through xdg-mime and the desktop entry whether the folder handler is a file
 * manager. The worker returns a number, and the coroutine turns it into the answer, opening the
 * folder itself in the fallback case.
 */
#include "core/platform/folder_opener.h"

#include "core/async/worker.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#ifdef LAPIDOR_HAS_DBUS
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#endif

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcFolderOpener, "lapidor.platform.folder", QtWarningMsg)

#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)

constexpr int helperTimeLimitMs = 5000;

#ifdef LAPIDOR_HAS_DBUS
// The file manager of the session, started by the bus when it is not running yet.
bool showItemsOverDBus(const QString &filePath)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    const bool running = bus.interface()->isServiceRegistered(service).value();
    // A service that is not running is still usable when the bus can start it, so only a name that
    // is neither registered nor activatable ends the attempt.
    if (!running && !bus.interface()->activatableServiceNames().value().contains(service))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(service,
        QStringLiteral("/org/freedesktop/FileManager1"), service, QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs, not paths, hence the file URL in a one-element list.
    call << QStringList { QUrl::fromLocalFile(filePath).toString() } << QString();
    // Blocks this thread for up to helperTimeLimitMs. A timeout also arrives as an error message,
    // so the caller then goes on to the fallback.
    const QDBusMessage reply = bus.call(call, QDBus::Block, helperTimeLimitMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qCWarning(lcFolderOpener) << "ShowItems failed:" << reply.errorName();
        return false;
    }
    return true;
}
#endif

// The desktop entry that opens folders, when it is a file manager.
bool folderHandlerIsFileManager()
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
        { QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("inode/directory") });
    // Also false when xdg-mime is not installed or does not finish in time; both count as having
    // no file manager.
    if (!query.waitForFinished(helperTimeLimitMs) || query.exitCode() != 0)
        return false;
    const QString id = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    // The id must be a bare file name, because it is appended to "applications/" below.
    if (id.isEmpty() || id.contains(u'/'))
        return false;
    const QString path = QStandardPaths::locate(
        QStandardPaths::GenericDataLocation, QStringLiteral("applications/") + id);
    QFile entry(path);
    if (path.isEmpty() || !entry.open(QIODevice::ReadOnly))
        return false;
    return desktopEntryIsFileManager(entry.read(64 * 1024));
}

#endif

} // namespace

bool desktopEntryIsFileManager(const QByteArray &entry)
{
    // The first Categories line decides and later ones are not read.
    // "Categories=System;FileManager;" loses its 11-character key and splits into "System",
    // "FileManager" and an empty item, which gives true.
    for (const QByteArray &line : entry.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.startsWith("Categories="))
            continue;
        const QList<QByteArray> categories = trimmed.mid(11).split(';');
        return categories.contains("FileManager") && !categories.contains("WebBrowser");
    }
    return false;
}

QCoro::Task<bool> DesktopFolderOpener::showInFolder(QString filePath)
{
    const QFileInfo file(filePath);
    if (!file.exists())
        co_return false;
#if defined(Q_OS_WIN)
    co_return QProcess::startDetached(QStringLiteral("explorer.exe"),
        { QStringLiteral("/select,") + QDir::toNativeSeparators(file.absoluteFilePath()) });
#elif defined(Q_OS_MACOS)
    // The result tells only that the process was started, not that a window appeared.
    co_return QProcess::startDetached(
        QStringLiteral("open"), { QStringLiteral("-R"), file.absoluteFilePath() });
#else
    const QString absolute = file.absoluteFilePath();
    // Both ways ask other programs and may wait for them: not on the UI thread.
    const int way = co_await onWorker([absolute] {
#ifdef LAPIDOR_HAS_DBUS
        if (showItemsOverDBus(absolute))
            return 1;
#endif
        // 1 means the bus call succeeded, 2 that the folder still has to be opened below, 0 that
        // no file manager was found.
        return folderHandlerIsFileManager() ? 2 : 0;
    });
    if (way == 2)
        co_return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath()));
    co_return way == 1;
#endif
}

const Provider<std::shared_ptr<FolderOpener>> folderOpenerProvider {
    [](Ref &) -> std::shared_ptr<FolderOpener> { return std::make_shared<DesktopFolderOpener>(); },
    "folderOpenerProvider"
};

} // namespace lapidor
