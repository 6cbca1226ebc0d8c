#include "features/customers/data/customers_local_datasource.h"

#include "core/offline/cache_fallback.h"
#include "core/offline/cached_json.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/offline_change.h"
#include "features/customers/domain/customers_offline_query.h"

#include <QLoggingCategory>

#include <exception>

namespace lapidor {

Q_LOGGING_CATEGORY(lcCustomersCache, "lapidor.customers.cache", QtWarningMsg)

namespace {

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
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        return std::nullopt;
    const auto &text = it->get_ref<const Json::string_t &>();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The warnings of one list read, and the closing count.
class SkipLog
{
public:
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
        qCWarning(lcCustomersCache).noquote() << m_prefix + id + QStringLiteral(": ")
                + faultOf(error);
    }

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
std::optional<Record> readOne(const std::optional<CachedEntity> &row, const char *operation,
    const char *noun)
{
    if (!row)
        return std::nullopt;
    const QString prefix = QStringLiteral("CustomersLocalDatasource.%1: skipped malformed %2 id=")
                               .arg(QLatin1String(operation), QLatin1String(noun))
        + row->entityId;
    try {
        const Json json = jsonParse(row->jsonData.toUtf8());
        if (!json.is_object()) {
            qCWarning(lcCustomersCache).noquote() << prefix + QStringLiteral(" (not a JSON object)");
            return std::nullopt;
        }
        if (isMarkedDeleted(json))
            return std::nullopt;
        return Record::fromJson(json);
    } catch (const std::exception &error) {
        qCWarning(lcCustomersCache).noquote() << prefix + QStringLiteral(": ") + faultOf(error);
    }
    return std::nullopt;
}

} // namespace

CustomersLocalDatasource::CustomersLocalDatasource(std::shared_ptr<AppDatabase> database)
    : m_database(std::move(database))
{ }

// Each coroutine holds the database itself: the datasource may be dropped while it waits.

QCoro::Task<QList<Customer>> CustomersLocalDatasource::getCachedCustomers(
    std::optional<QString> search)
{
    const auto database = m_database;
    const QList<CachedEntity> rows = co_await database->getCachedEntities(customerType);
    const CustomerSearch matcher(search);
    SkipLog log("getCachedCustomers", "cached customer");
    QList<Customer> customers;
    for (const CachedEntity &row : rows) {
        try {
            const Json json = jsonParse(row.jsonData.toUtf8());
            if (!json.is_object()) {
                log.notAnObject(row.entityId);
                continue;
            }
            if (isMarkedDeleted(json))
                continue;
            // Only the rows the search keeps are read whole; a row whose searched keys are
            // mistyped is read, so that its fault is reported.
            const std::optional<QString> name = textMember(json, "fullName");
            if (!matcher.matchesAll() && name
                && !matcher.matches(*name, textMember(json, "phone"), textMember(json, "email"))) {
                continue;
            }
            Customer customer = Customer::fromJson(json);
            if (matcher.matches(customer))
                customers.append(std::move(customer));
        } catch (const std::exception &error) {
            log.unreadable(row.entityId, error);
        }
    }
    log.finish(rows.size(), "cached customer(s)");
    sortCustomersForSearch(customers, matcher);
    co_return customers;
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

QCoro::Task<QList<Deceased>> CustomersLocalDatasource::getCachedDeceasedByCustomer(
    QString customerId)
{
    const auto database = m_database;
    const QList<CachedEntity> rows = co_await database->getCachedEntities(deceasedType);
    SkipLog log("getCachedDeceasedByCustomer", "cached deceased");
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
            if (owner == json.end() || !owner->is_string()
                || owner->get_ref<const Json::string_t &>() != wanted) {
                continue;
            }
            records.append(Deceased::fromJson(json));
        } catch (const std::exception &error) {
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

WipeGuard CustomersLocalDatasource::wipeGuard() const
{
    return m_database->wipeGuard();
}

QCoro::Task<void> CustomersLocalDatasource::cacheCustomer(WipeGuard guard, QString id, Json json)
{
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
    guard.check();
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

QCoro::Task<void> CustomersLocalDatasource::enqueueDeleteDeceased(WipeGuard guard, QString id)
{
    return enqueue(std::move(guard), deceasedType, QStringLiteral("DELETE"), std::move(id),
        std::nullopt, std::nullopt);
}

} // namespace lapidor
