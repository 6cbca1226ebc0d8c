#pragma once

#include "core/async/clock.h"
#include "core/offline/database/wipe_guard.h"
#include "features/customers/data/customers_local_datasource.h"
#include "features/customers/data/customers_remote_datasource.h"
#include "features/customers/domain/customers_repository.h"

#include <exception>
#include <memory>
#include <optional>

namespace lapidor {

// Customers and deceased persons, server first.
//
// Online (the flag true, or no cache) reads go to the server. When it cannot be reached or
// serve (network failure, time-out, 408, 429, 5xx, an unreadable success answer) a read is
// answered from the cache; a refusal (401, 403, other 4xx) reaches the caller. A 404 or a
// tombstone for one customer or deceased person drops its cached row, unless a change not yet
// sent names it: the cached copy is then the only one and is given instead. An online write
// the server could not be reached for (network failure, time-out) takes the offline road below
// when a cache is present, a creation keeping the Idempotency-Key its online attempt sent; any
// other failure reaches the caller and nothing is queued. Written records and deceased persons
// read are written through to the cache; a failed cache write is only logged.
//
// Offline (the flag false and a cache present) reads use the cache; writes change the cached
// row and queue the change in one transaction, with a new UUID for a created record. A refused
// write (empty name, record not cached) writes nothing.
//
// Logs carry ids and the kind of failure, never a record's contents. Build it with
// std::make_shared: running calls keep the repository alive.
class CustomersRepositoryImpl final : public CustomersRepository,
                                      public std::enable_shared_from_this<CustomersRepositoryImpl>
{
public:
    // local may be null: everything then goes to the server. The online flag is fixed for the
    // repository's life.
    CustomersRepositoryImpl(std::shared_ptr<CustomersRemoteDatasource> remote,
        std::shared_ptr<CustomersLocalDatasource> local, bool online,
        std::shared_ptr<Clock> clock = Clock::system());

    // Offline (and as the fallback) a page below 1 is the first and a page size below 1 is 50.
    QCoro::Task<CustomerListResponse> getCustomers(
        std::optional<QString> search, int page = 1, int pageSize = 50) override;
    // Offline: std::runtime_error "Customer <id> not found in cache".
    QCoro::Task<Customer> getCustomer(QString id) override;
    // Offline: ArgumentError for a blank name; the queued payload and the cached row carry the
    // trimmed name, "fullNameLower" and (when the phone has one) "phoneKey".
    QCoro::Task<Customer> createCustomer(CreateCustomerDto payload) override;
    // Offline: ArgumentError for a null or blank "fullName"; StateError "Cached customer
    // missing for offline update: <id>" when it is not cached.
    QCoro::Task<Customer> updateCustomer(QString id, Json changes) override;
    // Offline: StateError "Customer not found in cache for deleteCustomer: <id>".
    QCoro::Task<void> deleteCustomer(QString id) override;

    QCoro::Task<QList<Deceased>> getDeceasedByCustomer(QString customerId) override;
    // Offline: StateError "Cached deceased missing for offline read: <id>".
    QCoro::Task<Deceased> getDeceased(QString id) override;
    QCoro::Task<Deceased> createDeceased(CreateDeceasedDto payload) override;
    QCoro::Task<Deceased> updateDeceased(QString id, Json changes) override;
    QCoro::Task<void> deleteDeceased(QString id) override;

    QCoro::Task<QList<Customer>> findByPhone(QString phone) override;
    QCoro::Task<int> backfillPhoneKeys() override;

    bool isOffline() const { return !m_online && m_local; }

private:
    std::optional<WipeGuard> wipeGuard() const;
    QString now() const;
    // Logs the fallback and returns when the cache may answer; rethrows otherwise.
    void acceptCacheFallback(const char *operation, const std::exception_ptr &failure) const;
    // For a record the server says is gone: true when a queued change names it (its cached
    // copy is then the only one); otherwise drops the cached row and gives false.
    QCoro::Task<bool> keepQueuedOrDrop(bool customer, QString id);

    QCoro::Task<CustomerListResponse> cachedPage(
        std::optional<QString> search, int page, int pageSize);
    QCoro::Task<QList<Customer>> cachedByPhoneKey(QString key);
    // idempotencyKey: that of an online attempt that could not reach the server.
    QCoro::Task<Customer> createCustomerOffline(
        WipeGuard guard, CreateCustomerDto payload, std::optional<QString> idempotencyKey);
    QCoro::Task<Customer> updateCustomerOffline(WipeGuard guard, QString id, Json changes);
    // For a write the server could not be reached for: rethrows that failure when the customer
    // (or the deceased person) is not cached, so the offline road is not asked to change it.
    QCoro::Task<void> requireCached(bool customer, QString id, std::exception_ptr failure);
    QCoro::Task<void> deleteCustomerOffline(WipeGuard guard, QString id);
    QCoro::Task<Deceased> createDeceasedOffline(
        WipeGuard guard, CreateDeceasedDto payload, std::optional<QString> idempotencyKey);
    QCoro::Task<Deceased> updateDeceasedOffline(WipeGuard guard, QString id, Json changes);
    QCoro::Task<void> deleteDeceasedOffline(WipeGuard guard, QString id);
    QCoro::Task<void> cacheWrittenCustomer(
        std::optional<WipeGuard> guard, const char *operation, Customer customer);
    QCoro::Task<void> warmDeceased(std::optional<WipeGuard> guard, QList<Deceased> records);
    QCoro::Task<void> dropCachedRow(std::optional<WipeGuard> guard, bool customer, QString id,
        const char *failureLog);

    std::shared_ptr<CustomersRemoteDatasource> m_remote;
    std::shared_ptr<CustomersLocalDatasource> m_local;
    bool m_online;
    std::shared_ptr<Clock> m_clock;
};

} // namespace lapidor
