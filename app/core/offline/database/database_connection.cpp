#include "core/offline/database/database_connection.h"
#include "core/offline/database/database_move.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <SQLiteCpp/Transaction.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace lapidor {

Q_LOGGING_CATEGORY(lcDatabase, "lapidor.database", QtWarningMsg)

namespace {

// A second connection to the file (one exists for a while after a sign-out reset) waits this
// long for a lock instead of failing at once with SQLITE_BUSY.
constexpr int busyTimeoutMs = 5000;

constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Owner-only mode for a file that exists; QFile reports the owner's bits also as the user's.
void tightenMode(const QString &path)
{
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
        | QFileDevice::ExeOther;
    QFile file(path);
    if (file.exists() && (file.permissions() & others) && !file.setPermissions(ownerOnly))
        qCWarning(lcDatabase) << "Could not restrict the mode of" << path << file.errorString();
}

// The file holds personal data: it is created readable by its owner only, before SQLite opens
// it, and an older file is tightened. SQLite gives its journal files the database file's mode.
void restrictToOwner(const QString &filePath)
{
    QFile file(filePath);
    if (!file.exists() && !file.open(QIODevice::ReadWrite, ownerOnly))
        qCWarning(lcDatabase) << "Could not create" << filePath << file.errorString();
    file.close();
    for (const char *suffix : { "", "-journal", "-wal", "-shm" })
        tightenMode(filePath + QLatin1String(suffix));
}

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

// Version 3: the list columns beside each cached row (see CachedRowIndex) and the one index
// that covers the lists' queries, so that they never read a row's JSON pages. The columns of
// rows already stored stay empty until their feature first indexes them.
constexpr const char *addListColumns[] = {
    R"(ALTER TABLE "cached_entities" ADD COLUMN "list_state" INTEGER NULL;)",
    R"(ALTER TABLE "cached_entities" ADD COLUMN "owner_id" TEXT NULL;)",
    R"(ALTER TABLE "cached_entities" ADD COLUMN "status" TEXT NULL;)",
    R"(ALTER TABLE "cached_entities" ADD COLUMN "search_text" TEXT NULL;)",
    R"(ALTER TABLE "cached_entities" ADD COLUMN "phone" TEXT NULL;)",
    R"(ALTER TABLE "cached_entities" ADD COLUMN "email" TEXT NULL;)",
    R"(ALTER TABLE "cached_entities" ADD COLUMN "phone_key" TEXT NULL;)",
    R"(ALTER TABLE "cached_entities" ADD COLUMN "sort_time" INTEGER NULL;)",
    R"(CREATE INDEX "cached_entities_list" ON "cached_entities" ("entity_type", "list_state", )"
    R"("owner_id", "status", "sort_time", "search_text", "phone", "email", "phone_key", )"
    R"("entity_id");)",
};

// Version 4: the queue rows that name a record, found without reading the queue: a replay asks
// of every record it reads again whether a pending row names it. Not limited to pending rows:
// then marking a row done, once per replayed row, leaves the index as it is.
constexpr const char *addRecordIndex
    = R"(CREATE INDEX "offline_queue_record" ON "offline_queue" ("entity_type", "entity_id");)";

void prepareSchema(SQLite::Database &db)
{
    const int version = db.execAndGet("PRAGMA user_version").getInt();
    if (version == appDatabaseSchemaVersion)
        return;
    if (version < 0 || version > 3)
        throw std::runtime_error("Unsupported database schema version " + std::to_string(version)
            + " (this build uses " + std::to_string(appDatabaseSchemaVersion) + ")");
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    if (version == 0) {
        db.exec(createCachedEntities);
        db.exec(createOfflineQueue);
        db.exec(createSyncMetadata);
    } else if (version == 1) {
        db.exec(addIdempotencyKey);
    }
    if (version < 3) {
        for (const char *statement : addListColumns)
            db.exec(statement);
    }
    db.exec(addRecordIndex);
    // PRAGMA takes no bound parameters; the value is our own constant.
    db.exec("PRAGMA user_version = " + std::to_string(appDatabaseSchemaVersion));
    transaction.commit();
}

// The file the connections over filePath open: the move from previousPath is tried once per run,
// by the first of them to open.
QString settledDatabasePath(const QString &filePath, const QString &previousPath)
{
    static std::mutex mutex;
    static std::map<std::pair<QString, QString>, QString> settled;
    const std::lock_guard lock(mutex);
    const std::pair key(filePath, previousPath);
    if (const auto found = settled.find(key); found != settled.end())
        return found->second;
    QString path = filePath;
    try {
        moveDatabaseFile(previousPath, filePath);
    } catch (const std::exception &e) {
        if (QFileInfo::exists(previousPath) && !QFileInfo::exists(filePath))
            path = previousPath;
        qCWarning(lcDatabase).nospace()
            << "Could not move the local database from " << previousPath << " to " << filePath
            << " (" << e.what() << "); this run uses " << path;
    }
    settled.emplace(key, path);
    return path;
}

} // namespace

void setSynchronousFull(SQLite::Database &db, bool full)
{
    // Kept prepared: a replay switches around each row's mark.
    static const std::string fullSql = "PRAGMA synchronous = FULL";
    static const std::string normalSql = "PRAGMA synchronous = NORMAL";
    const CachedStatement statement(db, full ? fullSql : normalSql);
    statement->exec();
}

RelaxedSync::RelaxedSync(SQLite::Database &db)
    : m_db(db)
{
    setSynchronousFull(m_db, false);
}

RelaxedSync::~RelaxedSync()
{
    try {
        setSynchronousFull(m_db, true);
    } catch (const std::exception &e) {
        qCWarning(lcDatabase) << "Could not restore full synchronous commits:" << e.what();
    }
}

QString defaultDatabasePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("lapidor.db"));
}

QString previousDatabasePath()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QString() : QDir(documents).filePath(QStringLiteral("lapidor.db"));
}

std::unique_ptr<SQLite::Database> openAppDatabaseFile(const QString &filePath)
{
    makePrivateFolder(QFileInfo(filePath).absolutePath());
    restrictToOwner(filePath);
    auto db = std::make_unique<SQLite::Database>(
        filePath.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, busyTimeoutMs);
    // Write-ahead log: a commit appends to "<file>-wal" instead of rewriting pages and syncing a
    // rollback journal, and a second connection reads while one writes. The mode stays with
    // the file once set.
    db->exec("PRAGMA journal_mode = WAL");
    setSynchronousFull(*db, true);
    prepareSchema(*db);
    return db;
}

std::shared_ptr<DatabaseThread> createDatabaseConnection()
{
    return createDatabaseConnection(defaultDatabasePath(), previousDatabasePath());
}

std::shared_ptr<DatabaseThread> createDatabaseConnection(const QString &filePath)
{
    return std::make_shared<DatabaseThread>(
        [filePath] { return openAppDatabaseFile(filePath); }, filePath);
}

std::shared_ptr<DatabaseThread> createDatabaseConnection(
    const QString &filePath, const QString &previousPath)
{
    return std::make_shared<DatabaseThread>(
        [filePath, previousPath] {
            // The data folder holds only what the program keeps for itself.
            makePrivateFolder(QFileInfo(filePath).absolutePath());
            return openAppDatabaseFile(settledDatabasePath(filePath, previousPath));
        },
        filePath);
}

} // namespace lapidor
