#pragma once

#include "core/async/clock.h"
#include "features/bundles/data/bundle_local_datasource.h"
#include "features/bundles/data/bundles_remote_datasource.h"
#include "features/bundles/domain/bundle_repository.h"

#include <exception>
#include <memory>
#include <optional>

namespace lapidor {

// Bundles, server first. Reads fall back to the cache when the server could not be reached or
// serve; a refusal (401, 403, other 4xx) reaches the caller. A 404 for one bundle drops its
// cached row unless a queued change names it (its cached copy is then given). Bundles read are
// written through to the cache; a failed cache write is only logged.
//
// Offline (the flag false and a cache present) reads use the cache; writes change the cached
// row and queue the change in one transaction, a created bundle under generateBundleId().
// Build it with std::make_shared: running calls keep the repository alive.
class BundleRepositoryImpl final : public BundleRepository,
                                   public std::enable_shared_from_this<BundleRepositoryImpl>
{
public:
    // local may be null: everything then goes to the server.
    BundleRepositoryImpl(std::shared_ptr<BundlesRemoteDatasource> remote,
        std::shared_ptr<BundleLocalDatasource> local, bool online,
        std::shared_ptr<Clock> clock = Clock::system());

    QCoro::Task<QList<CatalogBundle>> getBundles(std::optional<QString> search = {}) override;
    // Offline: StateError "Кэш пакетов недоступен: пакет <id> не найден".
    QCoro::Task<CatalogBundle> getBundle(QString id) override;
    // Online: posted whole once under a fresh Idempotency-Key.
    QCoro::Task<CatalogBundle> createBundle(CreateCatalogBundleDto dto) override;
    // Offline: StateError "Набор недоступен офлайн" when the bundle is not cached.
    QCoro::Task<CatalogBundle> updateBundle(QString id, Json changes) override;
    // Online the cached row goes too; offline the deletion is queued and the row removed.
    QCoro::Task<void> deleteBundle(QString id) override;

    bool isOffline() const { return !m_online && m_local; }

private:
    QString now() const;
    std::optional<CachedEntityRows> cacheRows() const;

    std::shared_ptr<BundlesRemoteDatasource> m_remote;
    std::shared_ptr<BundleLocalDatasource> m_local;
    bool m_online;
    std::shared_ptr<Clock> m_clock;
};

} // namespace lapidor
