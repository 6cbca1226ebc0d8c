#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace lapidor {

class BackendApiClient;

// Issues document numbers; the server gives a new one on every call.
class DocNumbersStore
{
public:
    virtual ~DocNumbersStore() = default;
    // Fails only with DocNumberUnavailable.
    virtual QCoro::Task<QString> assign(QString orderId) = 0;
};

class BackendDocNumbersStore final : public DocNumbersStore
{
public:
    explicit BackendDocNumbersStore(std::shared_ptr<BackendApiClient> client);
    QCoro::Task<QString> assign(QString orderId) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
};

} // namespace lapidor
