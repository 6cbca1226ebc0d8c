#pragma once

#include <QString>
#include <QStringList>

#include <SQLiteCpp/Database.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lapidor {

// The list columns kept beside a cached row's JSON, so that offline lists filter, sort and page
// in SQL and parse only the rows they show. A feature's indexer fills them from the JSON text
// whenever the row is written; a row written before its feature's indexer was known (a file of
// an older version, a row rewritten by an id change) has no state and is indexed by the next
// list read of its type, on the database thread.
struct CachedRowIndex
{
    // What the lists make of the row.
    enum class State {
        Unreadable = 0, // a JSON object that does not read as its record: reported by lists
        Listed = 1, // read by lists
        Hidden = 2, // marked deleted: absent from every read
        NotARecord = 3, // not JSON, or not an object: reported by lists
    };
    State state = State::NotARecord;
    std::optional<std::string> ownerId; // the record it belongs to (an order's customer, ...)
    std::optional<std::string> status;
    std::optional<std::string> searchText; // what a text search looks in
    std::optional<std::string> phone;
    std::optional<std::string> email;
    std::optional<std::string> phoneKey;
    std::optional<qint64> sortTime; // a date-time's microseconds since the epoch
};

// Runs on the database thread with only its argument: the row's JSON text (UTF-8). It does not
// throw: a row it cannot read is Unreadable or NotARecord.
using CacheIndexer = CachedRowIndex (*)(const std::string &jsonText);

// Indexes, in one transaction (or the caller's), the rows of the type that have no list state.
void fillCacheIndex(SQLite::Database &db, const QString &entityType, CacheIndexer indexer);

// The indexers a database's writes run; filled by the features' datasources, read on the
// database thread.
class CacheIndexers
{
public:
    void set(const QString &entityType, CacheIndexer indexer);
    // Indexes the new or rewritten rows of every known type (see fillCacheIndex).
    void fillAll(SQLite::Database &db) const;

private:
    mutable std::mutex m_mutex;
    std::map<QString, CacheIndexer> m_indexers;
};

// A LIKE pattern (with ESCAPE '\') for texts that contain the text; "%" and "_" in it match
// only themselves.
QString likeContaining(const QString &text);

// The JSON texts of the rows, in the order of the ids; a row gone since is left out.
struct CachedText
{
    QString entityId;
    std::string jsonData;
};
std::vector<CachedText> readCachedTexts(
    SQLite::Database &db, const QString &entityType, const QStringList &ids);

} // namespace lapidor
