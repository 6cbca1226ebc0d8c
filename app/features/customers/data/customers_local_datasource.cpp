/*
 * Keeps customers and deceased persons as JSON rows in the offline database and queues changes
 * made without a connection. Customer lists go through readCustomers, which sends a
 * CustomerListQuery to the database connection, where readCustomerList filters and sorts over
 * index columns and loads JSON for the requested slice alone. The constructor registers
 * indexCustomerRow, which fills those columns, so index and search depend on each other's states
 * and texts. Single reads share readOne, while deceased persons of a customer are found by
 * scanning their rows. Writes take a WipeGuard obtained earlier and check it right before touching
 * the database; offline changes meet in enqueue.
 */
#include "features/customers/data/customers_local_datasource.h"

#include "core/offline/cache_fallback.h"
#include "core/offline/cached_json.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/cache_index.h"
#include "core/offline/database/database_thread.h"
#include "core/offline/database/offline_change.h"
#include "features/customers/domain/customers_offline_query.h"
#include "features/customers/domain/phone_key.h"

#include <QLoggingCategory>

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <exception>
#include <vector>

namespace lapidor {

Q_LOGGING_CATEGORY(lcCustomersCache, "lapidor.customers.cache", QtWarningMsg)

namespace {

// These values tag the cached rows and the queue entries alike, so both must stay equal to what is
// already stored. The SQL in readCustomerList spells 'customer' out by itself and has to change
// together with customerType.
const QString customerType = QStringLiteral("customer");
const QString deceasedType = QStringLiteral("deceased");

// The project's readers name the key and the kind of fault, never the value: safe to log.
QString faultOf(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// A text member as it stands; none when missing or not a text (the full read then decides).
std::optional<QString> textMember(const Json &json, const char *key)
{
    // A member of another type counts as missing here, so a number stored under "phone" gives none
    // instead of an exception.
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        return std::nullopt;
    const auto &text = it->get_ref<const Json::string_t &>();
    // The length is passed along, so a text with an embedded zero character is not cut short.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The warnings of one list read, and the closing count.
class SkipLog
{
public:
    // The prefix is built once per read because both kinds of warning start with it. The operation
    // pointer is kept, not copied, so it must outlive the log; the caller passes a literal.
    SkipLog(const char *operation, const char *noun)
        : m_prefix(QStringLiteral("CustomersLocalDatasource.%1: skipped malformed %2 id=")
                       .arg(QLatin1String(operation), QLatin1String(noun)))
        , m_operation(operation)
    { }

    void notAnObject(const QString &id)
    {
        ++m_skipped;
        qCWarning(lcCustomersCache).noquote()
            << m_prefix + id + QStringLiteral(" (not a JSON object)");
    }

    void unreadable(const QString &id, const std::exception &error)
    {
        ++m_skipped;
        qCWarning(lcCustomersCache).noquote()
            << m_prefix + id + QStringLiteral(": ") + faultOf(error);
    }

    // Silent when nothing was skipped. The fetched count is the caller's whole row count, so
    // hidden rows and rows of other customers are part of it without counting as skipped.
    void finish(qsizetype fetched, const char *rowsNoun) const
    {
        if (m_skipped == 0)
            return;
        qCWarning(lcCustomersCache).noquote()
            << QStringLiteral("CustomersLocalDatasource.%1: skipped %2 of %3 %4")
                   .arg(QLatin1String(m_operation))
                   .arg(m_skipped)
                   .arg(fetched)
                   .arg(QLatin1String(rowsNoun));
    }

private:
    QString m_prefix;
    const char *m_operation;
    int m_skipped = 0;
};

// One cached record, or none when the row is missing, hidden or unreadable.
template <typename Record>
std::optional<Record> readOne(
    const std::optional<CachedEntity> &row, const char *operation, const char *noun)
{
    // A missing row is an ordinary answer and is not logged. After this test the row is
    // dereferenced freely.
    if (!row)
        return std::nullopt;
    const QString prefix = QStringLiteral("CustomersLocalDatasource.%1: skipped malformed %2 id=")
                               .arg(QLatin1String(operation), QLatin1String(noun))
        + row->entityId;
    try {
        // Parsing sits inside the try, so broken JSON and a record that does not read both end as
        // one warning and an empty result instead of reaching the caller.
        const Json json = jsonParse(row->jsonData.toUtf8());
        if (!json.is_object()) {
            qCWarning(lcCustomersCache).noquote()
                << prefix + QStringLiteral(" (not a JSON object)");
            return std::nullopt;
        }
        // Tested before the full read, so a deleted row with damaged fields stays silent instead
        // of being reported as malformed.
        if (isMarkedDeleted(json))
            return std::nullopt;
        return Record::fromJson(json);
    } catch (const std::exception &error) {
        qCWarning(lcCustomersCache).noquote() << prefix + QStringLiteral(": ") + faultOf(error);
    }
    return std::nullopt;
}

// The list columns of a customer row: the name, phone and e-mail the search matches (as the
// JSON holds them when the row does not read as a customer) and the phone's key.
CachedRowIndex indexCustomerRow(const std::string &text)
{
    // Text that does not give an object returns the index as constructed, with no texts and no
    // key. The remaining paths set the state themselves.
    CachedRowIndex index;
    const std::optional<Json> parsed = parseCachedObject(text);
    if (!parsed)
        return index;
    const Json &json = *parsed;
    const auto utf8 = [](const std::optional<QString> &value) -> std::optional<std::string> {
        if (!value)
            return std::nullopt;
        return value->toStdString();
    };
    // The raw texts go in first and stay if the full read below throws. That way a search can
    // still hit a row that is unreadable as a customer, and readCustomerList can report it.
    index.searchText = utf8(textMember(json, "fullName"));
    index.phone = utf8(textMember(json, "phone"));
    index.email = utf8(textMember(json, "email"));
    // A deleted row leaves before the full read, so it has no phone key and cannot become
    // Unreadable.
    if (isMarkedDeleted(json)) {
        index.state = CachedRowIndex::State::Hidden;
        return index;
    }
    try {
        // This may throw, and it runs before the index is touched, so on failure the raw texts
        // above survive. On success they are replaced by the values the customer itself holds.
        const Customer customer = Customer::fromJson(json);
        index.state = CachedRowIndex::State::Listed;
        index.searchText = customer.fullName.toStdString();
        index.phone = utf8(customer.phone);
        index.email = utf8(customer.email);
        // The key is set for readable customers alone; lookups by key therefore cannot match an
        // Unreadable row and report it instead.
        index.phoneKey = utf8(phoneKey(customer.phone));
    } catch (const std::exception &) {
        index.state = CachedRowIndex::State::Unreadable;
    }
    return index;
}

// What one list read asks for. A set phoneKey switches the search off entirely, and a negative
// limit means no upper bound. The offset must not be negative, since it becomes a vector index.
struct CustomerListQuery
{
    CustomerSearch search;
    std::optional<std::string> phoneKey; // instead of the search
    qint64 offset = 0;
    qint64 limit = -1;
};

// The outcome carried back from the database thread. Warnings are collected as text here and
// logged by readCustomers afterwards. The considered count covers every customer row of the index,
// hidden ones included.
struct CustomerListRead
{
    CustomersLocalDatasource::Page page;
    QStringList warnings;
    int skipped = 0;
    qint64 considered = 0;
};

// Keeps NULL apart from an empty text: the first gives none, the second an empty string. The
// search relies on this to tell a missing name from a blank one.
std::optional<QString> optionalText(const SQLite::Column &column)
{
    if (column.isNull())
        return std::nullopt;
    return QString::fromUtf8(column.getText(), column.getBytes());
}

// Runs on the database thread: indexes rows written without the indexer, matches and sorts
// over the list columns, then reads only the rows of the page.
CustomerListRead readCustomerList(SQLite::Database &db, const CustomerListQuery &query)
{
    // Has to come before the query, because the loop below trusts the state and text columns of
    // each row.
    fillCacheIndex(db, customerType, indexCustomerRow);
    // Just enough of a row to sort it and fetch it later, so a large list does not hold its JSON
    // in memory.
    struct Match
    {
        int rank;
        QString fullName;
        std::string id;
    };
    std::vector<Match> matches;
    std::vector<std::string> faultyIds;
    CustomerListRead read;
    const CustomerSearch &search = query.search;
    // Only the index is read, never a row's JSON; the order is made below.
    const CachedStatement cached(db,
        R"(SELECT "entity_id", "list_state", "search_text", "phone", "email", "phone_key" )"
        R"(FROM "cached_entities" INDEXED BY "cached_entities_list" )"
        R"(WHERE "entity_type" = 'customer')");
    SQLite::Statement &select = *cached;
    while (select.executeStep()) {
        ++read.considered;
        // The stored integer is cast straight to the enum, so renumbering its values would change
        // the meaning of rows already indexed.
        const auto state = CachedRowIndex::State(select.getColumn(1).getInt());
        std::string id = select.getColumn(0).getString();
        if (state == CachedRowIndex::State::Hidden)
            continue;
        // Such a row has no texts to hold against a search, so it is reported whatever was asked
        // for.
        if (state == CachedRowIndex::State::NotARecord) {
            faultyIds.push_back(std::move(id));
            continue;
        }
        const std::optional<QString> name = optionalText(select.getColumn(2));
        // Lookup by key does no ranking: matches get rank 0 and end up ordered by name, then id.
        // Unreadable rows have no key to compare, so they are reported on each such lookup.
        if (query.phoneKey) {
            if (state == CachedRowIndex::State::Unreadable)
                faultyIds.push_back(std::move(id));
            else if (select.getColumn(5).getString() == *query.phoneKey
                && !select.getColumn(5).isNull())
                matches.push_back({ 0, name.value_or(QString()), std::move(id) });
            continue;
        }
        const std::optional<QString> phone = optionalText(select.getColumn(3));
        const std::optional<QString> email = optionalText(select.getColumn(4));
        // Only the rows the search keeps are read whole; a row whose name is mistyped is
        // reported.
        if (!search.matchesAll() && name && !search.matches(*name, phone, email))
            continue;
        // A row gets here when its raw texts fit the search, when its name is no text, or when
        // nothing was searched for. It is reported and stays out of the total.
        if (state == CachedRowIndex::State::Unreadable) {
            faultyIds.push_back(std::move(id));
            continue;
        }
        // A row without a rank is left out silently: it is neither a match nor a fault.
        if (const std::optional<int> rank = search.rank(name.value_or(QString()), phone, email))
            matches.push_back({ *rank, name.value_or(QString()), std::move(id) });
    }
    // Puts the cached statement back to its start before more rows are read over the same
    // connection.
    select.reset();
    // A lower rank wins before the name is looked at, so rank 0 "Zed" precedes rank 1 "Abe". Names
    // compare by character code, not by locale. The id settles equal names, because std::sort does
    // not keep the order of equals and a shifting order would repeat or lose rows between pages.
    std::sort(matches.begin(), matches.end(), [](const Match &a, const Match &b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.fullName != b.fullName)
            return a.fullName < b.fullName;
        return a.id < b.id;
    });
    // Taken before the slice is cut, so it counts the matches of all pages. A row that later fails
    // to read still counts.
    read.page.total = qint64(matches.size());
    std::sort(faultyIds.begin(), faultyIds.end()); // the store's order
    QStringList faulty;
    for (const std::string &id : faultyIds)
        faulty.append(QString::fromStdString(id));

    const auto report = [&read](const QString &id, const QString &fault) {
        ++read.skipped;
        read.warnings.append(
            QStringLiteral("CustomersLocalDatasource.getCachedCustomers: skipped malformed cached "
                           "customer id=")
            + id + fault);
    };
    // The index holds the state but not the reason, so the JSON of the faulty rows is fetched to
    // name the fault.
    for (const CachedText &row : readCachedTexts(db, customerType, faulty))
        report(row.entityId, cachedRowFault<Customer>(row.jsonData));

    QStringList ids;
    // With 45 matches, offset 40 and limit 20, end is min(45, 60) = 45 and five ids are taken.
    // With offset 60 the end is still 45, the loop does not run, and the page is empty with total
    // 45.
    const qint64 end
        = query.limit < 0 ? read.page.total : std::min(read.page.total, query.offset + query.limit);
    for (qint64 i = query.offset; i < end; ++i)
        ids.append(QString::fromStdString(matches[size_t(i)].id));
    read.page.customers.reserve(ids.size());
    // Customers are appended as the rows arrive, so the sorted order holds only as long as
    // readCachedTexts follows the order of ids.
    for (const CachedText &row : readCachedTexts(db, customerType, ids)) {
        try {
            read.page.customers.append(Customer::fromJson(
                jsonParse(QByteArrayView(row.jsonData.data(), qsizetype(row.jsonData.size())))));
        } catch (const std::exception &error) {
            report(row.entityId, QStringLiteral(": ") + faultOf(error)); // changed meanwhile
        }
    }
    return read;
}

// A free function with parameters by value: the coroutine frame owns the database pointer and the
// query, so neither depends on the datasource living through the wait.
QCoro::Task<CustomersLocalDatasource::Page> readCustomers(
    std::shared_ptr<AppDatabase> database, CustomerListQuery query)
{
    CustomerListRead read = co_await database->connection()->run(
        [query = std::move(query)](SQLite::Database &db) { return readCustomerList(db, query); });
    for (const QString &warning : std::as_const(read.warnings))
        qCWarning(lcCustomersCache).noquote() << warning;
    // Measured against the rows considered, not the matches: 2 bad rows in a cache of 300 read as
    // "2 of 300" even if the search found five.
    if (read.skipped > 0) {
        qCWarning(lcCustomersCache).noquote()
            << QStringLiteral("CustomersLocalDatasource.getCachedCustomers: skipped %1 of %2 "
                              "cached customer(s)")
                   .arg(read.skipped)
                   .arg(read.considered);
    }
    // A member of a local variable is not moved implicitly on return, so without std::move the
    // page would be copied.
    co_return std::move(read.page);
}

} // namespace

CustomersLocalDatasource::CustomersLocalDatasource(std::shared_ptr<AppDatabase> database)
    : m_database(std::move(database))
{
    // Registered at construction so that writes made afterwards can fill the list columns. Rows
    // without them are caught up by fillCacheIndex at the next list read.
    if (m_database)
        m_database->setCacheIndexer(customerType, indexCustomerRow);
}

// Each coroutine holds the database itself: the datasource may be dropped while it waits.

QCoro::Task<QList<Customer>> CustomersLocalDatasource::getCachedCustomers(
    std::optional<QString> search)
{
    Page page = co_await getCachedCustomersPage(std::move(search), 0, -1);
    co_return std::move(page.customers);
}

QCoro::Task<CustomersLocalDatasource::Page> CustomersLocalDatasource::getCachedCustomersPage(
    std::optional<QString> search, qint64 offset, qint64 limit)
{
    // A negative offset becomes 0, which the indexing in readCustomerList needs. The limit passes
    // unchanged, as a negative one has a meaning of its own.
    CustomerListQuery query { CustomerSearch(search), std::nullopt, std::max<qint64>(offset, 0),
        limit };
    co_return co_await readCustomers(m_database, std::move(query));
}

QCoro::Task<QList<Customer>> CustomersLocalDatasource::getCachedCustomersByPhoneKey(QString key)
{
    // The empty search is a placeholder that the key branch does not consult. The key is compared
    // exactly, so it must already be in the form phoneKey produces.
    CustomerListQuery query { CustomerSearch(std::nullopt), key.toStdString(), 0, -1 };
    Page page = co_await readCustomers(m_database, std::move(query));
    co_return std::move(page.customers);
}

QCoro::Task<std::optional<Customer>> CustomersLocalDatasource::getCachedCustomer(QString id)
{
    const auto database = m_database;
    const std::optional<CachedEntity> row = co_await database->getCachedEntity(customerType, id);
    co_return readOne<Customer>(row, "getCachedCustomer", "cached customer");
}

QCoro::Task<std::optional<Deceased>> CustomersLocalDatasource::getCachedDeceased(QString id)
{
    const auto database = m_database;
    const std::optional<CachedEntity> row = co_await database->getCachedEntity(deceasedType, id);
    co_return readOne<Deceased>(row, "getCachedDeceased", "cached deceased");
}

// Loads the deceased rows of all customers and filters them by the JSON's "customerId", so the
// cost grows with the whole deceased cache and not with this customer's share.
QCoro::Task<QList<Deceased>> CustomersLocalDatasource::getCachedDeceasedByCustomer(
    QString customerId)
{
    const auto database = m_database;
    const QList<CachedEntity> rows = co_await database->getCachedEntities(deceasedType);
    SkipLog log("getCachedDeceasedByCustomer", "cached deceased");
    // Converted once to UTF-8, the form the JSON strings have, so the loop compares without a
    // conversion per row.
    const std::string wanted = customerId.toStdString();
    QList<Deceased> records;
    for (const CachedEntity &row : rows) {
        try {
            const Json json = jsonParse(row.jsonData.toUtf8());
            if (!json.is_object()) {
                log.notAnObject(row.entityId);
                continue;
            }
            if (isMarkedDeleted(json))
                continue;
            // Rows of other customers are not read at all.
            const auto owner = json.find("customerId");
            // An owner that is missing or not a text cannot be matched to anyone; the row is
            // passed over without a warning.
            if (owner == json.end() || !owner->is_string()
                || owner->get_ref<const Json::string_t &>() != wanted) {
                continue;
            }
            records.append(Deceased::fromJson(json));
        } catch (const std::exception &error) {
            // Reached by broken JSON of whichever customer, since the owner is unknown until the
            // text parses, and by this customer's rows that do not read as a record.
            log.unreadable(row.entityId, error);
        }
    }
    log.finish(rows.size(), "cached deceased row(s)");
    co_return records;
}

QCoro::Task<bool> CustomersLocalDatasource::hasQueuedCustomerChange(QString id)
{
    co_return co_await queuedChangeNames(m_database, customerType, std::move(id));
}

QCoro::Task<bool> CustomersLocalDatasource::hasQueuedDeceasedChange(QString id)
{
    co_return co_await queuedChangeNames(m_database, deceasedType, std::move(id));
}

// Callers take the guard before they start waiting for the server, so that a wipe during the wait
// is noticed when the answer is written.
WipeGuard CustomersLocalDatasource::wipeGuard() const
{
    return m_database->wipeGuard();
}

QCoro::Task<void> CustomersLocalDatasource::cacheCustomer(WipeGuard guard, QString id, Json json)
{
    // The check comes right before the write and throws out of the task, so the upsert is not
    // started for a wiped store.
    const auto database = m_database;
    guard.check();
    co_await database->upsertCachedEntity(customerType, id, jsonDumpString(json));
}

QCoro::Task<void> CustomersLocalDatasource::removeCachedCustomer(WipeGuard guard, QString id)
{
    const auto database = m_database;
    guard.check();
    co_await database->deleteCachedEntity(customerType, id);
}

QCoro::Task<void> CustomersLocalDatasource::cacheDeceased(WipeGuard guard, QString id, Json json)
{
    const auto database = m_database;
    guard.check();
    co_await database->upsertCachedEntity(deceasedType, id, jsonDumpString(json));
}

QCoro::Task<void> CustomersLocalDatasource::removeCachedDeceased(WipeGuard guard, QString id)
{
    const auto database = m_database;
    guard.check();
    co_await database->deleteCachedEntity(deceasedType, id);
}

// The one road for queued changes. A missing payload queues none, and a missing cachedCopy becomes
// a CacheWrite without text, which removes the cached row.
QCoro::Task<void> CustomersLocalDatasource::enqueue(WipeGuard guard, QString entityType,
    QString operation, QString id, std::optional<Json> payload, std::optional<Json> cachedCopy,
    std::optional<QString> idempotencyKey)
{
    const auto database = m_database;
    std::optional<QString> payloadText;
    if (payload)
        payloadText = jsonDumpString(*payload);
    std::optional<QString> cachedText;
    if (cachedCopy)
        cachedText = jsonDumpString(*cachedCopy);
    // Serialising comes first, so a value that cannot be dumped throws before anything is written
    // and the check stands directly before the transaction.
    guard.check();
    // The id and entity type go into both the queue entry and the cache write, so they are copied;
    // the texts and the key are used once and moved.
    co_await database->writeOfflineChange(OfflineChange {
        { QueuedOperation {
            id, entityType, operation, std::move(payloadText), std::move(idempotencyKey) } },
        { CacheWrite { entityType, id, std::move(cachedText) } },
    });
}

QCoro::Task<void> CustomersLocalDatasource::enqueueCreateCustomer(WipeGuard guard, QString id,
    Json payload, Json cachedCopy, std::optional<QString> idempotencyKey)
{
    return enqueue(std::move(guard), customerType, QStringLiteral("CREATE"), std::move(id),
        std::move(payload), std::move(cachedCopy), std::move(idempotencyKey));
}

// The queue gets the changes alone, while the cache gets the whole merged record, so reads see the
// result before it is sent.
QCoro::Task<void> CustomersLocalDatasource::enqueueUpdateCustomer(
    WipeGuard guard, QString id, Json changes, Json cachedCopy)
{
    return enqueue(std::move(guard), customerType, QStringLiteral("UPDATE"), std::move(id),
        std::move(changes), std::move(cachedCopy));
}

QCoro::Task<void> CustomersLocalDatasource::enqueueDeleteCustomer(WipeGuard guard, QString id)
{
    return enqueue(std::move(guard), customerType, QStringLiteral("DELETE"), std::move(id),
        std::nullopt, std::nullopt);
}

QCoro::Task<void> CustomersLocalDatasource::enqueueCreateDeceased(WipeGuard guard, QString id,
    Json payload, Json cachedCopy, std::optional<QString> idempotencyKey)
{
    return enqueue(std::move(guard), deceasedType, QStringLiteral("CREATE"), std::move(id),
        std::move(payload), std::move(cachedCopy), std::move(idempotencyKey));
}

QCoro::Task<void> CustomersLocalDatasource::enqueueUpdateDeceased(
    WipeGuard guard, QString id, Json changes, Json cachedCopy)
{
    return enqueue(std::move(guard), deceasedType, QStringLiteral("UPDATE"), std::move(id),
        std::move(changes), std::move(cachedCopy));
}

// Both empty arguments matter: the first leaves the queue entry without a payload, the second
// turns the cache write into a removal.
QCoro::Task<void> CustomersLocalDatasource::enqueueDeleteDeceased(WipeGuard guard, QString id)
{
    return enqueue(std::move(guard), deceasedType, QStringLiteral("DELETE"), std::move(id),
        std::nullopt, std::nullopt);
}

} // namespace lapidor
