/*
 * Turns operations on customers and deceased records into requests to the backend client and
 * decodes the JSON answers into domain objects. Reads of one record, creations and updates share
 * one path: build the address, wait for the answer, parse it, so the caller gets the record as the
 * server returned it. Lists are decoded by a function handed to the client. The phone lookup is
 * built on the ordinary customer search and narrows its result locally.
 */
#include "features/customers/data/customers_backend_datasource.h"

#include "core/network/backend_api_client.h"
#include "core/network/path_encoding.h"
#include "core/utils/errors.h"
#include "features/customers/domain/phone_key.h"

namespace lapidor {

namespace {

const QString customersPath = QStringLiteral("/customers");
const QString deceasedPath = QStringLiteral("/customers/deceased");
// Bounds how many search hits a single phone lookup examines.
constexpr int phoneLookupPageSize = 50;

// Encoding keeps an id in one path segment: a slash inside it would otherwise address a different
// resource.
QString customerPath(const QString &id)
{
    return customersPath + QLatin1Char('/') + encodePathSegment(id);
}

// A deceased record is addressed by its own id alone, without the customer's; only the list by
// customer goes through customerPath.
QString deceasedRecordPath(const QString &id)
{
    return deceasedPath + QLatin1Char('/') + encodePathSegment(id);
}

} // namespace

CustomersBackendDatasource::CustomersBackendDatasource(std::shared_ptr<BackendApiClient> client)
    : m_client(std::move(client))
{ }

// Each coroutine holds the client itself: the datasource may be dropped while a call waits.

QCoro::Task<CustomerListResponse> CustomersBackendDatasource::getCustomers(
    int pageSize, std::optional<QString> search, int page)
{
    const auto client = m_client;
    co_return co_await client->getDecoded(customersPath,
        {
            { QStringLiteral("search"), search },
            { QStringLiteral("page"), QString::number(page) },
            { QStringLiteral("pageSize"), QString::number(pageSize) },
        },
        [=](const Json &answer) { return CustomerListResponse::fromJson(answer); });
}

QCoro::Task<Customer> CustomersBackendDatasource::getCustomer(QString id)
{
    const auto client = m_client;
    const Json answer = co_await client->getJson(customerPath(id));
    co_return Customer::fromJson(answer);
}

QCoro::Task<Customer> CustomersBackendDatasource::createCustomer(
    CreateCustomerDto payload, QString idempotencyKey)
{
    const auto client = m_client;
    // The key travels as a header beside the payload. A caller that repeats a creation has to pass
    // the same key again for the server to be able to recognise the repeat.
    const Json answer = co_await client->postJson(
        customersPath, payload.toJson(), {}, idempotencyKeyHeader(idempotencyKey));
    co_return Customer::fromJson(answer);
}

QCoro::Task<Customer> CustomersBackendDatasource::updateCustomer(QString id, Json changes)
{
    const auto client = m_client;
    // The changes go out exactly as given, with no check or completion here.
    const Json answer = co_await client->putJson(customerPath(id), std::move(changes));
    co_return Customer::fromJson(answer);
}

QCoro::Task<void> CustomersBackendDatasource::deleteCustomer(QString id)
{
    const auto client = m_client;
    // The answer brings no record back, so finishing without an exception is the only sign of
    // success.
    co_await client->deleteResource(customerPath(id));
}

QCoro::Task<QList<Deceased>> CustomersBackendDatasource::getDeceasedByCustomer(
    QString customerId)
{
    const auto client = m_client;
    co_return co_await client->getListDecoded(
        customerPath(customerId) + QStringLiteral("/deceased"), {}, [=](const Json &answer) {
            QList<Deceased> records;
            records.reserve(qsizetype(answer.size()));
            // One element that cannot be read as a record fails the whole call; no shortened list
            // is returned.
            for (const Json &element : asList(answer))
                records.append(Deceased::fromJson(asObject(element)));
            return records;
        });
}

QCoro::Task<Deceased> CustomersBackendDatasource::getDeceased(QString id)
{
    const auto client = m_client;
    const Json answer = co_await client->getJson(deceasedRecordPath(id));
    co_return Deceased::fromJson(answer);
}

QCoro::Task<Deceased> CustomersBackendDatasource::createDeceased(
    CreateDeceasedDto payload, QString idempotencyKey)
{
    const auto client = m_client;
    // Posted to the common collection, not below a customer's path, so any link to the customer
    // has to be in the payload.
    const Json answer = co_await client->postJson(
        deceasedPath, payload.toJson(), {}, idempotencyKeyHeader(idempotencyKey));
    co_return Deceased::fromJson(answer);
}

QCoro::Task<Deceased> CustomersBackendDatasource::updateDeceased(QString id, Json changes)
{
    const auto client = m_client;
    const Json answer = co_await client->putJson(deceasedRecordPath(id), std::move(changes));
    co_return Deceased::fromJson(answer);
}

QCoro::Task<void> CustomersBackendDatasource::deleteDeceased(QString id)
{
    const auto client = m_client;
    co_await client->deleteResource(deceasedRecordPath(id));
}

QCoro::Task<QList<Customer>> CustomersBackendDatasource::findByPhoneKey(QString key)
{
    // Without a key there is nothing to compare, so no request is made.
    if (key.isEmpty())
        co_return QList<Customer>();
    // The server's search also matches names and parts of longer numbers: only exact keys
    // count as the same phone.
    const CustomerListResponse page = co_await getCustomers(phoneLookupPageSize, key, 1);
    QList<Customer> matches;
    for (const Customer &customer : page.items) {
        // The stored phone is reduced by phoneKey before comparing, so the caller's key must come
        // from the same function. Several customers may share a phone; each match is kept, in the
        // server's order.
        if (phoneKey(customer.phone) == key)
            matches.append(customer);
    }
    co_return matches;
}

QCoro::Task<int> CustomersBackendDatasource::backfillPhoneKeys()
{
    // The co_return below is never reached, but it makes this function a coroutine: the error is
    // stored in the task and appears when the caller awaits it. Without it the throw would happen
    // at the call itself.
    throw StateError(QStringLiteral("Backfill ключей телефона не применим к backend-хранилищу"));
    co_return 0;
}

} // namespace lapidor
