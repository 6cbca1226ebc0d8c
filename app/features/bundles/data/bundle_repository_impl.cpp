/*
 * Decides for each bundle call between the server and the offline cache, by a flag fixed at
 * construction. Online reads ask the server with the cache behind it, and online writes go to the
 * server, with a deletion also clearing the cached row. Offline creations and updates build the
 * new record locally and queue the change along with it.
 */
#include "features/bundles/data/bundle_repository_impl.h"

#include "core/offline/server_first_cache.h"
#include "core/utils/errors.h"
#include "core/utils/uuid.h"

#include <QLoggingCategory>

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcBundleRepository, "lapidor.bundles.repository", QtWarningMsg)

void warnBundles(const QString &text)
{
    qCWarning(lcBundleRepository).noquote() << text;
}

} // namespace

BundleRepositoryImpl::BundleRepositoryImpl(std::shared_ptr<BundlesRemoteDatasource> remote,
    std::shared_ptr<BundleLocalDatasource> local, bool online, std::shared_ptr<Clock> clock)
    : m_remote(std::move(remote))
    , m_local(std::move(local))
    , m_online(online)
    , m_clock(std::move(clock))
{ }

QString BundleRepositoryImpl::now() const
{
    return m_clock->now().toIso8601();
}

std::optional<CachedEntityRows> BundleRepositoryImpl::cacheRows() const
{
    return m_local ? std::optional(m_local->rows()) : std::nullopt;
}

// Every coroutine starts with `keep`: a provider rebuild may drop the repository while a call
// waits.

QCoro::Task<QList<CatalogBundle>> BundleRepositoryImpl::getBundles(std::optional<QString> search)
{
    // lock() gives null where shared_from_this() would throw, so an instance not owned by a
    // shared_ptr gets past this line, but without the hold on its life.
    const auto keep = weak_from_this().lock();
    const auto local = m_local;
    if (isOffline())
        co_return co_await local->getCachedBundles(std::move(search));
    // Server call and cache read go in as callables, so the helper decides which of them runs.
    // Both capture copies, not `this`.
    co_return co_await readListServerFirst<CatalogBundle>(
        [remote = m_remote, search] { return remote->getBundles(search); }, cacheRows(),
        [local, search] { return local->getCachedBundles(search); }, "getBundles",
        lcBundleRepository());
}

QCoro::Task<CatalogBundle> BundleRepositoryImpl::getBundle(QString id)
{
    const auto keep = weak_from_this().lock();
    const auto local = m_local;
    if (isOffline()) {
        std::optional<CatalogBundle> cached = co_await local->getCachedBundle(id);
        if (!cached)
            throw StateError(u"Кэш пакетов недоступен: пакет "_s + id + u" не найден"_s);
        co_return std::move(*cached);
    }
    co_return co_await readOneServerFirst<CatalogBundle>(
        [remote = m_remote, id] { return remote->getBundle(id); }, cacheRows(), id,
        [local](QString cachedId) { return local->getCachedBundle(std::move(cachedId)); },
        "getBundle", lcBundleRepository());
}

QCoro::Task<CatalogBundle> BundleRepositoryImpl::createBundle(CreateCatalogBundleDto dto)
{
    const auto keep = weak_from_this().lock();
    if (!isOffline())
        co_return co_await m_remote->createBundle(std::move(dto), uuidV4());
    // Taken before the rest: a wipe after this point makes the write below throw instead of
    // putting the bundle into an emptied store.
    const WipeGuard guard = m_local->wipeGuard();
    const QString id = generateBundleId();
    const Json payload = dto.toJson();
    // Decoding the completed JSON gives the caller the same record whose toJson is cached, while
    // the queue takes the payload as the dto gave it.
    CatalogBundle created = CatalogBundle::fromJson(offlineCreatedJson(payload, id, now()));
    co_await m_local->enqueueCreateBundle(guard, id, payload, created.toJson());
    co_return created;
}

QCoro::Task<CatalogBundle> BundleRepositoryImpl::updateBundle(QString id, Json changes)
{
    const auto keep = weak_from_this().lock();
    if (!isOffline())
        co_return co_await m_remote->updateBundle(std::move(id), std::move(changes));
    const WipeGuard guard = m_local->wipeGuard();
    // The changes are laid over this cached bundle; without it there is no whole record to cache,
    // so the update is refused and nothing is queued.
    const std::optional<CatalogBundle> current = co_await m_local->getCachedBundle(id);
    if (!current) {
        warnBundles(u"updateBundle cache miss: bundleId="_s + id);
        throw StateError(u"Набор недоступен офлайн"_s);
    }
    CatalogBundle updated
        = CatalogBundle::fromJson(offlineChangedJson(current->toJson(), changes, id, now()));
    // The form sends a new discount without the price it gives; the cached copy shows that
    // price until the server's answer replaces it.
    if (changes.contains("discountPercent") && !changes.contains("discountedPrice"))
        updated.discountedPrice = bundleDiscountedPrice(updated.totalPrice, updated.discountPercent);
    // `changes` is moved only here, after the checks above have read it. The queue gets it without
    // the recomputed price, which goes into the cached copy alone.
    co_await m_local->enqueueUpdateBundle(guard, id, std::move(changes), updated.toJson());
    co_return updated;
}

QCoro::Task<void> BundleRepositoryImpl::deleteBundle(QString id)
{
    const auto keep = weak_from_this().lock();
    if (isOffline()) {
        co_await m_local->enqueueDeleteBundle(m_local->wipeGuard(), std::move(id));
        co_return;
    }
    // Taken before the server is asked, so that a wipe during that wait makes the removal below
    // throw.
    const std::optional<WipeGuard> guard
        = m_local ? std::optional(m_local->wipeGuard()) : std::nullopt;
    // The server comes first: if this throws, the cached row stays.
    co_await m_remote->deleteBundle(id);
    if (guard) {
        // The server has already deleted the bundle, so a failed removal is logged and the call
        // still succeeds.
        try {
            co_await m_local->removeCachedBundle(*guard, id);
        } catch (const std::exception &error) {
            warnBundles(u"deleteBundle cache removal failed: "_s + QString::fromUtf8(error.what()));
        }
    }
}

} // namespace lapidor
