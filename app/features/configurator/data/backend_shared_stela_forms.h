#pragma once

#include "features/configurator/data/shared_stela_forms.h"

#include <QString>

#include <memory>

namespace lapidor {

class BackendApiClient;

// The organisation's stela forms on the REST backend; the server picks the organisation from
// the session, so no request names it.
class BackendSharedStelaFormStore final : public SharedStelaFormStore
{
public:
    BackendSharedStelaFormStore(std::shared_ptr<BackendApiClient> client, QString updatedBy);

    const QString &updatedBy() const { return m_updatedBy; }

    QCoro::Task<QMap<QString, Json>> loadAll() override;
    QCoro::Task<Json> save(QString code, Json entry) override;
    QCoro::Task<Json> remove(QString code) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
    QString m_updatedBy;
};

} // namespace lapidor
