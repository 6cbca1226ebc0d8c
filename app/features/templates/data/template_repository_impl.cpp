#include "features/templates/data/template_repository_impl.h"

#include "core/offline/cache_fallback.h"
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

QString TemplateRepositoryImpl::now() const
{
    return m_clock->now().toIso8601();
}

void TemplateRepositoryImpl::acceptCacheFallback(
    const char *operation, const std::exception_ptr &failure) const
{
    if (!m_local || !cacheMayAnswer(failure))
        std::rethrow_exception(failure);
    warnTemplates(
        QLatin1String(operation) + u" remote failed, trying cache: "_s + fallbackReason(failure));
}

QCoro::Task<void> TemplateRepositoryImpl::writeThrough(
    const char *operation, WipeGuard guard, QList<EngravingTemplate> templates)
{
    const auto keep = weak_from_this().lock();
    try {
        for (const EngravingTemplate &engraving : templates)
            co_await m_local->cacheTemplate(guard, engraving.id, engraving.toJson());
    } catch (const std::exception &error) {
        warnTemplates(QLatin1String(operation) + u" cache write-through failed (ignored): "_s
            + QString::fromUtf8(error.what()));
    }
}

// Every coroutine starts with `keep`: a provider rebuild may drop the repository while a call
// waits.

QCoro::Task<QList<EngravingTemplate>> TemplateRepositoryImpl::getTemplates(
    std::optional<TemplateCategory> category, std::optional<QString> search)
{
    const auto keep = weak_from_this().lock();
    if (isOffline())
        co_return co_await m_local->getCachedTemplates(category, std::move(search));
    const std::optional<WipeGuard> guard
        = m_local ? std::optional(m_local->wipeGuard()) : std::nullopt;
    std::exception_ptr failure;
    try {
        QList<EngravingTemplate> templates = co_await m_remote->getTemplates(category, search);
        if (guard)
            co_await writeThrough("getTemplates", *guard, templates);
        co_return templates;
    } catch (...) {
        failure = std::current_exception();
    }
    acceptCacheFallback("getTemplates", failure);
    co_return co_await m_local->getCachedTemplates(category, std::move(search));
}

QCoro::Task<QList<EngravingTemplate>> TemplateRepositoryImpl::getPopularTemplates()
{
    const auto keep = weak_from_this().lock();
    if (isOffline())
        co_return co_await m_local->getCachedPopularTemplates();
    const std::optional<WipeGuard> guard
        = m_local ? std::optional(m_local->wipeGuard()) : std::nullopt;
    std::exception_ptr failure;
    try {
        QList<EngravingTemplate> templates = co_await m_remote->getPopularTemplates();
        if (guard)
            co_await writeThrough("getPopularTemplates", *guard, templates);
        co_return templates;
    } catch (...) {
        failure = std::current_exception();
    }
    acceptCacheFallback("getPopularTemplates", failure);
    co_return co_await m_local->getCachedPopularTemplates();
}

QCoro::Task<EngravingTemplate> TemplateRepositoryImpl::getTemplate(QString id)
{
    const auto keep = weak_from_this().lock();
    if (isOffline()) {
        std::optional<EngravingTemplate> cached = co_await m_local->getCachedTemplate(id);
        if (!cached)
            throw StateError(u"Template "_s + id + u" not found in cache"_s);
        co_return std::move(*cached);
    }
    const std::optional<WipeGuard> guard
        = m_local ? std::optional(m_local->wipeGuard()) : std::nullopt;
    std::exception_ptr failure;
    try {
        EngravingTemplate engraving = co_await m_remote->getTemplate(id);
        if (guard)
            co_await writeThrough("getTemplate", *guard, { engraving });
        co_return engraving;
    } catch (...) {
        failure = std::current_exception();
    }
    if (m_local && recordGoneOnServer(failure)) {
        // A template made or changed offline is unknown to the server until its change is sent.
        if (co_await m_local->hasQueuedChange(id)) {
            if (std::optional<EngravingTemplate> cached = co_await m_local->getCachedTemplate(id))
                co_return std::move(*cached);
        } else {
            try {
                co_await m_local->removeCachedTemplate(*guard, id);
            } catch (const std::exception &error) {
                warnTemplates(u"getTemplate stale cache removal failed: "_s
                    + QString::fromUtf8(error.what()));
            }
        }
        std::rethrow_exception(failure);
    }
    acceptCacheFallback("getTemplate", failure);
    std::optional<EngravingTemplate> cached = co_await m_local->getCachedTemplate(id);
    if (!cached)
        std::rethrow_exception(failure);
    co_return std::move(*cached);
}

QCoro::Task<EngravingTemplate> TemplateRepositoryImpl::createTemplate(
    CreateEngravingTemplateDto dto)
{
    const auto keep = weak_from_this().lock();
    if (!isOffline())
        co_return co_await m_remote->createTemplate(std::move(dto));
    const WipeGuard guard = m_local->wipeGuard();
    const QString id = generateBundleId();
    const Json payload = dto.toJson();
    const QString at = now();
    Json cached = payload;
    cached["id"] = toJson(id);
    cached["createdAt"] = toJson(at);
    cached["updatedAt"] = toJson(at);
    EngravingTemplate created = EngravingTemplate::fromJson(cached);
    co_await m_local->enqueueCreateTemplate(guard, id, payload, created.toJson());
    co_return created;
}

QCoro::Task<EngravingTemplate> TemplateRepositoryImpl::updateTemplate(QString id, Json changes)
{
    const auto keep = weak_from_this().lock();
    if (!isOffline())
        co_return co_await m_remote->updateTemplate(std::move(id), std::move(changes));
    const WipeGuard guard = m_local->wipeGuard();
    const std::optional<EngravingTemplate> current = co_await m_local->getCachedTemplate(id);
    if (!current) {
        warnTemplates(u"updateTemplate cache miss: templateId="_s + id);
        throw StateError(u"Cached template missing for offline update: "_s + id);
    }
    Json merged = current->toJson();
    if (changes.is_object()) {
        for (auto it = changes.begin(); it != changes.end(); ++it)
            merged[it.key()] = it.value();
    }
    merged["id"] = toJson(id);
    merged["updatedAt"] = toJson(now());
    EngravingTemplate updated = EngravingTemplate::fromJson(merged);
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
    co_await m_remote->deleteTemplate(id);
    if (guard) {
        try {
            co_await m_local->removeCachedTemplate(*guard, id);
        } catch (const std::exception &error) {
            warnTemplates(
                u"deleteTemplate cache removal failed: "_s + QString::fromUtf8(error.what()));
        }
    }
}

} // namespace lapidor
