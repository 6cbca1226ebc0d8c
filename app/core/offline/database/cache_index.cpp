/*
 * Fills the list columns of cached rows from their JSON and reads those texts back by id. A null
 * list state marks a row as still to be indexed, so a fill handles just the rows written or reset
 * since the last one. It first collects each row's index in memory, then writes them all in one
 * transaction. The registry of indexers is shared under a mutex, while the SQL runs outside that
 * lock.
 */
#include "core/offline/database/cache_index.h"

#include "core/offline/database/database_thread.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <sqlite3.h>

#include <vector>

namespace lapidor {

namespace {

// The empty case binds NULL explicitly, because a reset keeps old bindings and the previous row's
// value would otherwise be stored again.
void bindOptional(SQLite::Statement &statement, int index, const std::optional<std::string> &text)
{
    if (text)
        statement.bindNoCopy(index, *text);
    else
        statement.bind(index);
}

void writeIndexes(SQLite::Database &db, const std::string &type,
    const std::vector<std::pair<std::string, CachedRowIndex>> &rows)
{
    SQLite::Statement update(db,
        R"(UPDATE "cached_entities" SET "list_state" = ?, "owner_id" = ?, "status" = ?, )"
        R"("search_text" = ?, "phone" = ?, "email" = ?, "phone_key" = ?, "sort_time" = ? )"
        R"(WHERE "entity_type" = ? AND "entity_id" = ?)");
    // Bound once for all rows, since reset leaves bindings in place; the text is not copied, so
    // type must outlive the statement.
    update.bindNoCopy(9, type);
    for (const auto &[id, index] : rows) {
        update.bind(1, static_cast<int>(index.state));
        bindOptional(update, 2, index.ownerId);
        bindOptional(update, 3, index.status);
        bindOptional(update, 4, index.searchText);
        bindOptional(update, 5, index.phone);
        bindOptional(update, 6, index.email);
        bindOptional(update, 7, index.phoneKey);
        if (index.sortTime)
            update.bind(8, static_cast<int64_t>(*index.sortTime));
        else
            update.bind(8);
        update.bindNoCopy(10, id);
        update.exec();
        update.reset();
    }
}

} // namespace

// The backslash is escaped as well, being the escape character itself: 5%_a becomes %5\%\_a%.
// Empty text gives %%, which matches any text that is not NULL.
QString likeContaining(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += u'%';
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    escaped += u'%';
    return escaped;
}

void fillCacheIndex(SQLite::Database &db, const QString &entityType, CacheIndexer indexer)
{
    const std::string type = entityType.toStdString();
    std::vector<std::pair<std::string, CachedRowIndex>> rows;
    {
        // Asked before every list read: kept prepared.
        const CachedStatement cached(db,
            R"(SELECT "entity_id", "json_data" FROM "cached_entities" )"
            R"(WHERE "entity_type" = ? AND "list_state" IS NULL)");
        SQLite::Statement &select = *cached;
        select.bindNoCopy(1, type);
        while (select.executeStep()) {
            const SQLite::Column text = select.getColumn(1);
            CachedRowIndex index;
            try {
                index = indexer(std::string(text.getText(), size_t(text.getBytes())));
            } catch (const std::exception &) {
                // The default state is NotARecord, which is stored as 3 and not NULL, so the row
                // is not picked up again by the next fill.
                index = CachedRowIndex {}; // reported by the read as it finds it
            }
            rows.emplace_back(select.getColumn(0).getString(), std::move(index));
        }
    }
    if (rows.empty())
        return;
    // Autocommit is off while a transaction is open, and SQLite refuses to begin a second one
    // inside it.
    if (sqlite3_get_autocommit(db.getHandle()) == 0) {
        writeIndexes(db, type, rows); // inside the caller's transaction
        return;
    }
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    writeIndexes(db, type, rows);
    transaction.commit();
}

void CacheIndexers::set(const QString &entityType, CacheIndexer indexer)
{
    const std::lock_guard lock(m_mutex);
    m_indexers[entityType] = indexer;
}

void CacheIndexers::fillAll(SQLite::Database &db) const
{
    std::map<QString, CacheIndexer> indexers;
    {
        const std::lock_guard lock(m_mutex);
        // Copied so that set() never waits for the indexing.
        indexers = m_indexers;
    }
    for (const auto &[type, indexer] : indexers)
        fillCacheIndex(db, type, indexer);
}

std::vector<CachedText> readCachedTexts(
    SQLite::Database &db, const QString &entityType, const QStringList &ids)
{
    std::vector<CachedText> rows;
    rows.reserve(size_t(ids.size()));
    const std::string type = entityType.toStdString();
    const CachedStatement cached(db,
        R"(SELECT "json_data" FROM "cached_entities" WHERE "entity_type" = ? AND "entity_id" = ?)");
    SQLite::Statement &select = *cached;
    select.bindNoCopy(1, type);
    for (const QString &id : ids) {
        // bind copies the text, which is needed here because the temporary string dies with this
        // statement.
        select.bind(2, id.toStdString());
        if (select.executeStep()) {
            const SQLite::Column text = select.getColumn(0);
            rows.push_back({ id, std::string(text.getText(), size_t(text.getBytes())) });
        }
        // A statement must be reset before it takes the next id; a repeated id gives its row
        // again.
        select.reset();
    }
    return rows;
}

} // namespace lapidor
