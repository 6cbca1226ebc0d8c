#pragma once

#include "core/utils/json.h"
#include "features/templates/domain/template_records.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

// The engraving templates on the server, under "/engraving/templates".
class TemplateRemoteDatasource
{
public:
    virtual ~TemplateRemoteDatasource() = default;

    // The active templates, in the server's order.
    virtual QCoro::Task<QList<EngravingTemplate>> getTemplates(
        std::optional<TemplateCategory> category = {}, std::optional<QString> search = {})
        = 0;
    virtual QCoro::Task<QList<EngravingTemplate>> getPopularTemplates() = 0;
    virtual QCoro::Task<EngravingTemplate> getTemplate(QString id) = 0;
    virtual QCoro::Task<EngravingTemplate> createTemplate(CreateEngravingTemplateDto dto) = 0;
    // Only the whitelisted keys of `changes` reach the server.
    virtual QCoro::Task<EngravingTemplate> updateTemplate(QString id, Json changes) = 0;
    virtual QCoro::Task<void> deleteTemplate(QString id) = 0;
};

} // namespace lapidor
