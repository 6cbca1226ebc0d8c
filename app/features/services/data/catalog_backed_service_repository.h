#pragma once

#include "core/async/clock.h"
#include "core/async/shared_future.h"
#include "features/catalog/domain/catalog_repository.h"
#include "features/services/domain/service_repository.h"

#include <QList>
#include <QString>

#include <list>
#include <memory>
#include <optional>

namespace lapidor {

// Services over the catalogue repository, which talks to the server, caches items and queues
// offline changes. Adds a short-lived in-memory memo of whole service lists (chips, the
// calculator and the forms would otherwise refetch on every rebuild) and a change-only update.
class CatalogBackedServiceRepository final : public ServiceRepository
{
public:
    // A listing is fresh this long from the start of its fetch.
    static constexpr Milliseconds listFreshFor { 30'000 };
    static constexpr int maxCachedLists = 8;
    static constexpr int maxListedItems = 2000;
    static constexpr int listPageSize = 200;

    CatalogBackedServiceRepository(
        std::shared_ptr<CatalogRepository> catalog, std::shared_ptr<Clock> clock);

    QCoro::Task<QList<CatalogService>> getServices(ServiceListQuery query = {}) override;
    QCoro::Task<CatalogService> getService(QString id) override;
    QCoro::Task<CatalogService> createService(CreateCatalogServiceDto service) override;
    QCoro::Task<CatalogService> updateService(QString id, Json changes) override;
    QCoro::Task<void> deleteService(QString id) override;
    void invalidateCache() override;

    // The keys of the cached lists, oldest first ("true|", "any|гра").
    QStringList cachedListKeys() const;

private:
    struct CacheEntry
    {
        QString key;
        SharedFuture<QList<CatalogItem>> fetch;
        DateTime startedAt;
        quint64 serial = 0; // tells a newer fetch of the same key apart
    };
    // Shared with running calls, which may outlive the repository once it is rebuilt.
    struct ListCache
    {
        std::list<CacheEntry> entries; // oldest first
        quint64 fetchSerial = 0;
    };

    static QCoro::Task<QList<CatalogItem>> fetchAllServiceItems(
        std::shared_ptr<CatalogRepository> catalog, std::shared_ptr<ListCache> cache, DateTime now,
        std::optional<bool> active, std::optional<QString> searchPrefix);
    static QCoro::Task<QList<CatalogItem>> fetchServiceItemPages(
        std::shared_ptr<CatalogRepository> catalog, std::optional<bool> active,
        std::optional<QString> searchPrefix);

    std::shared_ptr<CatalogRepository> m_catalog;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<ListCache> m_cache;
};

// Refuses an item outside the group "services": logs a warning, then StateError
// "Service not found: <id>".
void assertServiceItem(const CatalogItem &item);

} // namespace lapidor
