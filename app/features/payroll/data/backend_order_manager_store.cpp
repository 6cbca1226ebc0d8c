/*
 * Reads and sets an order's manager through the backend client. Both operations address the same
 * path, built from the encoded order id; reading parses the JSON answer, while assigning sends
 * both people and passes the task through rejectAsState.
 */
#include "features/payroll/data/backend_order_manager_store.h"

#include "core/network/backend_api_client.h"
#include "core/network/backend_rejection.h"
#include "core/network/path_encoding.h"

namespace lapidor {

namespace {

QString managerPath(const QString &orderId)
{
    // Encoding keeps an id containing "/" within one path segment.
    return QStringLiteral("/payroll/order-manager/") + encodePathSegment(orderId);
}

Json person(const OrderManagerPerson &who)
{
    return Json { { "id", who.id.toStdString() }, { "name", who.name.toStdString() } };
}

QCoro::Task<void> putManager(std::shared_ptr<BackendApiClient> client, QString path, Json body)
{
    // The answer must be an object; what it says is not used.
    co_await client->putJson(std::move(path), std::move(body));
}

} // namespace

BackendOrderManagerStore::BackendOrderManagerStore(std::shared_ptr<BackendApiClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<std::optional<OrderManager>> BackendOrderManagerStore::of(QString orderId)
{
    // This copy in the coroutine's frame keeps the client alive during the wait, even if the store
    // is destroyed.
    auto client = m_client;
    const Json answer = co_await client->getJson(managerPath(orderId));
    co_return orderManagerFromAnswer(answer);
}

QCoro::Task<void> BackendOrderManagerStore::assign(
    QString orderId, OrderManagerPerson by, OrderManagerPerson manager)
{
    // Not a coroutine itself: putManager gets its own client pointer, path and body.
    return rejectAsState(putManager(m_client, managerPath(orderId),
        Json { { "manager", person(manager) }, { "by", person(by) } }));
}

} // namespace lapidor
