#pragma once

#include "features/custom_fields/data/custom_fields_store.h"

#include <memory>

namespace lapidor {

class BackendApiClient;

// The custom fields over the REST client, with nothing kept between calls. Reads let every
// failure through; a server's refusal of a write (400, 403, 409) becomes an ArgumentError with
// the server's text.
class BackendCustomFieldsStore final : public CustomFieldsStore
{
public:
    explicit BackendCustomFieldsStore(std::shared_ptr<BackendApiClient> client);

    // GET "/custom-fields/fields"; elements that are no object or no readable definition are
    // left out.
    QCoro::Task<QList<CustomField>> fields() override;
    // GET "/custom-fields/values?entity=…&entityId=…"; only text entries of "values".
    QCoro::Task<CustomValues> values(CustomFieldEntity entity, QString recordId) override;
    // GET "/custom-fields/log?entity=…&entityId=…".
    QCoro::Task<QList<CustomValueChange>> log(CustomFieldEntity entity, QString recordId) override;
    // POST "/custom-fields/fields" with "id" first, then the definition's keys.
    QCoro::Task<void> saveField(CustomField field) override;
    // DELETE "/custom-fields/fields/<id>".
    QCoro::Task<void> deleteField(QString fieldId) override;
    // POST "/custom-fields/values" with "entity", "entityId", "values" and "changes".
    QCoro::Task<void> saveValues(CustomFieldEntity entity, QString recordId, CustomValues values,
        QList<CustomValueChange> changes) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
};

} // namespace lapidor
