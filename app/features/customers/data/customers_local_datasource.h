#pragma once

#include "core/offline/database/wipe_guard.h"
#include "core/utils/json.h"
#include "features/customers/domain/customer.h"
#include "features/customers/domain/deceased.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lapidor {

class AppDatabase;

// Customers and deceased persons as cached JSON rows ("customer", "deceased") and their
// offline queue entries.
//
// A row whose "deleted" is true is hidden from every read. Reads never fail because of a bad
// row: lists skip it and single reads give none, with a warning that names the row's id and
// the kind of fault, never its contents. Failures of the database itself reach the caller.
class CustomersLocalDatasource
{
public:
    explicit CustomersLocalDatasource(std::shared_ptr<AppDatabase> database);

    // The visible customers matching the search (see CustomerSearch), the best matches first,
    // then by full name.
    // With a search, only rows whose name, phone or e-mail match are read whole, so a bad row
    // that the search passes over is not reported.
    QCoro::Task<QList<Customer>> getCachedCustomers(std::optional<QString> search);
    // Of the customers getCachedCustomers gives, those from offset on, at most limit of them
    // (all with a negative limit), and how many there are in all. Matched and sorted over the
    // list columns on the database thread; only the page's rows are read.
    struct Page
    {
        QList<Customer> customers;
        qint64 total = 0;
    };
    QCoro::Task<Page> getCachedCustomersPage(
        std::optional<QString> search, qint64 offset, qint64 limit);
    // The visible customers whose phone has the key, in the order of getCachedCustomers.
    QCoro::Task<QList<Customer>> getCachedCustomersByPhoneKey(QString key);
    QCoro::Task<std::optional<Customer>> getCachedCustomer(QString id);
    QCoro::Task<std::optional<Deceased>> getCachedDeceased(QString id);
    // The visible deceased persons of the customer, in the store's order.
    QCoro::Task<QList<Deceased>> getCachedDeceasedByCustomer(QString customerId);

    // Whether a change not yet sent names the record.
    QCoro::Task<bool> hasQueuedCustomerChange(QString id);
    QCoro::Task<bool> hasQueuedDeceasedChange(QString id);

    // Taken when a call begins; the writes below throw StoreWiped, writing nothing, when the
    // store was wiped since (sign-out).
    WipeGuard wipeGuard() const;

    QCoro::Task<void> cacheCustomer(WipeGuard guard, QString id, Json json);
    QCoro::Task<void> removeCachedCustomer(WipeGuard guard, QString id);
    QCoro::Task<void> cacheDeceased(WipeGuard guard, QString id, Json json);
    QCoro::Task<void> removeCachedDeceased(WipeGuard guard, QString id);

    // Offline changes: the queue row and the cache write that shows it are written in one
    // transaction, so neither stands without the other. CREATE and UPDATE upsert cachedCopy;
    // DELETE queues no payload and removes the cached row. A creation's idempotencyKey: that of
    // an online attempt the row repeats; a new one when none.
    QCoro::Task<void> enqueueCreateCustomer(WipeGuard guard, QString id, Json payload,
        Json cachedCopy, std::optional<QString> idempotencyKey = std::nullopt);
    QCoro::Task<void> enqueueUpdateCustomer(
        WipeGuard guard, QString id, Json changes, Json cachedCopy);
    QCoro::Task<void> enqueueDeleteCustomer(WipeGuard guard, QString id);
    QCoro::Task<void> enqueueCreateDeceased(WipeGuard guard, QString id, Json payload,
        Json cachedCopy, std::optional<QString> idempotencyKey = std::nullopt);
    QCoro::Task<void> enqueueUpdateDeceased(
        WipeGuard guard, QString id, Json changes, Json cachedCopy);
    QCoro::Task<void> enqueueDeleteDeceased(WipeGuard guard, QString id);

private:
    QCoro::Task<void> enqueue(WipeGuard guard, QString entityType, QString operation, QString id,
        std::optional<Json> payload, std::optional<Json> cachedCopy,
        std::optional<QString> idempotencyKey = std::nullopt);

    std::shared_ptr<AppDatabase> m_database;
};

} // namespace lapidor
