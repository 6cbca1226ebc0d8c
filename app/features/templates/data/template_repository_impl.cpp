/*
 * Chooses between the server and the local cache for each template call. Online reads go through
 * the server-first helpers with the cache as their second source; offline reads use the cache
 * alone. Online writes go straight to the server, while offline ones are queued and the cached
 * copy is changed to match. The offline branches use the local store without a null check, so
 * isOffline() may be true only when there is one.
 */
#include "features/templates/data/template_repository_impl.h"

#include "core/offline/server_first_cache.h"
#include "core/utils/errors.h"
#include "features/bundles/data/bundle_local_datasource.h"

#include <QLoggingCategory>

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcTemplateRepository, "lapidor.templates.repository", QtWarningMsg)

void warnTemplates(const QString &text)
{
    qCWarning(lcTemplateRepository).noquote() << text;
}

} // namespace

TemplateRepositoryImpl::TemplateRepositoryImpl(std::shared_ptr<TemplateRemoteDatasource> remote,
    std::shared_ptr<TemplateLocalDatasource> local, bool online, std::shared_ptr<Clock> clock)
    : m_remote(std::move(remote))
    , m_local(std::move(local))
    , m_online(online)
    , m_clock(std::move(clock))
{ }

std::optional<CachedEntityRows> TemplateRepositoryImpl::cacheRows() const
{
    // With no local store the read helpers get no rows. The cached-read lambdas below dereference
    // `local`, so they must not be called in that case.
    return m_local ? std::optional(m_local->rows()) : std::nullopt;
}

QString TemplateRepositoryImpl::now() const
{
    return m_clock->now().toIso8601();
}

// Every coroutine starts with `keep`: a provider rebuild may drop the repository while a call
// waits.

QCoro::Task<QList<EngravingTemplate>> TemplateRepositoryImpl::getTemplates(
    std::optional<TemplateCategory> category, std::optional<QString> search)
{
    // lock() gives null when no shared_ptr owns the repository, where shared_from_this() would
    // throw.
    const auto keep = weak_from_this().lock();
    const auto local = m_local;
    if (isOffline())
        co_return co_await local->getCachedTemplates(category, std::move(search));
    // The lambdas capture their own copies of the datasources and filters, so they do not depend
    // on this object's members.
    co_return co_await readListServerFirst<EngravingTemplate>(
        [remote = m_remote, category, search] { return remote->getTemplates(category, search); },
        cacheRows(),
        [local, category, search] { return local->getCachedTemplates(category, search); },
        "getTemplates", lcTemplateRepository());
}

QCoro::Task<QList<EngravingTemplate>> TemplateRepositoryImpl::getPopularTemplates()
{
    const auto keep = weak_from_this().lock();
    const auto local = m_local;
    if (isOffline())
        co_return co_await local->getCachedPopularTemplates();
    co_return co_await readListServerFirst<EngravingTemplate>(
        [remote = m_remote] { return remote->getPopularTemplates(); }, cacheRows(),
        [local] { return local->getCachedPopularTemplates(); }, "getPopularTemplates",
        lcTemplateRepository());
}

QCoro::Task<EngravingTemplate> TemplateRepositoryImpl::getTemplate(QString id)
{
    const auto keep = weak_from_this().lock();
    const auto local = m_local;
    if (isOffline()) {
        std::optional<EngravingTemplate> cached = co_await local->getCachedTemplate(id);
        // A cached row that cannot be read also comes back as none, so it ends in this same error.
        if (!cached)
            throw StateError(u"Template "_s + id + u" not found in cache"_s);
        co_return std::move(*cached);
    }
    co_return co_await readOneServerFirst<EngravingTemplate>(
        [remote = m_remote, id] { return remote->getTemplate(id); }, cacheRows(), id,
        [local](QString cachedId) { return local->getCachedTemplate(std::move(cachedId)); },
        "getTemplate", lcTemplateRepository());
}

QCoro::Task<EngravingTemplate> TemplateRepositoryImpl::createTemplate(
    CreateEngravingTemplateDto dto)
{
    const auto keep = weak_from_this().lock();
    // The server's answer is returned as it is; nothing is written to the cache here.
    if (!isOffline())
        co_return co_await m_remote->createTemplate(std::move(dto));
    // Taken before the work starts, so a wipe that happens in between makes the write fail and not
    // put old data into a fresh store.
    const WipeGuard guard = m_local->wipeGuard();
    const QString id = generateBundleId();
    const Json payload = dto.toJson();
    // The new record is read back through fromJson, so the caller gets the same template that the
    // cached copy is written from.
    EngravingTemplate created = EngravingTemplate::fromJson(offlineCreatedJson(payload, id, now()));
    co_await m_local->enqueueCreateTemplate(guard, id, payload, created.toJson());
    co_return created;
}

QCoro::Task<EngravingTemplate> TemplateRepositoryImpl::updateTemplate(QString id, Json changes)
{
    const auto keep = weak_from_this().lock();
    if (!isOffline())
        co_return co_await m_remote->updateTemplate(std::move(id), std::move(changes));
    // Has to come before the cache read: a wipe during that wait would go unnoticed by a guard
    // taken after it.
    const WipeGuard guard = m_local->wipeGuard();
    const std::optional<EngravingTemplate> current = co_await m_local->getCachedTemplate(id);
    // The new copy is built on the cached one, so without it nothing is queued and the call fails.
    if (!current) {
        warnTemplates(u"updateTemplate cache miss: templateId="_s + id);
        throw StateError(u"Cached template missing for offline update: "_s + id);
    }
    EngravingTemplate updated
        = EngravingTemplate::fromJson(offlineChangedJson(current->toJson(), changes, id, now()));
    // The queue gets only the changes, the cache the whole updated record. `changes` may be moved
    // now because offlineChangedJson has already used it.
    co_await m_local->enqueueUpdateTemplate(guard, id, std::move(changes), updated.toJson());
    co_return updated;
}

QCoro::Task<void> TemplateRepositoryImpl::deleteTemplate(QString id)
{
    const auto keep = weak_from_this().lock();
    if (isOffline()) {
        co_await m_local->enqueueDeleteTemplate(m_local->wipeGuard(), std::move(id));
        co_return;
    }
    const std::optional<WipeGuard> guard
        = m_local ? std::optional(m_local->wipeGuard()) : std::nullopt;
    // If the server call throws, the cached row stays. `id` is copied, not moved, because the
    // removal below still needs it.
    co_await m_remote->deleteTemplate(id);
    if (guard) {
        // The server has already deleted the template, so a cache failure is only logged; passing
        // it on would report a finished deletion as failed.
        try {
            co_await m_local->removeCachedTemplate(*guard, id);
        } catch (const std::exception &error) {
            warnTemplates(
                u"deleteTemplate cache removal failed: "_s + QString::fromUtf8(error.what()));
        }
    }
}

} // namespace lapidor
