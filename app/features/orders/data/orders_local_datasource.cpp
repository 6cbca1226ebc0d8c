/*
 * Keeps orders as JSON rows in the local SQLite cache and queues order changes made offline. List
 * reads pass an OrderListQuery to the database thread, where readOrderList filters and pages over
 * columns filled by indexOrderRow and parses only the rows it returns or reports. A single read
 * parses one row and merges the cached deceased into it before building the Order. The queueing
 * methods check their ids, shape a payload and hand it to enqueue, which sends the queue row and
 * the optional order copy to the database as one change. Writes check their WipeGuard just before
 * they touch the database.
 */
#include "features/orders/data/orders_local_datasource.h"

#include "core/utils/date_time.h"

#include "core/offline/cached_json.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/cache_index.h"
#include "core/offline/database/database_thread.h"
#include "core/offline/database/offline_change.h"
#include "core/utils/errors.h"
#include "features/customers/domain/deceased.h"

#include <QLoggingCategory>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace lapidor {

Q_LOGGING_CATEGORY(lcOrdersCache, "lapidor.orders.cache", QtWarningMsg)

namespace {

// Stored in the rows and also spelled out as 'order' in the SQL below, so the constant and the
// queries must change together, and rows already stored would keep the old text.
const QString orderType = QStringLiteral("order");
const QString itemType = QStringLiteral("order_item");
const QString statusType = QStringLiteral("order_status");
const QString progressType = QStringLiteral("order_progress");
const QString deceasedType = QStringLiteral("deceased");
const QString listPrefix
    = QStringLiteral("OrdersLocalDatasource.getCachedOrders: skipped malformed cached order id=");
const QString onePrefix
    = QStringLiteral("OrdersLocalDatasource.getCachedOrder: skipped malformed cached order id=");

// The readers name the key and the kind of fault, never the value: safe to log.
QString faultOf(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// The cached deceased wins over the copy in the order; one missing or hidden is dropped.
QCoro::Task<void> attachCachedDeceased(std::shared_ptr<AppDatabase> database, Json &order)
{
    // Without a usable deceasedId there is no key to look up, so the order keeps whatever deceased
    // it embeds.
    const std::optional<QString> deceasedId = jsonNonEmptyText(order, "deceasedId");
    if (!deceasedId)
        co_return;
    // Read outside the try below, so a failure of the database reaches the caller instead of being
    // logged as a malformed row.
    const std::optional<CachedEntity> row
        = co_await database->getCachedEntity(deceasedType, *deceasedId);
    if (!row) {
        order.erase("deceased");
        co_return;
    }
    try {
        Json deceased = jsonParse(row->jsonData.toUtf8());
        // JSON that parses but is not an object leaves the order's own copy in place, without a
        // warning.
        if (!deceased.is_object())
            co_return;
        if (isMarkedDeleted(deceased)) {
            order.erase("deceased");
            co_return;
        }
        // Called only for its exception: the result is dropped, and a row that does not read as a
        // Deceased throws before the assignment below can replace the embedded copy.
        Deceased::fromJson(deceased);
        order["deceased"] = std::move(deceased);
    } catch (const std::exception &error) {
        // A bad deceased row must not hide the order: it keeps what it carries.
        qCWarning(lcOrdersCache).noquote()
            << QStringLiteral("OrdersLocalDatasource: skipped malformed cached deceased id=")
                + *deceasedId + QStringLiteral(": ") + faultOf(error);
    }
}

// The list columns of an order row: the customer, the status and the number in lower case as
// the JSON holds them (a filter reads them before the record), the creation time of the record.
CachedRowIndex indexOrderRow(const std::string &text)
{
    // The queries below see the state as the number in list_state: rows in 1 are listed and
    // counted, rows in 0 and 3 are reported as faulty, and 2 enters only the count of rows
    // considered.
    CachedRowIndex index;
    const std::optional<Json> parsed = parseCachedObject(text);
    if (!parsed)
        return index;
    const Json &json = *parsed;
    // A key that is absent or holds something other than a string leaves its column unset, so the
    // row cannot match an equality filter on that column.
    const auto textOf = [&json](const char *key) -> std::optional<std::string> {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_string())
            return std::nullopt;
        return it->get<std::string>();
    };
    // The columns are filled before the state is decided, so hidden and unreadable rows can be
    // matched by customer and status too.
    index.ownerId = textOf("customerId");
    index.status = textOf("status");
    // Lowered here with Qt because SQLite's own lower() folds only ASCII letters by default. The
    // search text is lowered the same way in getCachedOrdersPage, so "ЗАК-7" is found by "Зак";
    // changing one side alone would break the match.
    if (const std::optional<std::string> number = textOf("orderNumber"))
        index.searchText = QString::fromStdString(*number).toLower().toStdString();
    // Checked before the order is read, so a deleted row counts as hidden even when its remaining
    // fields would not parse.
    if (isMarkedDeleted(json)) {
        index.state = CachedRowIndex::State::Hidden;
        return index;
    }
    try {
        const LocalZoneMemo zone;
        // The whole order is read, not just its date: a row becomes Listed only if Order::fromJson
        // accepts it, which lets totals and pages be worked out later without parsing JSON.
        index.sortTime = Order::fromJson(json).createdAt.microsecondsSinceEpoch();
        index.state = CachedRowIndex::State::Listed;
    } catch (const std::exception &) {
        index.state = CachedRowIndex::State::Unreadable;
    }
    return index;
}

// An unset field adds no condition. The defaults select everything: offset 0 skips nothing, and
// SQLite takes a negative LIMIT as no limit.
struct OrderListQuery
{
    std::optional<std::string> status;
    std::optional<std::string> customerId;
    std::optional<std::string> needle; // lower case
    qint64 offset = 0;
    qint64 limit = -1;
};

// What a list read found, made on the database thread; the warnings are logged by the caller.
struct ListRead
{
    QList<Order> orders;
    // Counts every listed match, not just the page: with 25 matches, offset 20 and limit 10, total
    // is 25 while orders holds at most 5.
    qint64 total = 0;
    QStringList warnings;
    int skipped = 0;
    qint64 considered = 0; // rows of the customer and status, as the skip count names them
};

// The filter of the list columns, with its values bound from `first` on.
struct ColumnFilter
{
    std::string sql;
    std::vector<std::string> values;

