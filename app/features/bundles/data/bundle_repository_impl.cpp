#include "features/bundles/data/bundle_repository_impl.h"

#include "core/offline/cache_fallback.h"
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

void BundleRepositoryImpl::acceptCacheFallback(
    const char *operation, const std::exception_ptr &failure) const
{
    if (!m_local || !cacheMayAnswer(failure))
        std::rethrow_exception(failure);
    warnBundles(
        QLatin1String(operation) + u" remote failed, trying cache: "_s + fallbackReason(failure));
}

QCoro::Task<void> BundleRepositoryImpl::writeThrough(WipeGuard guard, QList<CatalogBundle> bundles)
{
    const auto keep = weak_from_this().lock();
    try {
        for (const CatalogBundle &bundle : bundles)
            co_await m_local->cacheBundle(guard, bundle.id, bundle.toJson());
    } catch (const std::exception &error) {
        warnBundles(
            u"bundles cache write-through failed (ignored): "_s + QString::fromUtf8(error.what()));
    }
}

// Every coroutine starts with `keep`: a provider rebuild may drop the repository while a call
// waits.

QCoro::Task<QList<CatalogBundle>> BundleRepositoryImpl::getBundles(std::optional<QString> search)
{
    const auto keep = weak_from_this().lock();
    if (isOffline())
        co_return co_await m_local->getCachedBundles(std::move(search));
    const std::optional<WipeGuard> guard
        = m_local ? std::optional(m_local->wipeGuard()) : std::nullopt;
    std::exception_ptr failure;
    try {
        QList<CatalogBundle> bundles = co_await m_remote->getBundles(search);
        if (guard)
            co_await writeThrough(*guard, bundles);
        co_return bundles;
    } catch (...) {
        failure = std::current_exception();
    }
    acceptCacheFallback("getBundles", failure);
    co_return co_await m_local->getCachedBundles(std::move(search));
}

QCoro::Task<CatalogBundle> BundleRepositoryImpl::getBundle(QString id)
{
    const auto keep = weak_from_this().lock();
    if (isOffline()) {
        std::optional<CatalogBundle> cached = co_await m_local->getCachedBundle(id);
        if (!cached)
            throw StateError(u"Кэш пакетов недоступен: пакет "_s + id + u" не найден"_s);
        co_return std::move(*cached);
    }
    const std::optional<WipeGuard> guard
        = m_local ? std::optional(m_local->wipeGuard()) : std::nullopt;
    std::exception_ptr failure;
    try {
        CatalogBundle bundle = co_await m_remote->getBundle(id);
        if (guard)
            co_await writeThrough(*guard, { bundle });
        co_return bundle;
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_local && recordGoneOnServer(failure)) {
        // A bundle made or changed offline is unknown to the server until its change is sent.
        if (co_await m_local->hasQueuedChange(id)) {
            if (std::optional<CatalogBundle> cached = co_await m_local->getCachedBundle(id))
                co_return std::move(*cached);
        } else {
            try {
                co_await m_local->removeCachedBundle(*guard, id);
            } catch (const std::exception &error) {
                warnBundles(
                    u"getBundle stale cache removal failed: "_s + QString::fromUtf8(error.what()));
            }
        }
        std::rethrow_exception(failure);
    }
    acceptCacheFallback("getBundle", failure);
    std::optional<CatalogBundle> cached = co_await m_local->getCachedBundle(id);
    if (!cached)
        std::rethrow_exception(failure);
    co_return std::move(*cached);
}

QCoro::Task<CatalogBundle> BundleRepositoryImpl::createBundle(CreateCatalogBundleDto dto)
{
    const auto keep = weak_from_this().lock();
    if (!isOffline())
        co_return co_await m_remote->createBundle(std::move(dto), uuidV4());
    const WipeGuard guard = m_local->wipeGuard();
    const QString id = generateBundleId();
    const Json payload = dto.toJson();
    const QString at = now();
    Json cached = payload;
    cached["id"] = toJson(id);
    cached["createdAt"] = toJson(at);
    cached["updatedAt"] = toJson(at);
    CatalogBundle created = CatalogBundle::fromJson(cached);
    co_await m_local->enqueueCreateBundle(guard, id, payload, created.toJson());
    co_return created;
}

QCoro::Task<CatalogBundle> BundleRepositoryImpl::updateBundle(QString id, Json changes)
{
    const auto keep = weak_from_this().lock();
    if (!isOffline())
        co_return co_await m_remote->updateBundle(std::move(id), std::move(changes));
    const WipeGuard guard = m_local->wipeGuard();
    const std::optional<CatalogBundle> current = co_await m_local->getCachedBundle(id);
    if (!current) {
        warnBundles(u"updateBundle cache miss: bundleId="_s + id);
        throw StateError(u"Набор недоступен офлайн"_s);
    }
    Json merged = current->toJson();
    if (changes.is_object()) {
        for (auto it = changes.begin(); it != changes.end(); ++it)
            merged[it.key()] = it.value();
    }
    merged["id"] = toJson(id);
    merged["updatedAt"] = toJson(now());
    CatalogBundle updated = CatalogBundle::fromJson(merged);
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
    const std::optional<WipeGuard> guard
        = m_local ? std::optional(m_local->wipeGuard()) : std::nullopt;
    co_await m_remote->deleteBundle(id);
    if (guard) {
        try {
            co_await m_local->removeCachedBundle(*guard, id);
        } catch (const std::exception &error) {
            warnBundles(u"deleteBundle cache removal failed: "_s + QString::fromUtf8(error.what()));
        }
    }
}

} // namespace lapidor
