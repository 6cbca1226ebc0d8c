#pragma once

#include "features/settings/domain/integration_item.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace lapidor {

class BackendApiClient;

// The organisation's keys for outside services. Values go to the server and never come back.
class IntegrationsStore
{
public:
    explicit IntegrationsStore(std::shared_ptr<BackendApiClient> api);

    QCoro::Task<QList<IntegrationItem>> status();
    // The empty value clears the key. Answers the server's new full report.
    QCoro::Task<QList<IntegrationItem>> set(QString name, QString value);

private:
    std::shared_ptr<BackendApiClient> m_api;
};

} // namespace lapidor