    // Each condition appends its placeholder and its value together, so the order of values is the
    // order of the question marks. A status and a needle without a customer give two placeholders
    // and the values {status, needle}.
    ColumnFilter(const OrderListQuery &query, bool withSearch)
    {
        if (query.status) {
            sql += R"( AND "status" = ?)";
            values.push_back(*query.status);
        }
        if (query.customerId) {
            sql += R"( AND "owner_id" = ?)";
            values.push_back(*query.customerId);
        }
        if (withSearch && query.needle) {
            // instr compares exactly, so both sides must already be in lower case. A row with no
            // search text passes any search, which keeps an unreadable row without a number in the
            // fault report.
            sql += R"( AND ("search_text" IS NULL OR instr("search_text", ?) > 0))";
            values.push_back(*query.needle);
        }
    }

    // The statement keeps pointers into values, so this filter must outlive its execution. The
    // result is the next free parameter number: two values bound from 1 return 3, which the page
    // query then uses for LIMIT, with 4 for OFFSET.
    int bind(SQLite::Statement &statement, int first) const
    {
        for (const std::string &value : values)
            statement.bindNoCopy(first++, value);
        return first;
    }
};

// Rows that are not JSON objects carry no columns: they are reported when their text holds the
// customer and status (ASCII case ignored), as the text filter of earlier versions found them.
std::string notARecordFilter(const OrderListQuery &query, std::vector<std::string> &values)
{
    // Callers put this condition in parentheses next to an OR and bind the appended values after
    // those of the column filter. The search needle is left out, since these rows have no number
    // to compare. LIKE has no escape character in SQLite unless the ESCAPE clause names one.
    std::string sql = R"("list_state" = 3)";
    const auto add = [&](const char *key, const std::string &value) {
        sql += R"( AND "json_data" LIKE ? ESCAPE '\')";
        values.push_back(
            likeContaining(cachedJsonMemberFragment(key, QString::fromStdString(value)))
                .toStdString());
    };
    if (query.status)
        add("status", *query.status);
    if (query.customerId)
        add("customerId", *query.customerId);
    return sql;
}

// The filter is bound from parameter 1, so the where text must not contain placeholders of its
// own.
qint64 countRows(SQLite::Database &db, const std::string &where, const ColumnFilter &filter)
{
    const CachedStatement count(db,
        R"(SELECT count(*) FROM "cached_entities" WHERE "entity_type" = 'order' AND )" + where
            + filter.sql);
    filter.bind(*count, 1);
    // count(*) without grouping yields exactly one row, even when nothing matches, so one step is
    // enough.
    count->executeStep();
    return count->getColumn(0).getInt64();
}

// Runs on the database thread: indexes rows written without the indexer, then filters, sorts
// and pages over the list columns and reads only the rows of the page.
ListRead readOrderList(SQLite::Database &db, const OrderListQuery &query)
{
    // Has to come first: the queries below select by list_state, so a row not yet indexed would be
    // missing from the total, the page and the fault report.
    fillCacheIndex(db, orderType, indexOrderRow);
    ListRead read;
    // The listed filter includes the search and serves the total, the page and the unreadable
    // rows. The owned filter leaves the search out and serves only the count of rows considered.
    const ColumnFilter listed(query, true);
    const ColumnFilter owned(query, false);
    read.total = countRows(db, R"("list_state" = 1)", listed);

    QStringList ids;
    {
        // The id breaks ties between equal creation times; without it such orders could swap
        // places between two reads, and one could show up on two pages or on none.
        const CachedStatement cached(db,
            R"(SELECT "entity_id" FROM "cached_entities" WHERE "entity_type" = 'order' )"
            R"(AND "list_state" = 1)"
                + listed.sql + R"( ORDER BY "sort_time" DESC, "entity_id" LIMIT ? OFFSET ?)");
        SQLite::Statement &select = *cached;
        const int next = listed.bind(select, 1);
        select.bind(next, static_cast<int64_t>(query.limit));
        select.bind(next + 1, static_cast<int64_t>(query.offset));
        while (select.executeStep())
            ids.append(QString::fromStdString(select.getColumn(0).getString()));
    }

    // The rows a read of every row would have reported, in the store's order.
    QStringList faulty;
    {
        // Declared before the statement, so it is destroyed after it: the values are bound without
        // a copy and must stay in place while the statement steps.
        std::vector<std::string> values;
        // The statement below names its index with INDEXED BY, and SQLite refuses to prepare it
        // when that index is missing or unusable, so a change to the index must be matched here.
        const std::string broken = notARecordFilter(query, values);
        // By the index: the few faulty rows are found without reading any row's JSON.
        const CachedStatement cached(db,
            R"(SELECT "entity_id" FROM "cached_entities" INDEXED BY "cached_entities_list" )"
            R"(WHERE "entity_type" = 'order' AND "list_state" IN (0, 3) AND (("list_state" = 0)"
                + listed.sql + ") OR (" + broken + R"()) ORDER BY "entity_id")");
        SQLite::Statement &select = *cached;
        // The column filter's placeholders stand before those of the text condition in the SQL, so
        // its values are bound first and the others continue from the number it returns.
        int next = listed.bind(select, 1);
        for (const std::string &value : values)
            select.bindNoCopy(next++, value);
        while (select.executeStep())
            faulty.append(QString::fromStdString(select.getColumn(0).getString()));
    }
    // The count of the closing warning, made only when there is one to give.
    const auto countConsidered = [&] {
        // Takes rows in states 0, 1 and 2 by their columns and those in state 3 by their text.
        // With six rows in state 1, one in state 2, two in state 0 and one matching row in state
        // 3, the result is 10, and the closing warning says 3 of 10 were skipped if no search
        // narrows the report.
        std::vector<std::string> values;
        const std::string broken = notARecordFilter(query, values);
        const CachedStatement count(db,
            R"(SELECT count(*) FROM "cached_entities" WHERE "entity_type" = 'order' AND )"
            R"((("list_state" IN (0, 1, 2))"
                + owned.sql + ") OR (" + broken + "))");
        int next = owned.bind(*count, 1);
        for (const std::string &value : values)
            count->bindNoCopy(next++, value);
        count->executeStep();
        return count->getColumn(0).getInt64();
    };
    const auto report = [&read](const QString &id, const QString &fault) {
        ++read.skipped;
        read.warnings.append(listPrefix + id + fault);
    };
    // The faulty rows are not paged: any page read reports all of them that match the filter,
    // whatever its offset and limit.
    for (const CachedText &row : readCachedTexts(db, orderType, faulty))
        report(row.entityId, cachedRowFault<Order>(row.jsonData));

    const LocalZoneMemo zone; // the rows repeat their dates
    read.orders.reserve(ids.size());
    // Nothing sorts the orders after this loop, so newest first depends on the texts coming back
    // in the order of ids.
    for (const CachedText &row : readCachedTexts(db, orderType, ids)) {
        try {
            read.orders.append(Order::fromJson(
                jsonParse(QByteArrayView(row.jsonData.data(), qsizetype(row.jsonData.size())))));
        } catch (const std::exception &error) {
            // The row was already counted in total, so the page can hold fewer orders than the
            // total suggests.
            report(row.entityId, QStringLiteral(": ") + faultOf(error)); // changed meanwhile
        }
    }
    if (read.skipped > 0)
        read.considered = countConsidered();
    return read;
}

// Called at the start of the queueing coroutines, before anything is written. An exception thrown
// in a coroutine is kept in its task and surfaces where the caller awaits it. The text in what is
// read as Latin-1.
void requireId(const QString &id, const char *what)
{
    if (id.isEmpty())
        throw ArgumentError(QStringLiteral("Empty %1").arg(QLatin1String(what)));
}

} // namespace

