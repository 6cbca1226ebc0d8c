#pragma once

#include "features/orders/domain/erip_invoice.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace lapidor {

class BackendApiClient;

// The organisation's ERIP settings.
class EripSettingsStore
{
public:
    virtual ~EripSettingsStore() = default;

    virtual QCoro::Task<EripSettings> load() = 0;
    virtual QCoro::Task<void> save(EripSettings settings) = 0;
};

// The settings under "/settings/erip", wrapped in {"value": ...}.
class BackendEripSettingsStore final : public EripSettingsStore
{
public:
    explicit BackendEripSettingsStore(std::shared_ptr<BackendApiClient> client);

    // Every failure of the request passes on; a value that is no object gives the defaults.
    QCoro::Task<EripSettings> load() override;
    // A refusal (401, 403) becomes the StateError "настройки ЕРИП меняет только администратор";
    // other failures pass on.
    QCoro::Task<void> save(EripSettings settings) override;

private:
    std::shared_ptr<BackendApiClient> m_client;
};

} // namespace lapidor
