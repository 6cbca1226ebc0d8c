#include "core/offline/database/database_connection.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <SQLiteCpp/Transaction.h>

#include <stdexcept>
#include <string>

namespace lapidor {

namespace {

// Identifiers quoted, each column: name, type, NULL or NOT NULL, default, constraint.
constexpr const char *createCachedEntities
    = R"(CREATE TABLE IF NOT EXISTS "cached_entities" ()"
      R"("entity_type" TEXT NOT NULL, "entity_id" TEXT NOT NULL, "json_data" TEXT NOT NULL, )"
      R"("synced_at" INTEGER NOT NULL, PRIMARY KEY ("entity_type", "entity_id"));)";

constexpr const char *createOfflineQueue
    = R"(CREATE TABLE IF NOT EXISTS "offline_queue" ()"
      R"("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "operation" TEXT NOT NULL, )"
      R"("entity_type" TEXT NOT NULL, "entity_id" TEXT NULL, "payload" TEXT NULL, )"
      R"("created_at" INTEGER NOT NULL, )"
      R"("synced" INTEGER NOT NULL DEFAULT 0 CHECK ("synced" IN (0, 1)), )"
      R"("error_message" TEXT NULL, "idempotency_key" TEXT NULL);)";

// Version 1 files: the queue rows get their idempotency key lazily, before their first send.
constexpr const char *addIdempotencyKey
    = R"(ALTER TABLE "offline_queue" ADD COLUMN "idempotency_key" TEXT NULL;)";

constexpr const char *createSyncMetadata
    = R"(CREATE TABLE IF NOT EXISTS "sync_metadata" ()"
      R"("entity_type" TEXT NOT NULL, "last_synced_at" INTEGER NOT NULL, )"
      R"(PRIMARY KEY ("entity_type"));)";

void prepareSchema(SQLite::Database &db)
{
    const int version = db.execAndGet("PRAGMA user_version").getInt();
    if (version == appDatabaseSchemaVersion)
        return;
    if (version != 0 && version != 1)
        throw std::runtime_error("Unsupported database schema version " + std::to_string(version)
            + " (this build uses " + std::to_string(appDatabaseSchemaVersion) + ")");
    SQLite::Transaction transaction(db);
    if (version == 1) {
        db.exec(addIdempotencyKey);
    } else {
        db.exec(createCachedEntities);
        db.exec(createOfflineQueue);
        db.exec(createSyncMetadata);
    }
    // PRAGMA takes no bound parameters; the value is our own constant.
    db.exec("PRAGMA user_version = " + std::to_string(appDatabaseSchemaVersion));
    transaction.commit();
}

} // namespace

QString defaultDatabasePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("lapidor.db"));
}

std::unique_ptr<SQLite::Database> openAppDatabaseFile(const QString &filePath)
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    auto db = std::make_unique<SQLite::Database>(
        filePath.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    prepareSchema(*db);
    return db;
}

std::shared_ptr<DatabaseThread> createDatabaseConnection()
{
    return createDatabaseConnection(defaultDatabasePath());
}

std::shared_ptr<DatabaseThread> createDatabaseConnection(const QString &filePath)
{
    return std::make_shared<DatabaseThread>(
        [filePath] { return openAppDatabaseFile(filePath); }, filePath);
}

} // namespace lapidor
