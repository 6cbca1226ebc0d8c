#pragma once

#include "core/async/clock.h"
#include "core/async/shared_future.h"
#include "core/network/backend_api_client_provider.h"
#include "core/state/providers.h"
#include "core/utils/json.h"

#include <memory>
#include <optional>

namespace lapidor {

class BackendApiClient;

// The organisation's feature flags, fetched once per instance (so once per tenant, as sign-out
// resets its providers). Every failure of the fetch is logged as a warning and swallowed.
class FeatureFlagsService
{
public:
    // client may be null: there is nothing to fetch then.
    explicit FeatureFlagsService(
        std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock = Clock::system());
    FeatureFlagsService(const FeatureFlagsService &) = delete;
    FeatureFlagsService &operator=(const FeatureFlagsService &) = delete;

    // Completes when the flags were fetched or the fetch failed; never fails. The first call
    // starts the fetch, every later one waits for the same one.
    QCoro::Task<void> initialize();

    // The flags read by the fetch: an object of flag name → value (empty before or without).
    const Json &flags() const { return *m_flags; }

private:
    std::shared_ptr<BackendApiClient> m_client;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<Json> m_flags;
    std::optional<SharedFuture<void>> m_initialization;
};

extern const Provider<std::shared_ptr<FeatureFlagsService>> featureFlagsServiceProvider;

namespace detail {
QCoro::Task<std::shared_ptr<FeatureFlagsService>> initializedFeatureFlags(
    std::shared_ptr<FeatureFlagsService> service);
} // namespace detail

// The service once its initialize() has completed.
extern const FutureProvider<std::shared_ptr<FeatureFlagsService>> featureFlagsProvider;

} // namespace lapidor