OrdersLocalDatasource::OrdersLocalDatasource(std::shared_ptr<AppDatabase> database)
    : m_database(std::move(database))
{
    // Registers the same function that readOrderList gives to fillCacheIndex, so rows indexed when
    // written and rows indexed later get their columns by the same rules.
    if (m_database)
        m_database->setCacheIndexer(orderType, indexOrderRow);
}

// Each coroutine holds the database itself: the datasource may be dropped while it waits.

QCoro::Task<QList<Order>> OrdersLocalDatasource::getCachedOrders(std::optional<QString> customerId,
    std::optional<QString> search, std::optional<OrderStatus> status)
{
    // Offset 0 with limit -1 makes a single page of all matches; its total is not needed and is
    // dropped.
    Page page
        = co_await getCachedOrdersPage(std::move(customerId), std::move(search), status, 0, -1);
    co_return std::move(page.orders);
}

QCoro::Task<OrdersLocalDatasource::Page> OrdersLocalDatasource::getCachedOrdersPage(
    std::optional<QString> customerId, std::optional<QString> search,
    std::optional<OrderStatus> status, qint64 offset, qint64 limit)
{
    const auto database = m_database;
    OrderListQuery query;
    // Compared exactly with the status text taken from the cached JSON, so the wire name must be
    // the spelling the cached orders use.
    if (status)
        query.status = orderStatusWireName(*status).toStdString();
    if (customerId)
        query.customerId = customerId->toStdString();
    if (search && !search->isEmpty())
        query.needle = search->toLower().toStdString();
    // A negative offset is treated as the start of the list, while a negative limit is passed on
    // and means no limit.
    query.offset = std::max<qint64>(offset, 0);
    query.limit = limit;
    // The lambda owns the query, so the work on the database thread does not depend on this
    // coroutine's local variables.
    ListRead read = co_await database->connection()->run(
        [query = std::move(query)](SQLite::Database &db) { return readOrderList(db, query); });
    for (const QString &warning : std::as_const(read.warnings))
        qCWarning(lcOrdersCache).noquote() << warning;
    if (read.skipped > 0) {
        qCWarning(lcOrdersCache).noquote()
            << QStringLiteral("OrdersLocalDatasource.getCachedOrders: skipped %1 of %2 cached "
                              "order(s)")
                   .arg(read.skipped)
                   .arg(read.considered);
    }
    co_return Page { std::move(read.orders), read.total };
}

