#include "core/offline/database/database_move.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <stdexcept>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace lapidor {

Q_DECLARE_LOGGING_CATEGORY(lcDatabase)

namespace {

constexpr QFileDevice::Permissions privateFileMode
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr int moveBusyTimeoutMs = 5000;
constexpr qint64 copyChunkBytes = qint64(1) << 20;

const QLatin1String ownerSuffix(".owner");

[[noreturn]] void failMove(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

void syncToDisk(QFile &file)
{
    if (!file.flush())
        failMove(QStringLiteral("Could not write %1: %2").arg(file.fileName(), file.errorString()));
#ifdef Q_OS_WIN
    const bool synced = ::_commit(file.handle()) == 0;
#else
    const bool synced = ::fsync(file.handle()) == 0;
#endif
    if (!synced)
        failMove(QStringLiteral("Could not sync %1 to disk").arg(file.fileName()));
}

// Makes a rename in the folder durable. Windows has no such step for folders.
bool syncFolder(const QString &folder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder)
    return true;
#else
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
#endif
}

void removeIfThere(const QString &path)
{
    if (QFileInfo::exists(path) && !QFile::remove(path))
        failMove(QStringLiteral("Could not remove %1").arg(path));
}

// Copies to a new owner-only file and syncs it; a file already at `to` is an error.
void copySynced(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        failMove(QStringLiteral("Could not read %1: %2").arg(from, source.errorString()));
    QFile target(to);
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly, privateFileMode))
        failMove(QStringLiteral("Could not create %1: %2").arg(to, target.errorString()));
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(copyChunkBytes);
        if (source.error() != QFileDevice::NoError)
            failMove(QStringLiteral("Could not read %1: %2").arg(from, source.errorString()));
        if (target.write(chunk) != chunk.size())
            failMove(QStringLiteral("Could not write %1: %2").arg(to, target.errorString()));
    }
    syncToDisk(target);
}

void renameOver(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    QFile::remove(to);
    const bool renamed = QFile::rename(from, to);
#else
    const bool renamed
        = ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
    if (!renamed)
        failMove(QStringLiteral("Could not rename %1 to %2").arg(from, to));
}

// Leaves the whole database in the one file: the write-ahead log written into it (or a hot
// rollback journal rolled back) and removed when the connection closes.
void foldLogIntoFile(const QString &path)
{
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE, moveBusyTimeoutMs);
        // The first read runs SQLite's recovery of what a crash left.
        db.execAndGet("SELECT COUNT(*) FROM sqlite_master");
        SQLite::Statement checkpoint(db, "PRAGMA wal_checkpoint(TRUNCATE)");
        if (checkpoint.executeStep() && checkpoint.getColumn(0).getInt() != 0)
            failMove(QStringLiteral("%1 is in use by another program").arg(path));
    }
    for (const char *suffix : { "-wal", "-journal" }) {
        const QFileInfo leftover(path + QLatin1String(suffix));
        if (leftover.exists() && leftover.size() > 0)
            failMove(QStringLiteral("%1 still has changes outside the file").arg(path));
    }
}

void removeOldFiles(const QString &from)
{
    for (const char *suffix : { "", "-wal", "-shm", "-journal", ".owner" }) {
        const QString path = from + QLatin1String(suffix);
        if (QFileInfo::exists(path) && !QFile::remove(path))
            qCWarning(lcDatabase) << "Could not remove" << path << "after moving it";
    }
}

} // namespace

QString databaseMoveTemporary(const QString &to)
{
    return to + QStringLiteral(".moving");
}

DatabaseMoveOutcome moveDatabaseFile(const QString &from, const QString &to)
{
    const QFileInfo old(from);
    const QFileInfo target(to);
    if (from.isEmpty() || old.absoluteFilePath() == target.absoluteFilePath())
        return DatabaseMoveOutcome::NothingToMove;
    const QString temporary = databaseMoveTemporary(to);
    const QString ownerTemporary = databaseMoveTemporary(to + ownerSuffix);
    // What a move that crashed before its rename left; the old file is still in charge.
    removeIfThere(temporary);
    removeIfThere(ownerTemporary);
    if (!old.exists())
        return DatabaseMoveOutcome::NothingToMove;
    if (target.exists()) {
        if (old.canonicalFilePath() == target.canonicalFilePath())
            return DatabaseMoveOutcome::NothingToMove;
        qCWarning(lcDatabase).nospace() << "A local database exists at both " << from << " and "
                                        << to << "; the second is used, the first is left as it is";
        return DatabaseMoveOutcome::KeptBoth;
    }
    const QString folder = target.absolutePath();
    if (!makePrivateFolder(folder))
        failMove(QStringLiteral("Could not prepare %1").arg(folder));

    foldLogIntoFile(from);
    copySynced(from, temporary);
    // The owner file goes first: until the database is renamed, a new move replaces it.
    if (QFileInfo::exists(from + ownerSuffix)) {
        copySynced(from + ownerSuffix, ownerTemporary);
        renameOver(ownerTemporary, to + ownerSuffix);
    } else {
        removeIfThere(to + ownerSuffix);
    }
    renameOver(temporary, to);
    // From here the new file is in charge.
    if (!syncFolder(folder))
        qCWarning(lcDatabase) << "Could not sync" << folder << "to disk";
    removeOldFiles(from);
    qCWarning(lcDatabase) << "Moved the local database from" << from << "to" << to;
    return DatabaseMoveOutcome::Moved;
}

} // namespace lapidor
