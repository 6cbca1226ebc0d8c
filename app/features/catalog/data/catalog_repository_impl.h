#pragma once

#include "core/async/clock.h"
#include "core/async/shared_future.h"
#include "features/catalog/data/catalog_backend_datasource.h"
#include "features/catalog/data/catalog_local_datasource.h"
#include "features/catalog/domain/catalog_repository.h"

#include <memory>
#include <optional>

namespace lapidor {

// The catalogue over the server and the local cache.
//
// Reads go to the server first; item pages and groups are written through to the cache
// without waiting. When the server cannot be reached (network failure, status 500 or more)
// the read is answered from the cache; a refusal or a malformed answer reaches the caller, and
// a 404 or a tombstone for one item also drops its cached copy.
//
// Offline (the online flag false and a cache present) reads use the cache only, and writes
// change the cached copy and queue the change for the synchronisation, both in one
// transaction. Online writes go to the server; one the server could not be reached for
// (network failure, time-out) takes the offline road when a cache is present, a creation
// keeping the Idempotency-Key its online attempt sent. Other failures reach the caller.
//
// Offline list reads share one decoded copy of the cached items for 30 seconds (on the clock);
// every write to the cached items drops it. Build it with std::make_shared: running calls
// keep the repository alive.
class CatalogRepositoryImpl final : public CatalogRepository,
                                    public std::enable_shared_from_this<CatalogRepositoryImpl>
{
public:
    // local may be null: everything then goes to the server. The online flag is fixed for the
    // repository's life.
    CatalogRepositoryImpl(std::shared_ptr<CatalogBackendDatasource> remote,
        std::shared_ptr<CatalogLocalDatasource> local, bool online, std::shared_ptr<Clock> clock);
    ~CatalogRepositoryImpl() override;

    QCoro::Task<CatalogCursorResponse> getItems(int pageSize, CatalogItemsQuery query) override;
    // Offline: std::runtime_error "Item <id> not found in cache" when it is not cached. The
    // server's answer is not written to the cache.
    QCoro::Task<CatalogItem> getItem(QString id) override;
    QCoro::Task<QList<CatalogGroup>> getGroups() override;
    QCoro::Task<QList<CatalogItem>> getVariantSiblings(QString familyCode) override;
    QCoro::Task<int> getVariantCount(QString familyCode) override;

    // Offline the cached copy is the payload with "id", "createdAt" and "updatedAt" (now).
    QCoro::Task<CatalogItem> createItem(CreateCatalogItemDto payload) override;
    QCoro::Task<CatalogItem> createItemWithId(QString id, CreateCatalogItemDto payload) override;
    // Offline: StateError "Товар недоступен офлайн — откройте его при подключении к сети" when
    // the item is not cached; otherwise the cached copy with the changes laid over it, "id"
    // and "updatedAt" (now).
    QCoro::Task<CatalogItem> updateItem(QString id, Json changes) override;
    // A failed server delete leaves the cached copy.
    QCoro::Task<void> deleteItem(QString id) override;
    QString generateItemId() const override;

    bool isOffline() const { return !m_online && m_local; }

private:
    struct Memo
    {
        SharedFuture<QList<CatalogItem>> read;
        DateTime startedAt;
        quint64 serial = 0;
    };

    QCoro::Task<QList<CatalogItem>> allCachedItems();
    void invalidateCachedItemsMemo();
    // Rethrows the failure unless it may be answered from the cache; logs the fallback.
    void acceptCacheFallback(const char *operation, const std::exception_ptr &failure) const;

    QCoro::Task<CatalogCursorResponse> cachedItemsPage(int pageSize, CatalogItemsQuery query);
    QCoro::Task<QList<CatalogItem>> cachedSiblings(QString familyCode);
    // Taken when a call begins; its cache writes are given it, so that none of them lands in
    // a store wiped meanwhile (sign-out). None without a local cache.
    std::optional<WipeGuard> wipeGuard() const;

    // idempotencyKey: that of an online attempt that could not reach the server.
    QCoro::Task<CatalogItem> createOffline(WipeGuard guard, QString id,
        CreateCatalogItemDto payload, std::optional<QString> idempotencyKey);
    QCoro::Task<CatalogItem> updateOffline(WipeGuard guard, QString id, Json changes);
    QCoro::Task<CatalogItem> cacheWrittenItem(std::optional<WipeGuard> guard, CatalogItem item);
    QCoro::Task<void> dropCachedItem(WipeGuard guard, QString id);
    void startItemsWriteThrough(std::optional<WipeGuard> guard, QList<CatalogItem> items);
    void startGroupsWriteThrough(std::optional<WipeGuard> guard, QList<CatalogGroup> groups);
    static QCoro::Task<void> writeThroughItems(std::weak_ptr<CatalogRepositoryImpl> weak,
        std::shared_ptr<CatalogLocalDatasource> local, WipeGuard guard, QList<CatalogItem> items);
    static QCoro::Task<void> writeThroughGroups(
        std::shared_ptr<CatalogLocalDatasource> local, WipeGuard guard, QList<CatalogGroup> groups);

    std::shared_ptr<CatalogBackendDatasource> m_remote;
    std::shared_ptr<CatalogLocalDatasource> m_local;
    bool m_online;
    std::shared_ptr<Clock> m_clock;
    std::optional<Memo> m_memo;
    quint64 m_lastMemoSerial = 0;
};

} // namespace lapidor
