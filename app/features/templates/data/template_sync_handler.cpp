/*
 * Replays queued template creations, changes and deletions against the server and turns pulled
 * records into the cached JSON form. The functions share no state: each replay builds its own
 * TemplateBackendDatasource on the API client it is given.
 */
#include "features/templates/data/template_sync_handler.h"

#include "core/offline/sync/sync_operation_rejected.h"
#include "features/templates/data/template_backend_datasource.h"

namespace lapidor {

namespace {

// Pulled records keep the cached key set and defaults.
Json cachedTemplateJson(Json record)
{
    return TemplateBackendDatasource::fromBackend(record).toJson();
}

// The server gives the template its own id; the local one is not sent.
QCoro::Task<std::optional<QString>> createTemplate(std::shared_ptr<BackendApiClient> api,
    Json payload, std::optional<QString>, QString idempotencyKey)
{
    // Parsing is handed over as a function so that readQueuedPayload runs it and sees its
    // exceptions.
    CreateEngravingTemplateDto dto
        = readQueuedPayload([&] { return CreateEngravingTemplateDto::fromJson(payload); });
    TemplateBackendDatasource datasource(std::move(api));
    const EngravingTemplate created
        = co_await datasource.createTemplate(std::move(dto), std::move(idempotencyKey));
    // The caller knows the template only by its local id, so the server's id goes back.
    co_return created.id;
}

QCoro::Task<void> updateTemplate(std::shared_ptr<BackendApiClient> api, QString id, Json changes)
{
    TemplateBackendDatasource datasource(std::move(api));
    // Awaited here because the datasource is a local that must outlive the call.
    co_await datasource.updateTemplate(std::move(id), std::move(changes));
}

QCoro::Task<void> deleteTemplate(std::shared_ptr<BackendApiClient> api, QString id)
{
    TemplateBackendDatasource datasource(std::move(api));
    co_await datasource.deleteTemplate(std::move(id));
}

} // namespace

EntitySyncHandler engravingTemplateSyncHandler()
{
    // Filled by position: the order must follow EntitySyncHandler.
    return EntitySyncHandler {
        &cachedTemplateJson,
        &createTemplate,
        &updateTemplate,
        &deleteTemplate,
        {},
        {},
        fetchRecordAt(QStringLiteral("/engraving/templates")),
    };
}

} // namespace lapidor
