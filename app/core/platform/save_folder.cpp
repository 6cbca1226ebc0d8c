/*
 * Chooses and remembers the folder where saves start. A candidate has to pass usable(), which
 * joins the writability check with the data folder check, and the remembered folder lives in the
 * local settings.
 */
#include "core/platform/save_folder.h"

#include "core/storage/local_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace lapidor {

namespace {

const QString lastSaveFolderKey = QStringLiteral("files/lastSaveFolder");

QString comparablePath(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // The canonical path resolves symbolic links, so a link to the data folder is recognised too.
    // It is empty for a path that does not exist, hence the cleaned absolute path instead.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool usable(const QString &folder)
{
    return !folder.isEmpty() && isWritableFolder(folder) && !insideDataFolder(folder);
}

} // namespace

bool isWritableFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}

bool insideDataFolder(const QString &path)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty() || path.isEmpty())
        return false;
    const QString dataPath = comparablePath(data);
    const QString folder = comparablePath(path);
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity caseSensitivity = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity caseSensitivity = Qt::CaseSensitive;
#endif
    // The added slash keeps siblings apart: with data in "/d/app", "/d/app/x" is inside but
    // "/d/app2" is not.
    return folder.compare(dataPath, caseSensitivity) == 0
        || folder.startsWith(dataPath + QLatin1Char('/'), caseSensitivity);
}

QString startingSaveFolder()
{
    const QString candidates[] = { localSetting(lastSaveFolderKey).toString(),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QDir::homePath() };
    for (const QString &folder : candidates) {
        if (usable(folder))
            return QDir::cleanPath(folder);
    }
    return QDir::homePath();
}

void rememberSaveFolder(const QString &folder)
{
    const QString cleaned = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // Writes the setting only when the folder has changed.
    if (cleaned != localSetting(lastSaveFolderKey).toString())
        setLocalSetting(lastSaveFolderKey, cleaned);
}

} // namespace lapidor
