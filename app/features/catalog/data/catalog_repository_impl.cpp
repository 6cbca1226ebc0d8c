/*
 * Answers catalogue calls from the server with the local cache behind it, or from the cache alone
 * when offline. A read keeps the server's failure, lets acceptCacheFallback judge it and only then
 * asks the cache; a write hands an online step and a queueing step to onlineElseQueued. Offline
 * list reads share the decoded items in m_memo, which has to be dropped after a change to the
 * cached items. A call that may write to the cache takes its wipe guard before its first wait and
 * passes it down to the write.
 */
#include "features/catalog/data/catalog_repository_impl.h"

#include "core/async/detached.h"
#include "core/offline/cache_fallback.h"
#include "core/offline/unreachable_fallback.h"
#include "core/state/async_value.h"
#include "core/utils/errors.h"
#include "core/utils/uuid.h"
#include "features/catalog/domain/catalog_family.h"
#include "features/catalog/domain/catalog_offline_query.h"

#include <QLoggingCategory>

#include <algorithm>
#include <stdexcept>

namespace lapidor {

Q_LOGGING_CATEGORY(lcCatalogRepository, "lapidor.catalog.repository", QtWarningMsg)

namespace {

// In microseconds: 30,000,000 is 30 seconds. The age is compared with >=, so a memo exactly 30
// seconds old is read anew.
constexpr qint64 memoLifetimeUs = 30'000'000;

// Keeps the active items whose family key equals the lower-cased code, so "AB-1" finds items with
// the key "ab-1". They are ordered by code, and the stable sort leaves items with equal codes in
// their cached order.
QList<CatalogItem> familyMembers(const QList<CatalogItem> &items, const QString &familyCode)
{
    const QString key = familyCode.toLower();
    QList<CatalogItem> members;
    for (const CatalogItem &item : items) {
        if (item.active && catalogFamilyKey(item) == key)
            members.append(item);
    }
    std::stable_sort(members.begin(), members.end(),
        [](const CatalogItem &a, const CatalogItem &b) { return a.code < b.code; });
    return members;
}

} // namespace

CatalogRepositoryImpl::CatalogRepositoryImpl(std::shared_ptr<CatalogBackendDatasource> remote,
    std::shared_ptr<CatalogLocalDatasource> local, bool online, std::shared_ptr<Clock> clock)
    : m_remote(std::move(remote))
    , m_local(std::move(local))
    , m_online(online)
    , m_clock(std::move(clock))
{ }

CatalogRepositoryImpl::~CatalogRepositoryImpl() = default;

// Every coroutine below starts with `keep`: a provider rebuild may drop the repository while
// a call waits.

QCoro::Task<CatalogCursorResponse> CatalogRepositoryImpl::getItems(
    int pageSize, CatalogItemsQuery query)
{
    const auto keep = weak_from_this().lock();
    // Cleared ahead of both roads, so neither the server request nor the cached query is given a
    // product family.
    query.productFamily.reset();
    if (isOffline())
        co_return co_await cachedItemsPage(pageSize, std::move(query));
    const auto guard = wipeGuard();
    // Page 0 or a negative page is requested as page 1. The cache fallback at the end gets the
    // same corrected query.
    query.page = std::max(query.page, 1);
    // A coroutine cannot co_await inside a catch handler, so the failure is kept here and the
    // cache is asked after the try block. The other reads do the same.
    std::exception_ptr failure;
    try {
        const auto remote = m_remote;
        CatalogCursorResponse page = co_await remote->getItems(pageSize, query);
        // Server pages are returned as sent: no family collapse.
        startItemsWriteThrough(guard, page.items);
        co_return page;
    } catch (...) {
        failure = std::current_exception();
    }
    acceptCacheFallback("getItems", failure);
    co_return co_await cachedItemsPage(pageSize, std::move(query));
}

QCoro::Task<CatalogItem> CatalogRepositoryImpl::getItem(QString id)
{
    const auto keep = weak_from_this().lock();
    if (isOffline()) {
        const auto local = m_local;
        // Asks the store for the one row; the shared memo of all the items is not involved.
        std::optional<CatalogItem> cached = co_await local->getCachedItem(id);
        if (!cached)
            throw std::runtime_error(
                (QStringLiteral("Item ") + id + QStringLiteral(" not found in cache"))
                    .toStdString());
        co_return std::move(*cached);
    }
    const auto guard = wipeGuard();
    std::exception_ptr failure;
    try {
        const auto remote = m_remote;
        co_return co_await remote->getItem(id);
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked before the general fallback: a record the server reports as gone must not be
    // answered from a stale copy. A set m_local also means that guard holds a value, which the
    // drop below relies on.
    if (m_local && recordGoneOnServer(failure)) {
        const auto local = m_local;
        // An item made or changed offline is unknown to the server until its change is sent:
        // its cached copy is the only one.
        if (co_await local->hasQueuedChange(id)) {
            if (std::optional<CatalogItem> cached = co_await local->getCachedItem(id))
                co_return std::move(*cached);
            // A change is queued but there is no copy to show, so the caller gets the server's
            // answer.
            std::rethrow_exception(failure);
        }
        // A failed drop is only logged: the caller must still learn that the item is gone, not
        // that the cache had trouble.
        try {
            co_await dropCachedItem(*guard, id);
        } catch (const std::exception &error) {
            qCWarning(lcCatalogRepository).noquote()
                << QStringLiteral("getItem could not drop the cached copy of ") + id
                    + QStringLiteral(": ") + QString::fromUtf8(error.what());
        }
        std::rethrow_exception(failure);
    }
    acceptCacheFallback("getItem", failure);
    const auto local = m_local;
    std::optional<CatalogItem> cached = co_await local->getCachedItem(id);
    // Without a cached copy the server's failure is more use to the caller than a cache miss, so
    // that one is thrown.
    if (!cached)
        std::rethrow_exception(failure);
    co_return std::move(*cached);
}

QCoro::Task<QList<CatalogGroup>> CatalogRepositoryImpl::getGroups()
{
    const auto keep = weak_from_this().lock();
    // May be null at this point. It is dereferenced only after isOffline() or acceptCacheFallback
    // has made sure that a cache exists.
    const auto local = m_local;
    if (isOffline())
        co_return co_await local->getCachedGroups();
    const auto guard = wipeGuard();
    std::exception_ptr failure;
    try {
        const auto remote = m_remote;
        QList<CatalogGroup> groups = co_await remote->getGroups();
        startGroupsWriteThrough(guard, groups);
        co_return groups;
    } catch (...) {
        failure = std::current_exception();
    }
    acceptCacheFallback("getGroups", failure);
    co_return co_await local->getCachedGroups();
}

QCoro::Task<QList<CatalogItem>> CatalogRepositoryImpl::getVariantSiblings(QString familyCode)
{
    const auto keep = weak_from_this().lock();
    if (familyCode.isEmpty())
        co_return QList<CatalogItem>();
    if (isOffline())
        co_return co_await cachedSiblings(std::move(familyCode));
    std::exception_ptr failure;
    try {
        const auto remote = m_remote;
        // familyCode is passed without std::move because the cache fallback below still needs it.
        co_return co_await remote->getVariantSiblings(familyCode);
    } catch (...) {
        failure = std::current_exception();
    }
    acceptCacheFallback("getVariantSiblings", failure);
    co_return co_await cachedSiblings(std::move(familyCode));
}

// Counts the list from getVariantSiblings, so it has the same cache fallback and the same
// failures. An empty code gives 0 without a request.
QCoro::Task<int> CatalogRepositoryImpl::getVariantCount(QString familyCode)
{
    const auto keep = weak_from_this().lock();
    if (familyCode.isEmpty())
        co_return 0;
    const QList<CatalogItem> siblings = co_await getVariantSiblings(std::move(familyCode));
    co_return int(siblings.size());
}

QCoro::Task<CatalogItem> CatalogRepositoryImpl::createItem(CreateCatalogItemDto payload)
{
    const auto keep = weak_from_this().lock();
    // Taken before the first wait, so that it belongs to the store as it was when the call began.
    // Dereferencing it is allowed where m_local is set, which isOffline() includes.
    const auto guard = wipeGuard();
    if (isOffline())
        co_return co_await createOffline(
            *guard, generateItemId(), std::move(payload), std::nullopt);
    // A time-out may have reached the server: the queued row keeps this attempt's key.
    const QString key = uuidV4();
    // Used by the queued creation only. The online request does not carry it, and the item
    // returned then has the id from the server's answer.
    const QString id = generateItemId();
    // Both steps capture this frame's locals by reference; they stay alive because the coroutine
    // waits here until the chosen step is done. payload, id and key are not moved into the online
    // step, since the queueing step may need them after it. The second argument says whether there
    // is a cache to queue in; without one guard is empty and must not be dereferenced.
    co_return co_await onlineElseQueued<CatalogItem>(
        "createItem", m_local != nullptr,
        [&]() -> QCoro::Task<CatalogItem> {
            const auto remote = m_remote;
            CatalogItem created = co_await remote->createItem(payload, key);
            co_return co_await cacheWrittenItem(guard, std::move(created));
        },
        [&] { return createOffline(*guard, id, payload, key); });
}

QCoro::Task<CatalogItem> CatalogRepositoryImpl::createItemWithId(
    QString id, CreateCatalogItemDto payload)
{
    const auto keep = weak_from_this().lock();
    const auto guard = wipeGuard();
    if (isOffline())
        co_return co_await createOffline(*guard, std::move(id), std::move(payload), std::nullopt);
    // The queued row repeats this very request (same id, same key): the server answers it once.
    const QString key = uuidV4();
    co_return co_await onlineElseQueued<CatalogItem>(
        "createItemWithId", m_local != nullptr,
        [&]() -> QCoro::Task<CatalogItem> {
            const auto remote = m_remote;
            // Unlike createItem, the id goes out with the online request, so a queued repeat names
            // the same item.
            CatalogItem created = co_await remote->createItemWithId(id, payload, key);
            co_return co_await cacheWrittenItem(guard, std::move(created));
        },
        [&] { return createOffline(*guard, id, payload, key); });
}

QCoro::Task<CatalogItem> CatalogRepositoryImpl::updateItem(QString id, Json changes)
{
    const auto keep = weak_from_this().lock();
    const auto guard = wipeGuard();
    if (isOffline())
        co_return co_await updateOffline(*guard, std::move(id), std::move(changes));
    co_return co_await onlineElseQueued<CatalogItem>(
        "updateItem", m_local != nullptr,
        [&]() -> QCoro::Task<CatalogItem> {
            const auto remote = m_remote;
            CatalogItem updated = co_await remote->updateItem(id, changes);
            co_return co_await cacheWrittenItem(guard, std::move(updated));
        },
        [&](std::exception_ptr failure) -> QCoro::Task<CatalogItem> {
            // Without a cached copy the user learns the server could not be reached.
            const auto local = m_local;
            // updateOffline looks the item up again and would throw its own StateError about being
            // offline, which would hide the real failure.
            if (!co_await local->getCachedItem(id))
                std::rethrow_exception(failure);
            co_return co_await updateOffline(*guard, id, changes);
        });
}

QCoro::Task<void> CatalogRepositoryImpl::deleteItem(QString id)
{
    const auto keep = weak_from_this().lock();
    const auto guard = wipeGuard();
    // Shared by the offline road and the fallback after a failed request. The memo is dropped
    // after the store has changed, so that the next list read no longer sees the item.
    const auto queued = [&]() -> QCoro::Task<void> {
        const auto local = m_local;
        co_await local->enqueueDeleteItem(*guard, id); // removes the cached copy with it
        invalidateCachedItemsMemo();
    };
    if (isOffline()) {
        co_await queued();
        co_return;
    }
    co_await onlineElseQueued<void>(
        "deleteItem", m_local != nullptr,
        [&]() -> QCoro::Task<void> {
            const auto remote = m_remote;
            co_await remote->deleteItem(id);
            if (m_local)
                co_await dropCachedItem(*guard, id);
        },
        queued);
}

// Made on the client, so an item created offline has its id before the server has heard of it.
QString CatalogRepositoryImpl::generateItemId() const
{
    return uuidV4();
}

std::optional<WipeGuard> CatalogRepositoryImpl::wipeGuard() const
{
    if (!m_local)
        return std::nullopt;
    return m_local->wipeGuard();
}

// Callers that arrive while a read is running join it, because the memo is stored as soon as the
// read starts and not when it ends. Needs m_local: callers come here only when offline or after
// acceptCacheFallback.
QCoro::Task<QList<CatalogItem>> CatalogRepositoryImpl::allCachedItems()
{
    const auto keep = weak_from_this().lock();
    const DateTime now = m_clock->now();
    if (!m_memo || now.differenceMicroseconds(m_memo->startedAt) >= memoLifetimeUs) {
        // Tells this read from later ones. If read 4 is dropped, read 5 starts and then 4 fails,
        // the callback of 4 finds serial 5 and leaves that memo alone.
        const quint64 serial = ++m_lastMemoSerial;
        m_memo = Memo { SharedFuture<QList<CatalogItem>>::fromTask(m_local->getCachedItems()), now,
            serial };
        // A failed read is forgotten, so that the next read tries again.
        std::weak_ptr<CatalogRepositoryImpl> weak = weak_from_this();
        // The callback holds a weak pointer, so a running read does not keep the repository alive
        // by itself.
        m_memo->read.onComplete([weak, serial] {
            const auto self = weak.lock();
            if (self && self->m_memo && self->m_memo->serial == serial
                && self->m_memo->read.hasError())
                self->m_memo.reset();
        });
    }
    // Copied out of the memo because a write may reset m_memo while this call waits.
    const SharedFuture<QList<CatalogItem>> read = m_memo->read;
    co_return co_await read;
}

// Only forgets the shared read. Calls already waiting on it hold their own copy of the future and
// finish with the older contents; the next list read goes to the store.
void CatalogRepositoryImpl::invalidateCachedItemsMemo()
{
    m_memo.reset();
}

// Returning normally promises two things: the failure is of a kind the cache may answer for, and
// m_local is set. Callers dereference the local datasource straight afterwards on the strength of
// that.
void CatalogRepositoryImpl::acceptCacheFallback(
    const char *operation, const std::exception_ptr &failure) const
{
    if (!cacheMayAnswer(failure))
        std::rethrow_exception(failure);
    qCWarning(lcCatalogRepository).noquote() << QLatin1String(operation)
            + QStringLiteral(" remote failed, trying cache: ") + fallbackReason(failure);
    if (!m_local)
        std::rethrow_exception(failure);
}

// Hands the whole cached list to queryCatalogOffline, which works out the page in memory. Paging
// through the cache within the memo's lifetime therefore needs one store read, not one for each
// page.
QCoro::Task<CatalogCursorResponse> CatalogRepositoryImpl::cachedItemsPage(
    int pageSize, CatalogItemsQuery query)
{
    const auto keep = weak_from_this().lock();
    const QList<CatalogItem> items = co_await allCachedItems();
    co_return queryCatalogOffline(items, pageSize, query);
}

QCoro::Task<QList<CatalogItem>> CatalogRepositoryImpl::cachedSiblings(QString familyCode)
{
    const auto keep = weak_from_this().lock();
    const QList<CatalogItem> items = co_await allCachedItems();
    co_return familyMembers(items, familyCode);
}

QCoro::Task<CatalogItem> CatalogRepositoryImpl::createOffline(WipeGuard guard, QString id,
    CreateCatalogItemDto payload, std::optional<QString> idempotencyKey)
{
    const auto keep = weak_from_this().lock();
    const Json queued = payload.toJson();
    // Two versions are stored: queued stays the bare payload, while the copy gains an id and times
    // so that it reads like an item. One clock reading serves both times, so createdAt equals
    // updatedAt.
    Json copy = queued;
    const QString now = m_clock->now().toIso8601();
    copy["id"] = toJson(id);
    copy["createdAt"] = toJson(now);
    copy["updatedAt"] = toJson(now);
    // Read before anything is written: a copy that does not read as an item is not stored.
    CatalogItem item = CatalogItem::fromJson(copy);
    const auto local = m_local;
    co_await local->enqueueCreateItem(
        std::move(guard), id, queued, std::move(copy), std::move(idempotencyKey));
    // Comes after the enqueue: dropped earlier, the memo could be refilled during the wait by a
    // read without the new item.
    invalidateCachedItemsMemo();
    co_return item;
}

QCoro::Task<CatalogItem> CatalogRepositoryImpl::updateOffline(
    WipeGuard guard, QString id, Json changes)
{
    const auto keep = weak_from_this().lock();
    // The loop below reads it.key(), so changes must be a JSON object.
    asObject(changes);
    const auto local = m_local;
    const std::optional<CatalogItem> cached = co_await local->getCachedItem(id);
    if (!cached)
        throw StateError(
            QStringLiteral("Товар недоступен офлайн — откройте его при подключении к сети"));
    // The changes replace whole top-level values: {"a":1,"b":2} with the changes {"b":3} gives
    // {"a":1,"b":3}. A nested object is replaced, not merged, and a null value is stored as null.
    Json copy = cached->toJson();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        copy[it.key()] = it.value();
    // Set after the loop, so an "id" or "updatedAt" among the changes cannot override them in the
    // cached copy. The queued changes themselves stay as the caller gave them.
    copy["id"] = toJson(id);
    copy["updatedAt"] = toJson(m_clock->now().toIso8601());
    // Parsed before the enqueue: if the merged copy does not read as an item, this throws and
    // neither the copy nor the change is stored.
    CatalogItem item = CatalogItem::fromJson(copy);
    co_await local->enqueueUpdateItem(std::move(guard), id, std::move(changes), std::move(copy));
    invalidateCachedItemsMemo();
    co_return item;
}

// Runs after the server has accepted the write, so a std::exception from the cache is logged and
// the item still returned. Let out, it would reach onlineElseQueued as if the online step had
// failed.
QCoro::Task<CatalogItem> CatalogRepositoryImpl::cacheWrittenItem(
    std::optional<WipeGuard> guard, CatalogItem item)
{
    const auto keep = weak_from_this().lock();
    if (!m_local || !guard)
        co_return item;
    try {
        const auto local = m_local;
        co_await local->cacheItem(*guard, item.id, item.toJson());
    } catch (const std::exception &error) {
        qCWarning(lcCatalogRepository).noquote()
            << QStringLiteral("cacheItem after remote write failed for ") + item.id
                + QStringLiteral(": ") + QString::fromUtf8(error.what());
    }
    // Done after a failed cache write too; the cost is at most one more read of the store.
    invalidateCachedItemsMemo();
    co_return item;
}

// Holds back a failure until the memo is dropped, then rethrows it. The caller decides what it
// means: getItem logs it and reports the server's answer instead.
QCoro::Task<void> CatalogRepositoryImpl::dropCachedItem(WipeGuard guard, QString id)
{
    const auto keep = weak_from_this().lock();
    const auto local = m_local;
    std::exception_ptr failure;
    try {
        co_await local->removeCachedItem(std::move(guard), std::move(id));
    } catch (...) {
        failure = std::current_exception();
    }
    invalidateCachedItemsMemo();
    if (failure)
        std::rethrow_exception(failure);
}

void CatalogRepositoryImpl::startItemsWriteThrough(
    std::optional<WipeGuard> guard, QList<CatalogItem> items)
{
    // An empty page changes nothing in the cache, so the memo is kept as well.
    if (!m_local || !guard || items.isEmpty())
        return;
    invalidateCachedItemsMemo();
    // The task is static and gets a weak pointer to the repository but a shared one to the local
    // datasource: the write can finish after the repository is gone without prolonging its life.
    launchDetached(writeThroughItems(weak_from_this(), m_local, *guard, std::move(items)),
        QStringLiteral("catalogue items write-through"));
}

// Leaves the memo alone, since that holds items and not groups. For the same reason the task needs
// no pointer to the repository.
void CatalogRepositoryImpl::startGroupsWriteThrough(
    std::optional<WipeGuard> guard, QList<CatalogGroup> groups)
{
    if (!m_local || !guard || groups.isEmpty())
        return;
    launchDetached(writeThroughGroups(m_local, *guard, std::move(groups)),
        QStringLiteral("catalogue groups write-through"));
}

QCoro::Task<void> CatalogRepositoryImpl::writeThroughItems(
    std::weak_ptr<CatalogRepositoryImpl> weak, std::shared_ptr<CatalogLocalDatasource> local,
    WipeGuard guard, QList<CatalogItem> items)
{
    // Everything is caught, because nobody waits for this detached task and the page has already
    // gone to the caller. The memo is dropped before the failure is logged, so that happens on
    // both outcomes.
    std::exception_ptr failure;
    try {
        co_await local->bulkCacheItems(std::move(guard), std::move(items));
    } catch (...) {
        failure = std::current_exception();
    }
    // A read that started while the rows were written may hold the old contents.
    if (const auto self = weak.lock())
        self->invalidateCachedItemsMemo();
    if (failure)
        qCWarning(lcCatalogRepository).noquote()
            << QStringLiteral("getItems cache write-through failed (ignored): ")
                + describeError(failure);
}

QCoro::Task<void> CatalogRepositoryImpl::writeThroughGroups(
    std::shared_ptr<CatalogLocalDatasource> local, WipeGuard guard, QList<CatalogGroup> groups)
{
    try {
        co_await local->cacheGroupSummaries(std::move(guard), std::move(groups));
    } catch (const std::exception &error) {
        qCWarning(lcCatalogRepository).noquote()
            << QStringLiteral("getGroups cache write-through failed (ignored): ")
                + QString::fromUtf8(error.what());
    }
}

} // namespace lapidor
