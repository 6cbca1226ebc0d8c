#pragma once

#include "core/offline/database/database_thread.h"

#include <QString>

#include <memory>

namespace lapidor {

// The version recorded in SQLite's user_version. Version 1 to 3 files are upgraded in place
// (the queue's idempotency key column, the cache's list columns, the index of queue rows by
// record); a file with any other non-zero version is refused.
inline constexpr int appDatabaseSchemaVersion = 4;

// The application's database file: "lapidor.db" in the application's data folder. Not in the
// user's documents: a file dialog or a sync tool there opens and closes the file, and closing
// any descriptor of it drops this process's locks on it, so that another reader can delete the
// live write-ahead log.
QString defaultDatabasePath();
// Where earlier versions kept it: "lapidor.db" in the documents folder; empty without one.
QString previousDatabasePath();

// A lazy connection to the database file: nothing is opened until the first statement, which
// opens the file on the connection's own thread (creating the file, owner-only, and its folder
// when absent) and sets up the schema of a new file. A locked file is waited for a few seconds.
// Without arguments: the default file, moved from its previous place first.
std::shared_ptr<DatabaseThread> createDatabaseConnection();
std::shared_ptr<DatabaseThread> createDatabaseConnection(const QString &filePath);
// As above, but before the first open a database kept at previousPath is moved to filePath
// (moveDatabaseFile), once per run for the pair, on the connection's thread. When that move
// fails the old file stays in use for the run, so that no connection opens an empty file
// beside it, or moves a file another connection has open.
std::shared_ptr<DatabaseThread> createDatabaseConnection(
    const QString &filePath, const QString &previousPath);

// Every commit is synced to disk before it returns (synchronous=FULL), unless a RelaxedSync
// is alive: in WAL mode a commit then is atomic but may be lost (never torn) by a power cut,
// until the next synced commit or checkpoint makes it and every earlier one durable.
void setSynchronousFull(SQLite::Database &db, bool full);

// Commits made while it lives skip the sync (synchronous=NORMAL); for writes that the next run
// can make again without loss: a pull's cache pages (the pull fetches them again), a replayed
// queue row's "done" mark (the row is sent again with the same idempotency key, and the server
// answers the repeat as a replay). Never for a change the user was told is saved.
class RelaxedSync
{
public:
    explicit RelaxedSync(SQLite::Database &db);
    ~RelaxedSync();
    RelaxedSync(const RelaxedSync &) = delete;
    RelaxedSync &operator=(const RelaxedSync &) = delete;

private:
    SQLite::Database &m_db;
};

// Opens the file now, on the calling thread, with the same checks; the connection's opener.
std::unique_ptr<SQLite::Database> openAppDatabaseFile(const QString &filePath);

} // namespace lapidor
