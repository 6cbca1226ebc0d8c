#pragma once

#include "core/utils/json.h"
#include "features/templates/domain/template_records.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace lapidor {

// What the template screens read and change engraving templates through.
class TemplateRepository
{
public:
    virtual ~TemplateRepository() = default;

    // The active templates of the category (every one when none) whose name holds the search.
    virtual QCoro::Task<QList<EngravingTemplate>> getTemplates(
        std::optional<TemplateCategory> category = {}, std::optional<QString> search = {})
        = 0;
    virtual QCoro::Task<QList<EngravingTemplate>> getPopularTemplates() = 0;
    virtual QCoro::Task<EngravingTemplate> getTemplate(QString id) = 0;
    virtual QCoro::Task<EngravingTemplate> createTemplate(CreateEngravingTemplateDto dto) = 0;
    // changes: field name → new value; "category" as its wire form.
    virtual QCoro::Task<EngravingTemplate> updateTemplate(QString id, Json changes) = 0;
    virtual QCoro::Task<void> deleteTemplate(QString id) = 0;
};

} // namespace lapidor
