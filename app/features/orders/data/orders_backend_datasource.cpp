/*
 * Sends the order requests and translates between the server's JSON and the app's order types.
 * Answers pass through the mapping functions first, which turn decimal texts into numbers and
 * server status names into wire names and fill gaps, and only then reach the fromJson readers.
 * Requests go the other way: bodies are assembled key by key, or passed on as the caller gave
 * them. Client failures reach the caller, who can use isAlreadyInStatusConflict to recognise a
 * status change that had already been made.
 */
#include "features/orders/data/orders_backend_datasource.h"

#include "core/network/backend_api_client.h"
#include "core/network/backend_api_exception.h"
#include "core/network/path_encoding.h"
#include "core/utils/server_numbers.h"

namespace lapidor {

namespace {

const QString ordersPath = QStringLiteral("/orders");
// A stored line is changed and deleted by its own id under this path, without its order's id;
// adding one goes through the order's path instead.
const QString itemsPath = QStringLiteral("/orders/items");

QString orderPath(const QString &id)
{
    return ordersPath + QLatin1Char('/') + encodePathSegment(id);
}

QString itemPath(const QString &id)
{
    return itemsPath + QLatin1Char('/') + encodePathSegment(id);
}

// Unreadable values stay as sent: the record's reader then names the key.
void assignNumber(Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return;
    // Replaces the value in place, so a decimal text such as "1500.50" reaches the reader as the
    // number 1500.5.
    if (std::optional<Json> number = numberOrDecimalText(*it))
        *it = std::move(*number);
}

Json mappedOrder(const Json &answer)
{
    // Mapped as a single order, so "deceased" stays and the customer's dates are left as sent.
    return mapServerOrder(asObject(answer), false);
}

} // namespace

Json mapServerOrderItem(const Json &item)
{
    Json mapped = asObject(item);
    for (const char *key : { "qty", "unitPrice", "totalPrice", "discount", "costPrice" })
        assignNumber(mapped, key);
    mapped.erase("catalogItem");
    // A line that holds no catalogItemId takes its customRef instead: with "customRef" set to
    // "custom:7", catalogItemId becomes "custom:7". A reference that is not text is ignored.
    if (!holdsJsonValue(mapped, "catalogItemId")) {
        const auto ref = mapped.find("customRef");
        if (ref != mapped.end() && ref->is_string())
            mapped["catalogItemId"] = *ref;
    }
    return mapped;
}

Json mapServerOrder(const Json &order, bool isListItem)
{
    Json mapped = asObject(order);
    const auto status = mapped.find("status");
    if (status != mapped.end() && status->is_string()) {
        const QString name = QString::fromStdString(status->get<std::string>());
        // A status name that is not known stays as sent, which leaves the decision about it to the
        // order's reader.
        if (const std::optional<OrderStatus> known = orderStatusFromServerName(name))
            *status = orderStatusWireName(*known).toStdString();
    }
    for (const char *key : { "totalAmount", "costAmount", "progress" })
        assignNumber(mapped, key);
    const auto items = mapped.find("items");
    if (items != mapped.end() && items->is_array()) {
        // Each line is replaced by its mapped copy within the array, so the order of the lines is
        // kept.
        for (Json &item : *items)
            item = mapServerOrderItem(item);
    }
    if (isListItem) {
        const auto customer = mapped.find("customer");
        if (customer != mapped.end() && customer->is_object()) {
            // List entries carry the customer without its dates, which its reader requires.
            for (const char *key : { "createdAt", "updatedAt" }) {
                // Borrows the order's own date, so a customer's createdAt or updatedAt from a list
                // may really be the order's. A date the customer does hold is kept. The insertion
                // goes into the nested object, so the iterators into the order stay valid.
                const auto own = mapped.find(key);
                if (!holdsJsonValue(*customer, key) && own != mapped.end())
                    (*customer)[key] = *own;
            }
        }
        // Removed from list entries only; a single order keeps it for its reader.
        mapped.erase("deceased");
    }
    return mapped;
}

// Tells whether a failed status change was refused because the order already has the target
// status. It rethrows the stored failure to learn its type, accepts only a 409, and then looks for
// the server's sentence in the message.
bool isAlreadyInStatusConflict(const std::exception_ptr &failure, OrderStatus target)
{
    // A null exception_ptr must not reach rethrow_exception, whose behaviour is then undefined.
    if (!failure)
        return false;
    try {
        std::rethrow_exception(failure);
    } catch (const BackendApiException &e) {
        if (e.statusCode() != 409)
            return false;
        // Starts as the whole body and is replaced only by a textual "message" member, so the
        // search below also works on bodies without one.
        QString message = e.body();
        try {
            const Json body = jsonParse(e.body().toUtf8());
            if (const auto it = body.find("message"); it != body.end() && it->is_string())
                message = QString::fromStdString(it->get<std::string>());
        } catch (const std::exception &) {
            // A plain-text body is read as it is.
        }
        // The match needs the server's exact wording with the status label between the quotes, so
        // changing what orderStatusLabel returns can break it. A conflict naming another status
        // gives false.
        return message.contains(QStringLiteral("уже находится в статусе «")
            + orderStatusLabel(target) + QStringLiteral("»"));
    } catch (...) {
        return false;
    }
}

OrdersBackendDatasource::OrdersBackendDatasource(std::shared_ptr<BackendApiClient> client)
    : m_client(std::move(client))
{ }

// Each coroutine holds the client itself: the datasource may be dropped while a call waits.

QCoro::Task<OrderListResponse> OrdersBackendDatasource::getOrders(std::optional<OrderStatus> status,
    std::optional<QString> search, std::optional<QString> customerId, int page, int pageSize)
{
    const auto client = m_client;
    std::optional<QString> statusName;
    if (status)
        statusName = orderStatusServerName(*status);
    co_return co_await client->getDecoded(ordersPath,
        {
            { QStringLiteral("status"), statusName },
            { QStringLiteral("search"), search },
            { QStringLiteral("customerId"), customerId },
            { QStringLiteral("page"), QString::number(page) },
            { QStringLiteral("pageSize"), QString::number(pageSize) },
        },
        [=](Json answer) {
            // A missing or mistyped "orders" becomes an empty array, so such an answer reads as a
            // page without orders. The other members go to the reader unchanged.
            Json orders = Json::array();
            if (const auto listed = answer.find("orders");
                listed != answer.end() && listed->is_array()) {
                for (const Json &entry : *listed)
                    orders.push_back(mapServerOrder(entry, true));
            }
            answer["orders"] = std::move(orders);
            return OrderListResponse::fromJson(answer);
        });
}

QCoro::Task<Order> OrdersBackendDatasource::getOrder(QString id)
{
    const auto client = m_client;
    const Json answer = co_await client->getJson(orderPath(id));
    co_return Order::fromJson(mappedOrder(answer));
}

QCoro::Task<Order> OrdersBackendDatasource::createOrder(
    CreateOrderDto payload, QString idempotencyKey)
{
    const auto client = m_client;
    // The key comes from the caller, who must pass the same one when sending the same creation
    // again, or the repeat cannot be recognised as such.
    const Json answer = co_await client->postJson(
        ordersPath, payload.toJson(), {}, idempotencyKeyHeader(idempotencyKey));
    co_return Order::fromJson(mappedOrder(answer));
}

QCoro::Task<Order> OrdersBackendDatasource::updateOrder(QString id, Json fields)
{
    const auto client = m_client;
    // The fields go out exactly as given, so the caller has to use the server's key names and
    // forms; updateOrderItem translates its keys instead.
    const Json answer = co_await client->putJson(orderPath(id), std::move(fields));
    co_return Order::fromJson(mappedOrder(answer));
}

QCoro::Task<void> OrdersBackendDatasource::deleteOrder(QString id)
{
    const auto client = m_client;
    co_await client->deleteResource(orderPath(id));
}

QCoro::Task<Order> OrdersBackendDatasource::updateStatus(QString id, OrderStatus status)
{
    const auto client = m_client;
    // The status leaves under its server name, and mappedOrder turns the name in the answer back
    // into the wire name.
    const Json answer = co_await client->putJson(orderPath(id) + QStringLiteral("/status"),
        Json { { "status", orderStatusServerName(status) } });
    co_return Order::fromJson(mappedOrder(answer));
}

QCoro::Task<Order> OrdersBackendDatasource::updateProgress(
    QString id, QString stage, double percent)
{
    const auto client = m_client;
    const Json answer = co_await client->putJson(orderPath(id) + QStringLiteral("/progress"),
        Json { { "stage", stage }, { "percent", percent } });
    co_return Order::fromJson(mappedOrder(answer));
}

QCoro::Task<OrderItem> OrdersBackendDatasource::addOrderItem(
    QString orderId, AddOrderItemDto line, QString idempotencyKey)
{
    const auto client = m_client;
    Json body { { "catalogItemId", line.catalogItemId }, { "quantity", line.quantity } };
    if (line.customPrice)
        body["customPrice"] = *line.customPrice;
    if (line.notes)
        body["notes"] = *line.notes;
    // A free line has no catalogue entry to take these from.
    if (line.catalogItemId.startsWith(QStringLiteral("custom:"))) {
        if (line.code)
            body["code"] = *line.code;
        if (line.name)
            body["name"] = *line.name;
        body["uom"] = line.uom;
        body["unitPrice"] = line.unitPrice;
    }
    // An empty list is left out just like an unset one. In updateOrderItem an empty list is sent,
    // since there it is a change to the line.
    if (line.engravingPortraits && !line.engravingPortraits->isEmpty()) {
        Json portraits = Json::array();
        for (const QString &portrait : *line.engravingPortraits)
            portraits.push_back(portrait);
        body["engravingPortraits"] = std::move(portraits);
    }
    if (line.engravingLetters)
        body["engravingLetters"] = *line.engravingLetters;
    if (line.engravingElements)
        body["engravingElements"] = *line.engravingElements;
    // costPrice stays on the device.
    const Json answer = co_await client->postJson(orderPath(orderId) + QStringLiteral("/items"),
        std::move(body), {}, idempotencyKeyHeader(idempotencyKey));
    co_return OrderItem::fromJson(mapServerOrderItem(answer));
}

QCoro::Task<OrderItem> OrdersBackendDatasource::updateOrderItem(QString itemId, Json fields)
{
    const auto client = m_client;
    const Json &changes = asObject(fields);
    // The first of the two keys that holds a value.
    const auto either = [&changes](const char *first, const char *second) -> const Json * {
        for (const char *key : { first, second }) {
            const auto it = changes.find(key);
            if (it != changes.end() && !it->is_null())
                return &*it;
        }
        return nullptr;
    };
    // Only the keys picked out below are sent; anything else in fields is dropped without an
    // error.
    Json body = Json::object();
    // The app's own key wins over the server's: qty 2 with quantity 5 sends 2, while a null qty
    // with quantity 5 sends 5.
    if (const Json *quantity = either("qty", "quantity"))
        body["quantity"] = *quantity;
    if (const Json *price = either("customPrice", "unitPrice"))
        body["customPrice"] = *price;
    // A discount without a value is left out and so cannot be cleared this way, unlike the keys
    // below, where a null is sent on.
    if (holdsJsonValue(changes, "discount"))
        body["discount"] = changes.at("discount");
    // A null clears the value on the server.
    for (const char *key :
        { "notes", "engravingPortraits", "engravingLetters", "engravingElements" }) {
        if (const auto it = changes.find(key); it != changes.end())
            body[key] = *it;
    }
    const Json answer = co_await client->putJson(itemPath(itemId), std::move(body));
    co_return OrderItem::fromJson(mapServerOrderItem(answer));
}

QCoro::Task<void> OrdersBackendDatasource::deleteOrderItem(QString itemId)
{
    const auto client = m_client;
    co_await client->deleteResource(itemPath(itemId));
}

} // namespace lapidor