QCoro::Task<std::optional<Order>> OrdersLocalDatasource::getCachedOrder(QString id)
{
    const auto database = m_database;
    const std::optional<CachedEntity> row = co_await database->getCachedEntity(orderType, id);
    if (!row)
        co_return std::nullopt;
    Json json;
    try {
        json = jsonParse(row->jsonData.toUtf8());
    } catch (const std::exception &error) {
        qCWarning(lcOrdersCache).noquote()
            << onePrefix + id + QStringLiteral(": ") + faultOf(error);
        co_return std::nullopt;
    }
    if (!json.is_object()) {
        qCWarning(lcOrdersCache).noquote()
            << onePrefix + id + QStringLiteral(" (not a JSON object)");
        co_return std::nullopt;
    }
    // A hidden order gives none without a warning, as it is not a fault, and the deceased is not
    // looked up for it.
    if (isMarkedDeleted(json))
        co_return std::nullopt;
    // Must run before the order is built, so that the Order is made from the merged JSON. It stays
    // outside the try blocks so that a database failure is not mistaken for a malformed order.
    co_await attachCachedDeceased(database, json);
    try {
        co_return Order::fromJson(json);
    } catch (const std::exception &error) {
        qCWarning(lcOrdersCache).noquote()
            << onePrefix + id + QStringLiteral(": ") + faultOf(error);
    }
    co_return std::nullopt;
}

