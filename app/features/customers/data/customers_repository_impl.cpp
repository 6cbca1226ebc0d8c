/*
 * Serves customers and deceased persons from the server while online and from the local cache
 * otherwise. Reads try the server first and turn to the cache when cacheMayAnswer accepts the
 * failure; a record the server reports gone is dropped unless a queued change still names it.
 * Writes go through onlineElseQueued with two branches, one that sends the request and refreshes
 * the cache and one that queues the change through the offline methods. The WipeGuard is taken
 * before the request, so an answer arriving after a wipe is not stored. Offline methods build and
 * read the resulting record before queuing, so invalid input leaves nothing behind.
 */
#include "features/customers/data/customers_repository_impl.h"

#include "core/offline/cache_fallback.h"
#include "core/offline/unreachable_fallback.h"
#include "core/utils/errors.h"
#include "core/utils/uuid.h"
#include "features/customers/domain/customers_offline_query.h"
#include "features/customers/domain/phone_key.h"

#include <QLoggingCategory>

#include <stdexcept>

namespace lapidor {

Q_LOGGING_CATEGORY(lcCustomersRepository, "lapidor.customers.repository", QtWarningMsg)

namespace {

void warn(const QString &text)
{
    qCWarning(lcCustomersRepository).noquote() << text;
}

// The log's description of a failure: a status or a reader's fault, never a body or a record.
QString reasonOf(const std::exception_ptr &failure)
{
    return fallbackReason(failure);
}

// Shared by the offline create and update, so a blank name is refused with the same words on both.
ArgumentError blankName()
{
    return ArgumentError(
        QStringLiteral("Invalid argument (fullName): must not be empty or whitespace-only"));
}

} // namespace

// The online flag is fixed for the life of the object. The local store may be null, and then there
// is neither a guard nor a fallback. The offline branches dereference both without a test, so they
// count on isOffline() holding only with a store present.
CustomersRepositoryImpl::CustomersRepositoryImpl(std::shared_ptr<CustomersRemoteDatasource> remote,
    std::shared_ptr<CustomersLocalDatasource> local, bool online, std::shared_ptr<Clock> clock)
    : m_remote(std::move(remote))
    , m_local(std::move(local))
    , m_online(online)
    , m_clock(std::move(clock))
{ }

// Every coroutine below starts with `keep`: a provider rebuild may drop the repository while
// a call waits.

QCoro::Task<CustomerListResponse> CustomersRepositoryImpl::getCustomers(
    std::optional<QString> search, int page, int pageSize)
{
    const auto keep = weak_from_this().lock();
    if (isOffline())
        co_return co_await cachedPage(std::move(search), page, pageSize);
    // The failure is carried out of the catch block because C++ does not allow co_await inside a
    // handler, and the fallback has to wait for the database.
    std::exception_ptr failure;
    try {
        // The co_await has to stand inside the try: returning the task unawaited would let its
        // failure pass this handler. The search is copied, since the fallback still needs it.
        co_return co_await m_remote->getCustomers(pageSize, search, page);
    } catch (...) {
        failure = std::current_exception();
    }
    // acceptCacheFallback would rethrow such a failure too, but without a line in the log; this
    // test exists for the message.
    if (!cacheMayAnswer(failure)) {
        warn(
            QStringLiteral("getCustomers domain failure, no cache fallback: ") + reasonOf(failure));
        std::rethrow_exception(failure);
    }
    acceptCacheFallback("getCustomers", failure);
    co_return co_await cachedPage(std::move(search), page, pageSize);
}

QCoro::Task<Customer> CustomersRepositoryImpl::getCustomer(QString id)
{
    const auto keep = weak_from_this().lock();
    if (isOffline()) {
        // Offline there is no server failure to pass on, so a miss gets an error of its own.
        std::optional<Customer> cached = co_await m_local->getCachedCustomer(id);
        if (!cached)
            throw std::runtime_error(
                (QStringLiteral("Customer ") + id + QStringLiteral(" not found in cache"))
                    .toStdString());
        co_return std::move(*cached);
    }
    std::exception_ptr failure;
    try {
        co_return co_await m_remote->getCustomer(id);
    } catch (...) {
        failure = std::current_exception();
    }
    // This comes before the general fallback, because a record the server reports gone must not be
    // answered from an old copy unless a local change is waiting.
    if (m_local && recordGoneOnServer(failure)) {
        if (co_await keepQueuedOrDrop(true, id)) {
            // A queued change does not ensure a readable row: after a queued deletion the cached
            // row is gone, and the server's failure is thrown below.
            if (std::optional<Customer> cached = co_await m_local->getCachedCustomer(id))
                co_return std::move(*cached);
        }
        std::rethrow_exception(failure);
    }
    // Returns only when the failure allows a cached answer and a local store exists, so m_local
    // needs no test afterwards.
    acceptCacheFallback("getCustomer", failure);
    std::optional<Customer> cached = co_await m_local->getCachedCustomer(id);
    // The caller gets the server's failure, which explains more than a mere cache miss.
    if (!cached)
        std::rethrow_exception(failure);
    co_return std::move(*cached);
}

QCoro::Task<Customer> CustomersRepositoryImpl::createCustomer(CreateCustomerDto payload)
{
    const auto keep = weak_from_this().lock();
    // Taken before the first wait. Taken after the server's answer, it would not notice a sign-out
    // in between, and the old user's record would land in the fresh store.
    const auto guard = wipeGuard();
    if (isOffline())
        co_return co_await createCustomerOffline(*guard, std::move(payload), std::nullopt);
    // A time-out may have reached the server: the queued row then repeats this very request
    // (the trimmed name the offline road queues) under the same key.
    const QString key = uuidV4();
    // A blank name goes to the server as it is and the server decides; the offline road refuses it
    // with blankName.
    if (const QString trimmed = payload.fullName.trimmed(); !trimmed.isEmpty())
        payload = payload.copyWith(trimmed);
    // The lambdas capture by reference. This holds because the coroutine stays suspended in this
    // co_await until they are done, which keeps its frame and the captured values alive.
    co_return co_await onlineElseQueued<Customer>(
        "createCustomer", m_local != nullptr,
        [&]() -> QCoro::Task<Customer> {
            Customer created = co_await m_remote->createCustomer(payload, key);
            // Errors of this step are logged and swallowed inside, so a cache problem cannot make
            // a successful creation look failed and get queued again.
            co_await cacheWrittenCustomer(guard, "createCustomer", created);
            co_return created;
        },
        [&] { return createCustomerOffline(*guard, payload, key); });
}

QCoro::Task<Customer> CustomersRepositoryImpl::updateCustomer(QString id, Json changes)
{
    const auto keep = weak_from_this().lock();
    const auto guard = wipeGuard();
    if (isOffline())
        co_return co_await updateCustomerOffline(*guard, std::move(id), std::move(changes));
    co_return co_await onlineElseQueued<Customer>(
        "updateCustomer", m_local != nullptr,
        [&]() -> QCoro::Task<Customer> {
            // The id and changes are passed as copies, because the queuing branch below may still
            // need them.
            Customer updated = co_await m_remote->updateCustomer(id, changes);
            co_await cacheWrittenCustomer(guard, "updateCustomer", updated);
            co_return updated;
        },
        [&](std::exception_ptr failure) -> QCoro::Task<Customer> {
            // Without a cached row there is nothing to merge the changes into. Checking first
            // gives the caller the server's failure instead of the StateError
            // updateCustomerOffline would throw.
            co_await requireCached(true, id, failure);
            co_return co_await updateCustomerOffline(*guard, id, changes);
        });
}

QCoro::Task<void> CustomersRepositoryImpl::deleteCustomer(QString id)
{
    const auto keep = weak_from_this().lock();
    const auto guard = wipeGuard();
    if (isOffline()) {
        co_await deleteCustomerOffline(*guard, std::move(id));
        co_return;
    }
    co_await onlineElseQueued<void>(
        "deleteCustomer", m_local != nullptr,
        [&]() -> QCoro::Task<void> {
            // The cached row goes only after the server has accepted the deletion. If the request
            // throws, the row is still there for requireCached and the queued deletion.
            co_await m_remote->deleteCustomer(id);
            co_await dropCachedRow(guard, true, id, "deleteCustomer local cache removal failed: ");
        },
        [&](std::exception_ptr failure) -> QCoro::Task<void> {
            co_await requireCached(true, id, failure);
            co_await deleteCustomerOffline(*guard, id);
        });
}

QCoro::Task<QList<Deceased>> CustomersRepositoryImpl::getDeceasedByCustomer(QString customerId)
{
    const auto keep = weak_from_this().lock();
    if (isOffline())
        co_return co_await m_local->getCachedDeceasedByCustomer(customerId);
    // Taken after the offline branch, since reading the cache writes nothing and needs no guard.
    const auto guard = wipeGuard();
    std::exception_ptr failure;
    try {
        QList<Deceased> records = co_await m_remote->getDeceasedByCustomer(customerId);
        // Warming adds and overwrites rows but removes none, so a cached person missing from the
        // server's list remains in the cache.
        co_await warmDeceased(guard, records);
        co_return records;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!cacheMayAnswer(failure)) {
        warn(QStringLiteral("getDeceasedByCustomer domain failure, no cache fallback: ")
            + reasonOf(failure));
        std::rethrow_exception(failure);
    }
    acceptCacheFallback("getDeceasedByCustomer", failure);
    co_return co_await m_local->getCachedDeceasedByCustomer(customerId);
}

QCoro::Task<Deceased> CustomersRepositoryImpl::getDeceased(QString id)
{
    const auto keep = weak_from_this().lock();
    if (isOffline()) {
        std::optional<Deceased> cached = co_await m_local->getCachedDeceased(id);
        if (!cached)
            throw StateError(QStringLiteral("Cached deceased missing for offline read: ") + id);
        co_return std::move(*cached);
    }
    const auto guard = wipeGuard();
    std::exception_ptr failure;
    try {
        Deceased record = co_await m_remote->getDeceased(id);
        // A single deceased person is cached as it is read, whereas getCustomer returns the
        // server's customer without storing it.
        co_await warmDeceased(guard, { record });
        co_return record;
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_local && recordGoneOnServer(failure)) {
        // The false flag selects deceased persons in the shared helper; the outcome is handled as
        // in getCustomer.
        if (co_await keepQueuedOrDrop(false, id)) {
            if (std::optional<Deceased> cached = co_await m_local->getCachedDeceased(id))
                co_return std::move(*cached);
        }
        std::rethrow_exception(failure);
    }
    acceptCacheFallback("getDeceased", failure);
    std::optional<Deceased> cached = co_await m_local->getCachedDeceased(id);
    if (!cached)
        std::rethrow_exception(failure);
    co_return std::move(*cached);
}

QCoro::Task<Deceased> CustomersRepositoryImpl::createDeceased(CreateDeceasedDto payload)
{
    const auto keep = weak_from_this().lock();
    const auto guard = wipeGuard();
    if (isOffline())
        co_return co_await createDeceasedOffline(*guard, std::move(payload), std::nullopt);
    // The same key goes to the server and into the queue entry, so a repeated creation can be
    // recognised as the same request.
    const QString key = uuidV4(); // as for a customer
    co_return co_await onlineElseQueued<Deceased>(
        "createDeceased", m_local != nullptr,
        [&]() -> QCoro::Task<Deceased> {
            Deceased created = co_await m_remote->createDeceased(payload, key);
            co_await warmDeceased(guard, { created });
            co_return created;
        },
        [&] { return createDeceasedOffline(*guard, payload, key); });
}

QCoro::Task<Deceased> CustomersRepositoryImpl::updateDeceased(QString id, Json changes)
{
    const auto keep = weak_from_this().lock();
    const auto guard = wipeGuard();
    if (isOffline())
        co_return co_await updateDeceasedOffline(*guard, std::move(id), std::move(changes));
    co_return co_await onlineElseQueued<Deceased>(
        "updateDeceased", m_local != nullptr,
        [&]() -> QCoro::Task<Deceased> {
            // The server's version of the record is what gets cached, not a local merge of the
            // changes.
            Deceased updated = co_await m_remote->updateDeceased(id, changes);
            co_await warmDeceased(guard, { updated });
            co_return updated;
        },
        [&](std::exception_ptr failure) -> QCoro::Task<Deceased> {
            // The same order as for a customer: with no cached person the server's failure is
            // rethrown and nothing is queued.
            co_await requireCached(false, id, failure);
            co_return co_await updateDeceasedOffline(*guard, id, changes);
        });
}

QCoro::Task<void> CustomersRepositoryImpl::deleteDeceased(QString id)
{
    const auto keep = weak_from_this().lock();
    const auto guard = wipeGuard();
    if (isOffline()) {
        co_await deleteDeceasedOffline(*guard, std::move(id));
        co_return;
    }
    co_await onlineElseQueued<void>(
        "deleteDeceased", m_local != nullptr,
        [&]() -> QCoro::Task<void> {
            co_await m_remote->deleteDeceased(id);
            // A failed removal is logged and does not undo the deletion for the caller, as the
            // server has already carried it out.
            co_await dropCachedRow(guard, false, id, "deleteDeceased local cache removal failed: ");
        },
        [&](std::exception_ptr failure) -> QCoro::Task<void> {
            co_await requireCached(false, id, failure);
            co_await deleteDeceasedOffline(*guard, id);
        });
}

QCoro::Task<QList<Customer>> CustomersRepositoryImpl::findByPhone(QString phone)
{
    const auto keep = weak_from_this().lock();
    // A number that yields no key cannot match anybody, so the answer is an empty list without
    // asking the server or the cache.
    const std::optional<QString> key = phoneKey(phone);
    if (!key)
        co_return QList<Customer>();
    if (isOffline())
        co_return co_await cachedByPhoneKey(*key);
    std::exception_ptr failure;
    try {
        co_return co_await m_remote->findByPhoneKey(*key);
    } catch (...) {
        failure = std::current_exception();
    }
    // With no store or an unsuitable failure the error leaves here unlogged; acceptCacheFallback
    // then merely writes the warning.
    if (!m_local || !cacheMayAnswer(failure))
        std::rethrow_exception(failure);
    acceptCacheFallback("findByPhone", failure);
    co_return co_await cachedByPhoneKey(*key);
}

QCoro::Task<int> CustomersRepositoryImpl::backfillPhoneKeys()
{
    const auto keep = weak_from_this().lock();
    // There is no queued or cached form of this operation, so it is refused offline, and a server
    // failure goes straight to the caller.
    if (isOffline())
        throw StateError(QStringLiteral("Проверка телефонов клиентов — только при связи"));
    co_return co_await m_remote->backfillPhoneKeys();
}

// An empty result means there is no local store. The cache helpers treat that as nothing to do, so
// online calls work without one.
std::optional<WipeGuard> CustomersRepositoryImpl::wipeGuard() const
{
    if (!m_local)
        return std::nullopt;
    return m_local->wipeGuard();
}

QString CustomersRepositoryImpl::now() const
{
    return m_clock->now().toLocal().toIso8601();
}

// A gate, not a fetch: it either returns, and the caller may read the cache, or rethrows the given
// failure. After a normal return m_local is not null.
void CustomersRepositoryImpl::acceptCacheFallback(
    const char *operation, const std::exception_ptr &failure) const
{
    if (!cacheMayAnswer(failure))
        std::rethrow_exception(failure);
    warn(QLatin1String(operation) + QStringLiteral(" remote failed, trying cache: ")
        + reasonOf(failure));
    if (!m_local)
        std::rethrow_exception(failure);
}

// True tells the caller to look for the local copy, false to pass on the server's failure. It
// needs m_local, which both callers test first. The customer flag picks the record type for the
// query, the log text and the removal alike.
QCoro::Task<bool> CustomersRepositoryImpl::keepQueuedOrDrop(bool customer, QString id)
{
    const auto keep = weak_from_this().lock();
    // A record made or changed offline is unknown to the server until its change is sent.
    if (customer ? co_await m_local->hasQueuedCustomerChange(id)
                 : co_await m_local->hasQueuedDeceasedChange(id)) {
        co_return true;
    }
    warn((customer ? QStringLiteral("getCustomer tombstone: customerId=")
                   : QStringLiteral("getDeceased tombstone: deceasedId="))
        + id + QStringLiteral(", dropping stale cache"));
    // The removal handles its own errors, so the caller still rethrows the server's answer and not
    // a database fault.
    co_await dropCachedRow(wipeGuard(), customer, id,
        customer ? "getCustomer stale cache removal failed: "
                 : "getDeceased stale cache removal failed: ");
    co_return false;
}

QCoro::Task<CustomerListResponse> CustomersRepositoryImpl::cachedPage(
    std::optional<QString> search, int page, int pageSize)
{
    const auto keep = weak_from_this().lock();
    // The page's place, as paging every match would give it.
    CustomerListResponse response = paginateCustomersOffline({}, page, pageSize);
    // Page and size come from the response, not the arguments, so the rows match the place
    // reported to the caller. Page 3 of size 20 starts at (3 - 1) * 20 = 40. Widening to qint64
    // first keeps a large page number from overflowing int.
    CustomersLocalDatasource::Page found = co_await m_local->getCachedCustomersPage(
        std::move(search), (qint64(response.page) - 1) * response.pageSize, response.pageSize);
    response.items = std::move(found.customers);
    response.total = found.total;
    // Rounds up: 45 matches at 20 per page give (45 + 19) / 20 = 3 pages, 40 give 2, and none give
    // 0. The page size must not be zero.
    response.pages = (response.total + response.pageSize - 1) / response.pageSize;
    co_return response;
}

QCoro::Task<QList<Customer>> CustomersRepositoryImpl::cachedByPhoneKey(QString key)
{
    const auto keep = weak_from_this().lock();
    co_return co_await m_local->getCachedCustomersByPhoneKey(std::move(key));
}

QCoro::Task<Customer> CustomersRepositoryImpl::createCustomerOffline(
    WipeGuard guard, CreateCustomerDto payload, std::optional<QString> idempotencyKey)
{
    const auto keep = weak_from_this().lock();
    const QString trimmed = payload.fullName.trimmed();
    // Refused before an id is made or anything is queued.
    if (trimmed.isEmpty())
        throw blankName();
    const QString id = uuidV4();
    // The payload for the queue, with the name trimmed: "  Rosa " is sent as "Rosa" and gets
    // "rosa" as fullNameLower. The phone key is added only when the phone yields one.
    Json queued = payload.copyWith(trimmed).toJson();
    queued["fullNameLower"] = toJson(trimmed.toLower());
    if (const std::optional<QString> key = phoneKey(payload.phone))
        queued["phoneKey"] = toJson(*key);
    // Copied before the id and times are added, so these go into the cached row and not into the
    // queued payload.
    Json row = queued;
    // Read once, so that createdAt and updatedAt of a new record are identical.
    const QString time = now();
    row["id"] = toJson(id);
    row["createdAt"] = toJson(time);
    row["updatedAt"] = toJson(time);
    // Read before anything is written: a row that does not read is not stored.
    Customer customer = Customer::fromJson(row);
    // The generated id ties the queue entry to the cached row, and later offline changes find the
    // customer by it. The key is empty when no online attempt came before.
    co_await m_local->enqueueCreateCustomer(
        std::move(guard), id, std::move(queued), std::move(row), std::move(idempotencyKey));
    co_return customer;
}

QCoro::Task<Customer> CustomersRepositoryImpl::updateCustomerOffline(
    WipeGuard guard, QString id, Json changes)
{
    const auto keep = weak_from_this().lock();
    // The member lookups and the merge below need an object.
    if (!changes.is_object())
        throw ArgumentError(QStringLiteral("Invalid argument (changes): not a JSON object"));
    Json queued = changes;
    // An absent name means the change leaves it alone; an explicit null would erase it and is
    // refused. A name of another type is not judged here but left to Customer::fromJson below.
    if (const auto name = queued.find("fullName"); name != queued.end()) {
        if (name->is_null())
            throw ArgumentError(QStringLiteral(
                "Invalid argument (fullName): must not be null — a customer cannot lose its name"));
        if (name->is_string()) {
            const QString trimmed = QString::fromStdString(name->get<std::string>()).trimmed();
            if (trimmed.isEmpty())
                throw blankName();
            *name = toJson(trimmed);
            // The lower-case form follows the trimmed name, so the queued change does not leave an
            // old search text beside a new name.
            queued["fullNameLower"] = toJson(trimmed.toLower());
        }
    }
    if (const auto phone = queued.find("phone"); phone != queued.end()) {
        std::optional<QString> key;
        if (phone->is_string())
            key = phoneKey(QString::fromStdString(phone->get<std::string>()));
        // A phone that is cleared or yields no key sets phoneKey to an explicit null. Leaving the
        // member out would let the key of the previous number stand.
        queued["phoneKey"] = key ? toJson(*key) : Json(nullptr);
    }
    const std::optional<Customer> cached = co_await m_local->getCachedCustomer(id);
    if (!cached) {
        warn(QStringLiteral("updateCustomer cache miss: customerId=") + id);
        throw StateError(QStringLiteral("Cached customer missing for offline update: ") + id);
    }
    // The changes are laid over the top level of the cached record. A nested object is replaced
    // whole, not merged, and a null overwrites the old value.
    Json merged = cached->toJson();
    for (auto it = queued.begin(); it != queued.end(); ++it)
        merged[it.key()] = it.value();
    // Set after the merge, so an "id" among the changes cannot make the cached JSON disagree with
    // the row it is stored under.
    merged["id"] = toJson(id);
    merged["updatedAt"] = toJson(now());
    // Read before anything is written: changes of the wrong type are refused here.
    Customer customer = Customer::fromJson(merged);
    // A row written offline carries its local search keys, whatever the change touched.
    merged["fullNameLower"] = toJson(customer.fullName.toLower());
    // These go into the cached copy alone. The queued change carries the search keys only when it
    // touched the name or the phone.
    merged["phoneKey"] = toJson(phoneKey(customer.phone));
    co_await m_local->enqueueUpdateCustomer(
        std::move(guard), id, std::move(queued), std::move(merged));
    co_return customer;
}

QCoro::Task<void> CustomersRepositoryImpl::requireCached(
    bool customer, QString id, std::exception_ptr failure)
{
    const auto keep = weak_from_this().lock();
    // Only the chosen record type is read. A hidden or unreadable row counts as not cached,
    // because the local reads give none for it.
    const bool cached = customer ? (co_await m_local->getCachedCustomer(id)).has_value()
                                 : (co_await m_local->getCachedDeceased(id)).has_value();
    if (!cached)
        std::rethrow_exception(failure);
}

QCoro::Task<void> CustomersRepositoryImpl::deleteCustomerOffline(WipeGuard guard, QString id)
{
    const auto keep = weak_from_this().lock();
    // A deletion is queued only for a customer the cache can show, so a second offline deletion of
    // the same id ends in this error and not in a second queue entry.
    if (!co_await m_local->getCachedCustomer(id)) {
        warn(QStringLiteral("deleteCustomer cache miss: customerId=") + id);
        throw StateError(QStringLiteral("Customer not found in cache for deleteCustomer: ") + id);
    }
    // Removes the cached row with it.
    co_await m_local->enqueueDeleteCustomer(std::move(guard), id);
}

QCoro::Task<Deceased> CustomersRepositoryImpl::createDeceasedOffline(
    WipeGuard guard, CreateDeceasedDto payload, std::optional<QString> idempotencyKey)
{
    const auto keep = weak_from_this().lock();
    const QString id = uuidV4();
    // Sent as given: unlike a customer, a deceased person gets no trimming and no search keys.
    const Json queued = payload.toJson();
    Json row = queued;
    const QString time = now();
    row["id"] = toJson(id);
    // One time serves both stamps, and like the id they belong to the cached row, not to the
    // payload.
    row["createdAt"] = toJson(time);
    row["updatedAt"] = toJson(time);
    // Read before anything is written: a row that does not read is not stored.
    Deceased record = Deceased::fromJson(row);
    co_await m_local->enqueueCreateDeceased(
        std::move(guard), id, queued, std::move(row), std::move(idempotencyKey));
    co_return record;
}

QCoro::Task<Deceased> CustomersRepositoryImpl::updateDeceasedOffline(
    WipeGuard guard, QString id, Json changes)
{
    const auto keep = weak_from_this().lock();
    if (!changes.is_object())
        throw ArgumentError(QStringLiteral("Invalid argument (changes): not a JSON object"));
    // The cached record is the base of the merge. The changes alone may be partial and could not
    // be shown as a full record.
    const std::optional<Deceased> cached = co_await m_local->getCachedDeceased(id);
    if (!cached)
        throw StateError(QStringLiteral("Cached deceased missing for offline update: ") + id);
    Json merged = cached->toJson();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        merged[it.key()] = it.value();
    merged["id"] = toJson(id);
    merged["updatedAt"] = toJson(now());
    // Reads the merged record before the queue is touched, so a change that does not fit throws
    // here and leaves cache and queue as they were.
    Deceased record = Deceased::fromJson(merged);
    // The queue receives the changes as they came, without the id or updatedAt set above; these
    // are in the cached copy.
    co_await m_local->enqueueUpdateDeceased(
        std::move(guard), id, std::move(changes), std::move(merged));
    co_return record;
}

QCoro::Task<void> CustomersRepositoryImpl::deleteDeceasedOffline(WipeGuard guard, QString id)
{
    const auto keep = weak_from_this().lock();
    // The deletion needs a visible, readable cached person; otherwise nothing is queued.
    if (!co_await m_local->getCachedDeceased(id))
        throw StateError(QStringLiteral("Cached deceased missing for offline delete: ") + id);
    co_await m_local->enqueueDeleteDeceased(std::move(guard), id);
}

// Stores the server's version after a successful write. It does nothing without a store or guard,
// and the operation text must outlive the wait, which the callers' literals do.
QCoro::Task<void> CustomersRepositoryImpl::cacheWrittenCustomer(
    std::optional<WipeGuard> guard, const char *operation, Customer customer)
{
    const auto keep = weak_from_this().lock();
    if (!m_local || !guard)
        co_return;
    try {
        co_await m_local->cacheCustomer(*guard, customer.id, customer.toJson());
    } catch (...) {
        warn(QLatin1String(operation) + QStringLiteral(" local cache write failed: ")
            + reasonOf(std::current_exception()));
    }
}

QCoro::Task<void> CustomersRepositoryImpl::warmDeceased(
    std::optional<WipeGuard> guard, QList<Deceased> records)
{
    const auto keep = weak_from_this().lock();
    if (!m_local || !guard)
        co_return;
    for (const Deceased &record : records) {
        // The try is inside the loop, so one record that cannot be stored does not keep the
        // following ones from the cache.
        try {
            co_await m_local->cacheDeceased(*guard, record.id, record.toJson());
        } catch (...) {
            warn(QStringLiteral("cacheDeceased warm-up failed for ") + record.id
                + QStringLiteral(": ") + reasonOf(std::current_exception()));
        }
    }
}

// Serves both deletions confirmed by the server and stale rows found by a read. In both cases the
// server's answer stands, so a failed removal is logged under the caller's text and not thrown.
QCoro::Task<void> CustomersRepositoryImpl::dropCachedRow(
    std::optional<WipeGuard> guard, bool customer, QString id, const char *failureLog)
{
    const auto keep = weak_from_this().lock();
    if (!m_local || !guard)
        co_return;
    try {
        if (customer)
            co_await m_local->removeCachedCustomer(*guard, id);
        else
            co_await m_local->removeCachedDeceased(*guard, id);
    } catch (...) {
        warn(QLatin1String(failureLog) + reasonOf(std::current_exception()));
    }
}

} // namespace lapidor
