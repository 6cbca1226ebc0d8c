#pragma once

#include "core/offline/database/database_thread.h"

#include <QString>

#include <memory>

namespace lapidor {

// The version recorded in SQLite's user_version. A version 1 file is upgraded in place (the
// queue's idempotency key column); a file with any other non-zero version is refused.
inline constexpr int appDatabaseSchemaVersion = 2;

// The application's database file: "lapidor.db" in the user's documents folder.
QString defaultDatabasePath();

// A lazy connection to the database file: nothing is opened until the first statement, which
// opens the file on the connection's own thread (creating the file, owner-only, and its folder
// when absent) and sets up the schema of a new file. A locked file is waited for a few seconds.
std::shared_ptr<DatabaseThread> createDatabaseConnection();
std::shared_ptr<DatabaseThread> createDatabaseConnection(const QString &filePath);

// Opens the file now, on the calling thread, with the same checks; the connection's opener.
std::unique_ptr<SQLite::Database> openAppDatabaseFile(const QString &filePath);

} // namespace lapidor
