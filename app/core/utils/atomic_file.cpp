/*
 * Replaces a file through a sibling that is written, flushed and closed before it is renamed over
 * the target. Until the rename the target is untouched, so a failure at an earlier step costs only
 * the sibling.
 */
#include "core/utils/atomic_file.h"

#include <QFileInfo>

#include <filesystem>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace lapidor {

void flushToDisk(QFile &file)
{
    if (!file.flush())
        throw std::runtime_error(file.errorString().toStdString());
#ifdef Q_OS_UNIX
    // flush() only hands Qt's buffer to the system; fsync waits until the system has written it
    // out.
    if (::fsync(file.handle()) != 0)
        throw std::runtime_error("fsync failed");
#endif
}

void writeFileAtomic(const QString &path, const QByteArray &text)
{
    const QString part = path + QStringLiteral(".part");
    try {
        QFile file(part);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error(
                QStringLiteral("cannot write %1: %2").arg(part, file.errorString()).toStdString());
        if (file.write(text) != text.size())
            throw std::runtime_error(
                QStringLiteral("cannot write %1: %2").arg(part, file.errorString()).toStdString());
        flushToDisk(file);
        file.close();
        std::error_code error;
        // Unlike QFile::rename, this replaces an existing target.
        std::filesystem::rename(part.toStdU16String(), path.toStdU16String(), error);
        if (error)
            throw std::runtime_error(QStringLiteral("cannot replace %1: %2")
                                         .arg(path, QString::fromStdString(error.message()))
                                         .toStdString());
    } catch (...) {
        // The QFile went out of scope with the try block, so it is closed before the removal.
        if (QFileInfo::exists(part))
            QFile::remove(part);
        throw;
    }
}

} // namespace lapidor
