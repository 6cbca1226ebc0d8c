/*
 * Keeps a small text record of whose data the local database holds, in a file beside it. Reading,
 * writing and removing each first ask the database connection for its file name, then work on that
 * name plus ".owner"; an empty name means no record. File errors are thrown, while an absent
 * record is a normal result.
 */
#include "core/offline/database/local_data_owner.h"

#include "core/platform/platform_error.h"

#include <QFile>
#include <QSaveFile>
#include <SQLiteCpp/Database.h>

namespace lapidor {

namespace {

QCoro::Task<QString> ownerFilePath(std::shared_ptr<AppDatabase> database)
{
    // The job opens the database if needed, so a failed open throws here, and the name is that of
    // the file really in use. It is returned as a copy, safe to use off the database thread.
    const std::string file = co_await database->connection()->run(
        [](SQLite::Database &db) { return db.getFilename(); });
    if (file.empty())
        co_return QString();
    co_return QString::fromStdString(file) + QStringLiteral(".owner");
}

} // namespace

QString localDataOwnerKey(const QString &tenantId, const QString &userId)
{
    return tenantId + QLatin1Char('/') + userId;
}

QCoro::Task<std::optional<QString>> readLocalDataOwner(std::shared_ptr<AppDatabase> database)
{
    const QString path = co_await ownerFilePath(database);
    if (path.isEmpty())
        co_return std::nullopt;
    QFile file(path);
    if (!file.exists())
        co_return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError(QStringLiteral("Could not read %1: %2").arg(path, file.errorString()));
    const QString owner = QString::fromUtf8(file.readAll()).trimmed();
    // A blank file counts as no owner.
    if (owner.isEmpty())
        co_return std::nullopt;
    co_return owner;
}

QCoro::Task<void> writeLocalDataOwner(std::shared_ptr<AppDatabase> database, QString owner)
{
    const QString path = co_await ownerFilePath(database);
    if (path.isEmpty())
        co_return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw PlatformError(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The result needs no check: QSaveFile remembers a failed write and commit() then fails,
    // leaving the previous record intact.
    file.write(owner.toUtf8());
    if (!file.commit())
        throw PlatformError(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()));
}

QCoro::Task<void> removeLocalDataOwner(std::shared_ptr<AppDatabase> database)
{
    const QString path = co_await ownerFilePath(database);
    if (path.isEmpty() || !QFile::exists(path))
        co_return;
    if (!QFile::remove(path))
        throw PlatformError(QStringLiteral("Could not remove %1").arg(path));
}

} // namespace lapidor
