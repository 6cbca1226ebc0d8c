#pragma once

#include "core/async/clock.h"
#include "features/templates/data/template_local_datasource.h"
#include "features/templates/data/templates_remote_datasource.h"
#include "features/templates/domain/template_repository.h"

#include <exception>
#include <memory>

namespace lapidor {

// Templates, server first. Reads fall back to the cache when the server could not be reached
// or serve; a refusal (401, 403, other 4xx) reaches the caller. A 404 for one template drops
// its cached row unless a queued change names it (its cached copy is then given). Templates
// read are written through to the cache; a failed cache write is only logged.
//
// Offline (the flag false and a cache present) reads use the cache; writes change the cached
// row and queue the change in one transaction, a created template under generateBundleId().
// Build it with std::make_shared: running calls keep the repository alive.
class TemplateRepositoryImpl final : public TemplateRepository,
                                     public std::enable_shared_from_this<TemplateRepositoryImpl>
{
public:
    // local may be null: everything then goes to the server.
    TemplateRepositoryImpl(std::shared_ptr<TemplateRemoteDatasource> remote,
        std::shared_ptr<TemplateLocalDatasource> local, bool online,
        std::shared_ptr<Clock> clock = Clock::system());

    QCoro::Task<QList<EngravingTemplate>> getTemplates(
        std::optional<TemplateCategory> category = {}, std::optional<QString> search = {}) override;
    QCoro::Task<QList<EngravingTemplate>> getPopularTemplates() override;
    // Offline: StateError "Template <id> not found in cache".
    QCoro::Task<EngravingTemplate> getTemplate(QString id) override;
    QCoro::Task<EngravingTemplate> createTemplate(CreateEngravingTemplateDto dto) override;
    // Offline: StateError "Cached template missing for offline update: <id>" when the template
    // is not cached.
    QCoro::Task<EngravingTemplate> updateTemplate(QString id, Json changes) override;
    // Online the cached row goes too; offline the deletion is queued and the row removed.
    QCoro::Task<void> deleteTemplate(QString id) override;

    bool isOffline() const { return !m_online && m_local; }

private:
    QString now() const;
    std::optional<CachedEntityRows> cacheRows() const;

    std::shared_ptr<TemplateRemoteDatasource> m_remote;
    std::shared_ptr<TemplateLocalDatasource> m_local;
    bool m_online;
    std::shared_ptr<Clock> m_clock;
};

} // namespace lapidor