QCoro::Task<bool> OrdersLocalDatasource::hasQueuedOrderChange(QString orderId)
{
    const auto database = m_database;
    const QList<OfflineQueueData> rows = co_await database->getPendingOperations();
    const std::string wanted = orderId.toStdString();
    for (const OfflineQueueData &row : rows) {
        // Changes of the order, its status and its progress are queued under the order's id. Line
        // changes are queued under the line's id and name the order only in their payload: a
        // change to line L1 of order O1 has entityId "L1" and "orderId": "O1", so its payload must
        // be parsed.
        if (row.entityType == orderType || row.entityType == statusType
            || row.entityType == progressType) {
            if (row.entityId == orderId)
                co_return true;
        } else if (row.entityType == itemType && row.payload) {
            try {
                const Json payload = jsonParse(row.payload->toUtf8());
                if (payload.is_object() && jsonTextEquals(payload, "orderId", wanted))
                    co_return true;
            } catch (const std::exception &) {
                // The replay rejects such a row; it names no order.
            }
        }
    }
    co_return false;
}

WipeGuard OrdersLocalDatasource::wipeGuard() const
{
    return m_database->wipeGuard();
}

QCoro::Task<void> OrdersLocalDatasource::cacheOrder(WipeGuard guard, QString id, Json order)
{
    const auto database = m_database;
    const QString text = jsonDumpString(order);
    // Checked after the text is made and directly before the write, so that a wipe during the
    // caller's earlier waits is still noticed.
    guard.check();
    co_await database->upsertCachedEntity(orderType, id, text);
}

QCoro::Task<void> OrdersLocalDatasource::removeCachedOrder(WipeGuard guard, QString id)
{
    const auto database = m_database;
    guard.check();
    co_await database->deleteCachedEntity(orderType, id);
}

// entityId names the queue row and orderId the cached copy. They are equal for changes of the
// order, its status or its progress, and differ for line changes, where entityId is the line's.
QCoro::Task<void> OrdersLocalDatasource::enqueue(WipeGuard guard, QString entityType,
    QString operation, QString entityId, Json payload, QString orderId,
    std::optional<Json> cachedOrder, std::optional<QString> idempotencyKey)
{
    const auto database = m_database;
    OfflineChange change;
    change.operations.append(QueuedOperation { std::move(entityId), std::move(entityType),
        std::move(operation), jsonDumpString(payload), std::move(idempotencyKey) });
    // Without a cached copy the change holds only the queue row, and the cached order stays as it
    // was.
    if (cachedOrder)
        change.cacheWrites.append(CacheWrite { orderType, orderId, jsonDumpString(*cachedOrder) });
    guard.check();
    co_await database->writeOfflineChange(std::move(change));
}

