/*
 * Reads the queue and cache tables straight from a database file, and waits for background
 * database jobs to finish. Each reader opens its own read-only connection for the length of the
 * call, so it sees what has been committed to the file and cannot alter it.
 */
#include "support/database_file.h"

#include "core/offline/database/database_thread.h"
#include "core/utils/json.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <SQLiteCpp/SQLiteCpp.h>

namespace lapidor::test {

QList<QueueFileRow> readQueueRows(const QString &databasePath)
{
    SQLite::Database file(databasePath.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement query(file,
        "SELECT operation, entity_type, entity_id, payload FROM offline_queue ORDER BY id");
    QList<QueueFileRow> rows;
    while (query.executeStep()) {
        QueueFileRow row { QString::fromStdString(query.getColumn(0).getString()),
            QString::fromStdString(query.getColumn(1).getString()),
            QString::fromStdString(query.getColumn(2).getString()), std::nullopt };
        // Keeps a NULL payload apart from an empty one, which reading it as a string would not.
        if (!query.getColumn(3).isNull())
            row.payload = QString::fromStdString(query.getColumn(3).getString());
        rows.append(row);
    }
    return rows;
}

std::optional<nlohmann::ordered_json> readCachedJson(
    const QString &databasePath, const QString &entityType, const QString &entityId)
{
    SQLite::Database file(databasePath.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement query(file,
        "SELECT json_data FROM cached_entities WHERE entity_type = ? AND entity_id = ?");
    // Bound parameters count from 1, while result columns count from 0.
    query.bind(1, entityType.toStdString());
    query.bind(2, entityId.toStdString());
    if (!query.executeStep())
        return std::nullopt;
    return jsonParse(QByteArray::fromStdString(query.getColumn(0).getString()));
}

int countCachedRows(const QString &databasePath, const QString &entityType)
{
    SQLite::Database file(databasePath.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement query(file, "SELECT COUNT(*) FROM cached_entities WHERE entity_type = ?");
    query.bind(1, entityType.toStdString());
    // COUNT gives one row even when nothing matches, so the result needs no check and the answer
    // is then 0.
    query.executeStep();
    return query.getColumn(0).getInt();
}

bool drainDatabaseWork(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (DatabaseThread::unfinishedJobs() > 0) {
        // Checked only while jobs remain, so a timeout of 0 still succeeds when nothing is
        // pending.
        if (deadline.hasExpired())
            return false;
        // Events have to run here, since a waiting caller may need this thread's loop to resume;
        // the short sleep keeps the wait from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

} // namespace lapidor::test
