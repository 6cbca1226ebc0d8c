/*
 * Writes files and makes folders that only their owner can use. writePrivateFile fills a
 * QSaveFile, which takes the target's place only on commit, and reports failure by exception.
 * makePrivateFolder and restrictFileToOwner give the narrow mode at creation, then check the mode
 * of whatever is there, and report failure by false and a warning in the log.
 */
#include "core/utils/private_file.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

#include <stdexcept>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcPrivateFile, "lapidor.utils.private", QtWarningMsg)

constexpr QFileDevice::Permissions ownerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions ownerFolder = ownerFile | QFileDevice::ExeOwner;
// Only these bits trigger a change of mode, so a folder or file already tighter than the owner
// mode is left alone.
constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
    | QFileDevice::ExeOther;

std::runtime_error privateFileError(const QString &what, const QString &path, const QString &why)
{
    return std::runtime_error(
        (what + QStringLiteral(" ") + path + QStringLiteral(": ") + why).toStdString());
}

} // namespace

void writePrivateFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw privateFileError(QStringLiteral("cannot write"), path, file.errorString());
    // The temporary file becomes the file: it is private before a byte is written.
    if (!file.setPermissions(ownerFile))
        throw privateFileError(QStringLiteral("cannot restrict"), path, file.errorString());
    // After a short write or a failed commit the old file stays: QSaveFile discards its temporary
    // file when it was not committed.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw privateFileError(QStringLiteral("cannot write"), path, file.errorString());
    // The new content is already in place here, so this exception means a written file whose mode
    // could not be set. The static call offers no error text.
    if (!QFile::setPermissions(path, ownerFile))
        throw privateFileError(QStringLiteral("cannot restrict"), path, QString());
}

bool makePrivateFolder(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QFileInfo info(folder);
    if (!info.isDir()) {
        // mkdir also fails when another process has made the folder meanwhile; the second isDir
        // check accepts that, and the mode check further down still covers it.
        const QString parent = info.absolutePath();
        // Made with its mode at once: a folder made open and narrowed after could be entered
        // by someone else in between.
        if (!QDir().mkpath(parent)
            || !(QDir().mkdir(info.absoluteFilePath(), ownerFolder) || QFileInfo(folder).isDir())) {
            qCWarning(lcPrivateFile) << "Could not create" << folder;
            return false;
        }
    }
    // A fresh QFileInfo, because info may have cached the state before the folder was made.
    if ((QFileInfo(folder).permissions() & others) && !QFile::setPermissions(folder, ownerFolder)) {
        qCWarning(lcPrivateFile) << "Could not restrict the mode of" << folder;
        return false;
    }
    return true;
}

bool restrictFileToOwner(const QString &path)
{
    QFile file(path);
    if (!file.exists()) {
        // ReadWrite creates the file but does not truncate one that appeared after the exists
        // check.
        if (!file.open(QIODevice::ReadWrite, ownerFile)) {
            qCWarning(lcPrivateFile) << "Could not create" << path << file.errorString();
            return false;
        }
        file.close();
    }
    if ((file.permissions() & others) && !file.setPermissions(ownerFile)) {
        qCWarning(lcPrivateFile) << "Could not restrict the mode of" << path << file.errorString();
        return false;
    }
    return true;
}

} // namespace lapidor