QCoro::Task<void> OrdersLocalDatasource::enqueueCreateOrder(WipeGuard guard, QString id,
    CreateOrderDto payload, std::optional<Json> cachedOrder, std::optional<QString> idempotencyKey)
{
    requireId(id, "order id");
    payload.id.reset();
    // The id fills two parameters and is copied into both; moving it into one could leave the
    // other empty, as the order in which arguments are initialized is not fixed.
    co_await enqueue(std::move(guard), orderType, QStringLiteral("CREATE"), id, payload.toJson(),
        id, std::move(cachedOrder), std::move(idempotencyKey));
}

QCoro::Task<void> OrdersLocalDatasource::enqueueUpdateOrder(
    WipeGuard guard, QString id, Json fields, std::optional<Json> cachedOrder)
{
    requireId(id, "order id");
    co_await enqueue(std::move(guard), orderType, QStringLiteral("UPDATE"), id, std::move(fields),
        id, std::move(cachedOrder));
}

QCoro::Task<void> OrdersLocalDatasource::enqueueAddOrderItem(WipeGuard guard, QString orderId,
    QString lineId, AddOrderItemDto line, std::optional<Json> cachedOrder,
    std::optional<QString> idempotencyKey)
{
    requireId(orderId, "order id");
    requireId(lineId, "line id");
    // Built before the call below moves orderId away. The line's fields sit under "data" here,
    // whereas an update puts them beside "orderId".
    Json payload { { "orderId", orderId }, { "data", line.toJson() } };
    co_await enqueue(std::move(guard), itemType, QStringLiteral("CREATE"), std::move(lineId),
        std::move(payload), std::move(orderId), std::move(cachedOrder), std::move(idempotencyKey));
}

QCoro::Task<void> OrdersLocalDatasource::enqueueUpdateOrderItem(
    WipeGuard guard, QString orderId, QString lineId, Json fields, std::optional<Json> cachedOrder)
{
    requireId(orderId, "order id");
    requireId(lineId, "line id");
    Json payload = asObject(fields);
    // Set after the fields are copied, so the order given by the caller wins over one in the
    // fields. hasQueuedOrderChange finds the row by this key.
    payload["orderId"] = orderId.toStdString();
    co_await enqueue(std::move(guard), itemType, QStringLiteral("UPDATE"), std::move(lineId),
        std::move(payload), std::move(orderId), std::move(cachedOrder));
}

QCoro::Task<void> OrdersLocalDatasource::enqueueDeleteOrderItem(
    WipeGuard guard, QString orderId, QString lineId, std::optional<Json> cachedOrder)
{
    requireId(orderId, "order id");
    requireId(lineId, "line id");
    // The row itself names the line to delete; the payload adds only the order, without which
    // hasQueuedOrderChange could not link the deletion to it.
    Json payload { { "orderId", orderId } };
    co_await enqueue(std::move(guard), itemType, QStringLiteral("DELETE"), std::move(lineId),
        std::move(payload), std::move(orderId), std::move(cachedOrder));
}

QCoro::Task<void> OrdersLocalDatasource::enqueueUpdateStatus(
    WipeGuard guard, QString orderId, OrderStatus status, std::optional<Json> cachedOrder)
{
    requireId(orderId, "order id");
    Json payload { { "status", orderStatusWireName(status) } };
    // Queued under its own type rather than as an order update, with the order's id as the row's
    // id.
    co_await enqueue(std::move(guard), statusType, QStringLiteral("UPDATE"), orderId,
        std::move(payload), orderId, std::move(cachedOrder));
}

QCoro::Task<void> OrdersLocalDatasource::enqueueUpdateProgress(WipeGuard guard, QString orderId,
    QString stage, double percent, std::optional<Json> cachedOrder)
{
    requireId(orderId, "order id");
    // Trimming serves only the check: a stage with spaces around it is queued as given.
    if (stage.trimmed().isEmpty())
        throw ArgumentError(QStringLiteral("Empty production stage"));
    // JSON has no notation for NaN or infinity, so such a percent could not be kept as a number in
    // the payload.
    if (!std::isfinite(percent))
        throw ArgumentError(QStringLiteral("Non-finite progress percent"));
    Json payload { { "stage", stage }, { "percent", percent } };
    co_await enqueue(std::move(guard), progressType, QStringLiteral("UPDATE"), orderId,
        std::move(payload), orderId, std::move(cachedOrder));
}

} // namespace lapidor
