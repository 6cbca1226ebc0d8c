#include "features/orders/data/orders_local_datasource.h"

#include "core/utils/date_time.h"

#include "core/offline/cached_json.h"
#include "core/offline/database/app_database.h"
#include "core/offline/database/offline_change.h"
#include "core/utils/errors.h"
#include "features/customers/domain/deceased.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <exception>

namespace lapidor {

Q_LOGGING_CATEGORY(lcOrdersCache, "lapidor.orders.cache", QtWarningMsg)

namespace {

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
    const std::optional<QString> deceasedId = jsonNonEmptyText(order, "deceasedId");
    if (!deceasedId)
        co_return;
    const std::optional<CachedEntity> row
        = co_await database->getCachedEntity(deceasedType, *deceasedId);
    if (!row) {
        order.erase("deceased");
        co_return;
    }
    try {
        Json deceased = jsonParse(row->jsonData.toUtf8());
        if (!deceased.is_object())
            co_return;
        if (isMarkedDeleted(deceased)) {
            order.erase("deceased");
            co_return;
        }
        Deceased::fromJson(deceased);
        order["deceased"] = std::move(deceased);
    } catch (const std::exception &error) {
        // A bad deceased row must not hide the order: it keeps what it carries.
        qCWarning(lcOrdersCache).noquote()
            << QStringLiteral("OrdersLocalDatasource: skipped malformed cached deceased id=")
                + *deceasedId + QStringLiteral(": ") + faultOf(error);
    }
}

void requireId(const QString &id, const char *what)
{
    if (id.isEmpty())
        throw ArgumentError(QStringLiteral("Empty %1").arg(QLatin1String(what)));
}

} // namespace

OrdersLocalDatasource::OrdersLocalDatasource(std::shared_ptr<AppDatabase> database)
    : m_database(std::move(database))
{ }

// Each coroutine holds the database itself: the datasource may be dropped while it waits.

QCoro::Task<QList<Order>> OrdersLocalDatasource::getCachedOrders(std::optional<QString> customerId,
    std::optional<QString> search, std::optional<OrderStatus> status)
{
    const auto database = m_database;
    std::optional<std::string> wantedStatus;
    std::optional<std::string> wantedCustomer;
    QStringList fragments;
    if (status) {
        const QString name = orderStatusWireName(*status);
        wantedStatus = name.toStdString();
        fragments.append(cachedJsonMemberFragment("status", name));
    }
    if (customerId) {
        wantedCustomer = customerId->toStdString();
        fragments.append(cachedJsonMemberFragment("customerId", *customerId));
    }
    // The pre-filter ignores case and treats "_" and "%" as wildcards: each row is checked
    // exactly below.
    const QList<CachedEntity> rows
        = co_await database->getCachedEntitiesMatchingJson(orderType, fragments);
    const QString needle = search ? search->toLower() : QString();

    int skipped = 0;
    QList<Order> orders;
    const LocalZoneMemo zone; // the rows repeat their dates; nothing below waits
    for (const CachedEntity &row : rows) {
        try {
            const Json json = jsonParse(row.jsonData.toUtf8());
            if (!json.is_object()) {
                ++skipped;
                qCWarning(lcOrdersCache).noquote()
                    << listPrefix + row.entityId + QStringLiteral(" (not a JSON object)");
                continue;
            }
            if (isMarkedDeleted(json))
                continue;
            if (wantedStatus && !jsonTextEquals(json, "status", *wantedStatus))
                continue;
            if (wantedCustomer && !jsonTextEquals(json, "customerId", *wantedCustomer))
                continue;
            if (!needle.isEmpty()) {
                const auto number = json.find("orderNumber");
                if (number != json.end() && number->is_string()
                    && !QString::fromStdString(number->get<std::string>())
                            .toLower()
                            .contains(needle)) {
                    continue;
                }
            }
            orders.append(Order::fromJson(json));
        } catch (const std::exception &error) {
            ++skipped;
            qCWarning(lcOrdersCache).noquote()
                << listPrefix + row.entityId + QStringLiteral(": ") + faultOf(error);
        }
    }
    if (skipped > 0) {
        qCWarning(lcOrdersCache).noquote()
            << QStringLiteral("OrdersLocalDatasource.getCachedOrders: skipped %1 of %2 cached "
                              "order(s)")
                   .arg(skipped)
                   .arg(rows.size());
    }
    std::stable_sort(orders.begin(), orders.end(),
        [](const Order &a, const Order &b) { return a.createdAt > b.createdAt; });
    co_return orders;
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
    if (isMarkedDeleted(json))
        co_return std::nullopt;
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
    guard.check();
    co_await database->upsertCachedEntity(orderType, id, text);
}

QCoro::Task<void> OrdersLocalDatasource::removeCachedOrder(WipeGuard guard, QString id)
{
    const auto database = m_database;
    guard.check();
    co_await database->deleteCachedEntity(orderType, id);
}

QCoro::Task<void> OrdersLocalDatasource::enqueue(WipeGuard guard, QString entityType,
    QString operation, QString entityId, Json payload, QString orderId,
    std::optional<Json> cachedOrder, std::optional<QString> idempotencyKey)
{
    const auto database = m_database;
    OfflineChange change;
    change.operations.append(QueuedOperation { std::move(entityId), std::move(entityType),
        std::move(operation), jsonDumpString(payload), std::move(idempotencyKey) });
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
    payload["orderId"] = orderId.toStdString();
    co_await enqueue(std::move(guard), itemType, QStringLiteral("UPDATE"), std::move(lineId),
        std::move(payload), std::move(orderId), std::move(cachedOrder));
}

QCoro::Task<void> OrdersLocalDatasource::enqueueDeleteOrderItem(
    WipeGuard guard, QString orderId, QString lineId, std::optional<Json> cachedOrder)
{
    requireId(orderId, "order id");
    requireId(lineId, "line id");
    Json payload { { "orderId", orderId } };
    co_await enqueue(std::move(guard), itemType, QStringLiteral("DELETE"), std::move(lineId),
        std::move(payload), std::move(orderId), std::move(cachedOrder));
}

QCoro::Task<void> OrdersLocalDatasource::enqueueUpdateStatus(
    WipeGuard guard, QString orderId, OrderStatus status, std::optional<Json> cachedOrder)
{
    requireId(orderId, "order id");
    Json payload { { "status", orderStatusWireName(status) } };
    co_await enqueue(std::move(guard), statusType, QStringLiteral("UPDATE"), orderId,
        std::move(payload), orderId, std::move(cachedOrder));
}

QCoro::Task<void> OrdersLocalDatasource::enqueueUpdateProgress(WipeGuard guard, QString orderId,
    QString stage, double percent, std::optional<Json> cachedOrder)
{
    requireId(orderId, "order id");
    if (stage.trimmed().isEmpty())
        throw ArgumentError(QStringLiteral("Empty production stage"));
    if (!std::isfinite(percent))
        throw ArgumentError(QStringLiteral("Non-finite progress percent"));
    Json payload { { "stage", stage }, { "percent", percent } };
    co_await enqueue(std::move(guard), progressType, QStringLiteral("UPDATE"), orderId,
        std::move(payload), orderId, std::move(cachedOrder));
}

} // namespace lapidor
