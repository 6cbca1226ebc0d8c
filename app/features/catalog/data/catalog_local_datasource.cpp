/*
 * Keeps the catalogue in the local database as JSON text, one row per record, found by type and
 * id. Reads fetch the rows first and parse them afterwards, so a bad row becomes a warning while a
 * database failure still reaches the caller. Writes check the caller's guard before their single
 * database call; as the guard dates from before the server read, an answer fetched before a wipe
 * cannot refill the emptied store. Offline changes hand over the queue entry and the cache write
 * together.
 */
#include "features/catalog/data/catalog_local_datasource.h"

#include "core/offline/cache_fallback.h"
#include "core/offline/cached_json.h"
#include "core/offline/database/offline_change.h"

#include <QLoggingCategory>

#include <algorithm>
#include <exception>

namespace lapidor {

// QtWarningMsg is the lowest level on by default: the malformed-row warnings show, while debug and
// info messages would need a logging rule.
Q_LOGGING_CATEGORY(lcCatalogCache, "lapidor.catalog.cache", QtWarningMsg)

namespace {

// Writes full group records even for summaries; cacheGroupSummaries then picks the fields it
// trusts while merging.
QList<CachedEntityInput> groupRows(const QList<CatalogGroup> &groups)
{
    QList<CachedEntityInput> rows;
    rows.reserve(groups.size());
    for (const CatalogGroup &group : groups)
        rows.append({ group.id, jsonDumpString(group.toJson()) });
    return rows;
}

// These values are stored with the rows and queue entries. Changing one would leave the data
// already on a device under the old name, where the reads here no longer look.
const QString itemType = QStringLiteral("catalog_item");
const QString groupType = QStringLiteral("catalog_group");
const QString metaType = QStringLiteral("catalog_meta");
const QString metaId = QStringLiteral("catalog");

QString errorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// Reads every row of one type with fromJson, skipping (and counting) the unreadable ones.
// The warnings name the operation and the kind of row: "getCachedItems", "cached item", ...
template <typename Record>
QList<Record> readRows(const QList<CachedEntity> &rows, const char *operation, const char *noun,
    const char *nounPlural)
{
    // Counts as skipped what could not be read; rows marked deleted are left out without a
    // warning, being valid.
    QList<Record> records;
    records.reserve(rows.size());
    int skipped = 0;
    // The row id is appended with + later and not through arg(), so an id containing something
    // like %1 is logged as it stands.
    const QString prefix = QStringLiteral("CatalogLocalDatasource.%1: skipped malformed %2 id=")
                               .arg(QLatin1String(operation), QLatin1String(noun));
    for (const CachedEntity &row : rows) {
        // The try sits inside the loop so that a row that fails to parse or convert costs just
        // itself and the loop goes on.
        try {
            const Json json = jsonParse(row.jsonData.toUtf8());
            // Valid JSON can still be an array or a number, so this is settled before the deleted
            // mark and the fields are looked up.
            if (!json.is_object()) {
                ++skipped;
                qCWarning(lcCatalogCache).noquote()
                    << prefix + row.entityId + QStringLiteral(" (not a JSON object)");
                continue;
            }
            if (isMarkedDeleted(json))
                continue;
            records.append(Record::fromJson(json));
        } catch (const std::exception &error) {
            ++skipped;
            qCWarning(lcCatalogCache).noquote()
                << prefix + row.entityId + QStringLiteral(": ") + errorText(error);
        }
    }
    // One closing line gives the scale of the damage: with 2 bad rows among 10 it ends in "skipped
    // 2 of 10 cached item(s)". The total includes rows marked deleted.
    if (skipped > 0) {
        qCWarning(lcCatalogCache).noquote()
            << QStringLiteral("CatalogLocalDatasource.%1: skipped %2 of %3 %4")
                   .arg(QLatin1String(operation))
                   .arg(skipped)
                   .arg(rows.size())
                   .arg(QLatin1String(nounPlural));
    }
    return records;
}

} // namespace

CatalogLocalDatasource::CatalogLocalDatasource(std::shared_ptr<AppDatabase> database)
    : m_database(std::move(database))
{ }

// Each coroutine holds the database itself: the datasource may be dropped while it waits.

QCoro::Task<QList<CatalogItem>> CatalogLocalDatasource::getCachedItems()
{
    const auto database = m_database;
    const QList<CachedEntity> rows = co_await database->getCachedEntities(itemType);
    QList<CatalogItem> items
        = readRows<CatalogItem>(rows, "getCachedItems", "cached item", "cached item(s)");
    // QString's < compares code units without regard to the locale, so "Zinc" comes before
    // "apple". Items of equal name keep the order the database gave them.
    std::stable_sort(items.begin(), items.end(),
        [](const CatalogItem &a, const CatalogItem &b) { return a.name < b.name; });
    co_return items;
}

// A missing row gives none silently, a malformed one gives none with a warning. The caller cannot
// tell the two apart from the result.
QCoro::Task<std::optional<CatalogItem>> CatalogLocalDatasource::getCachedItem(QString id)
{
    const auto database = m_database;
    const std::optional<CachedEntity> row = co_await database->getCachedEntity(itemType, id);
    if (!row)
        co_return std::nullopt;
    const QString prefix
        = QStringLiteral("CatalogLocalDatasource.getCachedItem: malformed cached item id=") + id;
    // Starts after the awaited read, so that it absorbs errors of parsing and conversion but not
    // those of the database.
    try {
        const Json json = jsonParse(row->jsonData.toUtf8());
        if (!json.is_object()) {
            qCWarning(lcCatalogCache).noquote() << prefix + QStringLiteral(" (not a JSON object)");
            co_return std::nullopt;
        }
        co_return CatalogItem::fromJson(json);
    } catch (const std::exception &error) {
        qCWarning(lcCatalogCache).noquote() << prefix + QStringLiteral(": ") + errorText(error);
    }
    co_return std::nullopt;
}

QCoro::Task<QList<CatalogGroup>> CatalogLocalDatasource::getCachedGroups()
{
    const auto database = m_database;
    const QList<CachedEntity> rows = co_await database->getCachedEntities(groupType);
    QList<CatalogGroup> groups
        = readRows<CatalogGroup>(rows, "getCachedGroups", "cached group", "cached group(s)");
    // Groups sharing a sortOrder, such as several still at the default, stay in database order
    // instead of changing places between reads.
    std::stable_sort(groups.begin(), groups.end(),
        [](const CatalogGroup &a, const CatalogGroup &b) { return a.sortOrder < b.sortOrder; });
    co_return groups;
}

QCoro::Task<void> CatalogLocalDatasource::bulkCacheItems(WipeGuard guard, QList<CatalogItem> items)
{
    const auto database = m_database;
    QList<CachedEntityInput> rows;
    rows.reserve(items.size());
    for (const CatalogItem &item : items)
        rows.append({ item.id, jsonDumpString(item.toJson()) });
    // Checked after the serialising, directly before the write starts: a guard checked earlier
    // would say less about the store being written to.
    guard.check();
    co_await database->upsertCachedEntities(itemType, std::move(rows));
}

QCoro::Task<void> CatalogLocalDatasource::bulkCacheGroups(
    WipeGuard guard, QList<CatalogGroup> groups)
{
    const auto database = m_database;
    QList<CachedEntityInput> rows = groupRows(groups);
    guard.check();
    co_await database->upsertCachedEntities(groupType, std::move(rows));
}

QCoro::Task<void> CatalogLocalDatasource::cacheGroupSummaries(
    WipeGuard guard, QList<CatalogGroup> groups)
{
    const auto database = m_database;
    QList<CachedEntityInput> rows = groupRows(groups);
    guard.check();
    // The callback gets the stored and the incoming text of a group and returns the text to keep.
    // A stored group with name "A", count 3 and further fields, met by a summary with name "B" and
    // count 5, ends as "B" and 5 with its further fields untouched. A deleted mark also survives,
    // so getCachedGroups goes on hiding that group.
    co_await database->mergeCachedEntities(groupType, std::move(rows),
        [](const QString &stored, const QString &incoming) {
            try {
                Json record = jsonParse(stored.toUtf8());
                // A stored value that is no object has no fields worth keeping, so the summary
                // replaces it whole.
                if (!record.is_object())
                    return incoming;
                const Json summary = jsonParse(incoming.toUtf8());
                // The summary is const, so [] cannot add a missing key: the text made by groupRows
                // must hold both "name" and "count".
                record["name"] = summary["name"];
                record["count"] = summary["count"];
                return jsonDumpString(record);
            } catch (const std::exception &) {
                return incoming; // an unreadable cached row is replaced
            }
        });
}

QCoro::Task<bool> CatalogLocalDatasource::hasQueuedChange(QString itemId)
{
    // Asks with the same type the enqueue methods below give their entries; the two must stay
    // equal or queued changes would go unnoticed.
    co_return co_await queuedChangeNames(m_database, itemType, std::move(itemId));
}

QCoro::Task<void> CatalogLocalDatasource::cacheMeta(WipeGuard guard, CatalogMeta meta)
{
    const auto database = m_database;
    guard.check();
    // The fixed id means there is a single summary row, which each call overwrites.
    co_await database->upsertCachedEntity(metaType, metaId, jsonDumpString(meta.toJson()));
}

QCoro::Task<std::optional<CatalogMeta>> CatalogLocalDatasource::getCachedMeta()
{
    const auto database = m_database;
    const std::optional<CachedEntity> row = co_await database->getCachedEntity(metaType, metaId);
    if (!row)
        co_return std::nullopt;
    const QString prefix
        = QStringLiteral("CatalogLocalDatasource.getCachedMeta: malformed cached summary");
    // Same split as in getCachedItem: bad content becomes none with a warning, a database failure
    // has already left the method.
    try {
        const Json json = jsonParse(row->jsonData.toUtf8());
        if (!json.is_object()) {
            qCWarning(lcCatalogCache).noquote() << prefix + QStringLiteral(" (not a JSON object)");
            co_return std::nullopt;
        }
        co_return CatalogMeta::fromJson(json);
    } catch (const std::exception &error) {
        qCWarning(lcCatalogCache).noquote() << prefix + QStringLiteral(": ") + errorText(error);
    }
    co_return std::nullopt;
}

// Stores the JSON as given, without passing it through CatalogItem. A value that is not a readable
// item is accepted here and shows up as a warning in a later read.
QCoro::Task<void> CatalogLocalDatasource::cacheItem(WipeGuard guard, QString id, Json json)
{
    const auto database = m_database;
    guard.check();
    co_await database->upsertCachedEntity(itemType, id, jsonDumpString(json));
}

QCoro::Task<void> CatalogLocalDatasource::removeCachedItem(WipeGuard guard, QString id)
{
    const auto database = m_database;
    guard.check();
    co_await database->deleteCachedEntity(itemType, id);
}

QCoro::Task<void> CatalogLocalDatasource::enqueueCreateItem(WipeGuard guard, QString id,
    Json payload, Json cachedCopy, std::optional<QString> idempotencyKey)
{
    const auto database = m_database;
    guard.check();
    // The queue entry and the cached row carry the same id, but their contents are separate: the
    // payload is what waits to be sent, the cached copy is what reads show meanwhile.
    co_await database->writeOfflineChange(OfflineChange {
        { QueuedOperation { id, itemType, QStringLiteral("CREATE"), jsonDumpString(payload),
            std::move(idempotencyKey) } },
        { CacheWrite { itemType, id, jsonDumpString(cachedCopy) } },
    });
}

QCoro::Task<void> CatalogLocalDatasource::enqueueUpdateItem(
    WipeGuard guard, QString id, Json changes, Json cachedCopy)
{
    const auto database = m_database;
    guard.check();
    // The queue gets the changed keys alone, whereas the cache needs the whole item: the upsert
    // replaces the row, so passing just the changes as cachedCopy would lose the other fields.
    co_await database->writeOfflineChange(OfflineChange {
        { QueuedOperation { id, itemType, QStringLiteral("UPDATE"), jsonDumpString(changes) } },
        { CacheWrite { itemType, id, jsonDumpString(cachedCopy) } },
    });
}

QCoro::Task<void> CatalogLocalDatasource::enqueueDeleteItem(WipeGuard guard, QString id)
{
    const auto database = m_database;
    guard.check();
    // An empty optional as the cache content stands for removal of the row, unlike the text given
    // by the two methods above. Reads stop finding the item at once, while the DELETE entry stays
    // queued.
    co_await database->writeOfflineChange(OfflineChange {
        { QueuedOperation { id, itemType, QStringLiteral("DELETE"), std::nullopt } },
        { CacheWrite { itemType, id, std::nullopt } },
    });
}

} // namespace lapidor
