#pragma once

#include "core/network/backend_api_client.h"
#include "features/templates/data/templates_remote_datasource.h"

#include <memory>

namespace lapidor {

// The body of an update: only the keys the server takes, in the order `changes` holds them;
// a category given by its text form ("TemplateCategory.frame") goes out as its wire form.
Json templateUpdateBody(const Json &changes);

// The query of a template list: category (wire form), active "true", search; an empty or
// missing value is left out.
QueryParams templateListQuery(
    const std::optional<TemplateCategory> &category, const std::optional<QString> &search);

class TemplateBackendDatasource final : public TemplateRemoteDatasource
{
public:
    explicit TemplateBackendDatasource(std::shared_ptr<BackendApiClient> client);

    // A server record as a template: the cached JSON rules apply.
    static EngravingTemplate fromBackend(const Json &server)
    {
        return EngravingTemplate::fromJson(server);
    }

    QCoro::Task<QList<EngravingTemplate>> getTemplates(
        std::optional<TemplateCategory> category = {}, std::optional<QString> search = {}) override;
    QCoro::Task<QList<EngravingTemplate>> getPopularTemplates() override;
    QCoro::Task<EngravingTemplate> getTemplate(QString id) override;
    // idempotencyKey travels as the Idempotency-Key header (none when empty).
    QCoro::Task<EngravingTemplate> createTemplate(
        CreateEngravingTemplateDto dto, QString idempotencyKey);
    QCoro::Task<EngravingTemplate> createTemplate(CreateEngravingTemplateDto dto) override;
    QCoro::Task<EngravingTemplate> updateTemplate(QString id, Json changes) override;
    QCoro::Task<void> deleteTemplate(QString id) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
};

} // namespace lapidor
