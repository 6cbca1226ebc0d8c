/*
 * Fetches the feature flags from the backend once per service and merges them into the JSON object
 * behind flags(). initialize() starts the fetch, in which a detached request and a timer share one
 * Completer, so a request that never answers cannot hold up the caller. A failure ends as one
 * logged warning, and featureFlagsProvider still yields the service, with whatever flags it has.
 */
#include "core/config/feature_flags_service.h"

#include "core/async/detached.h"
#include "core/network/backend_api_client.h"

#include <QLoggingCategory>

#include <chrono>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cstdlib>
#include <cxxabi.h>
#endif

namespace lapidor {

// Warnings are enabled by default, so a failed fetch is logged without further configuration.
Q_LOGGING_CATEGORY(lcFeatureFlags, "lapidor.featureflags", QtWarningMsg)

using namespace std::chrono_literals;

namespace {

constexpr Milliseconds fetchTimeout = 10s;

QString typeName(const std::type_info &type)
{
    QString name = QString::fromLatin1(type.name());
#if __has_include(<cxxabi.h>)
    int status = 0;
    char *demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    if (status == 0 && demangled)
        name = QString::fromLatin1(demangled);
    // __cxa_demangle allocates with malloc, so the buffer is released with free, which also
    // accepts the null of a failed call.
    std::free(demangled);
#endif
    // "lapidor::BackendApiException" is logged as "BackendApiException".
    name.remove(QStringLiteral("lapidor::"));
    return name;
}

struct FailureReport
{
    QString category;
    QString runtimeType;
    QString error;
};

// Rethrows the failure to sort it by type. Handlers are tried from top to bottom, so the specific
// ones must stay above std::exception.
FailureReport describeFailure(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const BackendApiException &e) {
        return { QStringLiteral("network"), typeName(typeid(e)), e.toString() };
    } catch (const NetworkException &e) {
        // A failure of the HTTP client itself is neither a socket failure nor a time-out.
        const bool network = e.kind() != NetworkException::Kind::Client;
        return { network ? QStringLiteral("network") : QStringLiteral("unknown"),
            typeName(typeid(e)), e.message() };
    } catch (const FormatException &e) {
        return { QStringLiteral("parse"), typeName(typeid(e)), e.message() };
    } catch (const TypeError &e) {
        return { QStringLiteral("parse"), typeName(typeid(e)), e.message() };
    } catch (const std::exception &e) {
        return { QStringLiteral("unknown"), typeName(typeid(e)), QString::fromUtf8(e.what()) };
    } catch (...) {
        return { QStringLiteral("unknown"), QStringLiteral("unknown"), QString() };
    }
}

// Runs detached, so every exception goes into the outcome: one that escaped would leave the caller
// waiting for the time-out and hide the real cause. The client is held by value and so outlives a
// caller that has given up.
QCoro::Task<void> requestFlags(std::shared_ptr<BackendApiClient> client, Completer<Json> outcome)
{
    try {
        const Json answer = co_await client->getJson(QStringLiteral("/settings/featureFlags"));
        outcome.complete(answer);
    } catch (...) {
        outcome.completeError(std::current_exception());
    }
}

// The answer of the request, or a time-out failure when it takes longer than fetchTimeout.
// A request that timed out runs on to its end unheeded.
QCoro::Task<Json> fetchWithTimeout(
    std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock)
{
    Completer<Json> outcome;
    launchDetached(
        requestFlags(std::move(client), outcome), QStringLiteral("Feature flags request"));
    // The handle stays in this coroutine's frame while the outcome is awaited. The lambda is
    // mutable because it completes its own copy of the completer.
    TimerHandle timer = clock->singleShot(fetchTimeout, [outcome]() mutable {
        outcome.completeError(std::make_exception_ptr(NetworkException(
            NetworkException::Kind::Timeout, QStringLiteral("Feature flags request timed out"))));
    });
    co_return co_await outcome.future();
}

// Takes the shared pointers by value instead of the service, so a fetch still under way has a
// valid object to write to even when the service is gone.
QCoro::Task<void> fetchFlags(std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock,
    std::shared_ptr<Json> flags)
{
    if (!client)
        co_return;
    std::exception_ptr failure;
    try {
        const Json answer = co_await fetchWithTimeout(client, clock);
        const auto value = answer.find("value");
        // An answer whose "value" is missing or not an object leaves the flags as they were,
        // without a warning.
        if (value != answer.end() && value->is_object()) {
            for (const auto &[name, flag] : value->items())
                (*flags)[name] = flag;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const FailureReport report = describeFailure(failure);
        qCWarning(lcFeatureFlags).noquote().nospace()
            << "Feature flags fetch failed (category: " << report.category
            << ", runtimeType: " << report.runtimeType << ", error: " << report.error << ")";
    }
}

} // namespace

FeatureFlagsService::FeatureFlagsService(
    std::shared_ptr<BackendApiClient> client, std::shared_ptr<Clock> clock)
    : m_client(std::move(client))
    , m_clock(std::move(clock))
    , m_flags(std::make_shared<Json>(Json::object()))
{ }

QCoro::Task<void> FeatureFlagsService::initialize()
{
    // Set once and not cleared here, so a failed fetch is not repeated by the same instance.
    if (!m_initialization)
        m_initialization = SharedFuture<void>::fromTask(fetchFlags(m_client, m_clock, m_flags));
    // Copied into the coroutine frame: nothing from the wait onwards touches the service's
    // members.
    const SharedFuture<void> initialization = *m_initialization;
    co_await initialization;
}

namespace detail {

// The parameter keeps the service alive in the frame until initialize() completes.
QCoro::Task<std::shared_ptr<FeatureFlagsService>> initializedFeatureFlags(
    std::shared_ptr<FeatureFlagsService> service)
{
    co_await service->initialize();
    co_return service;
}

} // namespace detail

} // namespace lapidor

namespace lapidor {

const Provider<std::shared_ptr<FeatureFlagsService>> featureFlagsServiceProvider {
    [](Ref &ref) {
        return std::make_shared<FeatureFlagsService>(
            ref.watch(backendApiClientProvider), ref.read(clockProvider));
    },
    "featureFlagsServiceProvider"
};

// Building the service alone fetches nothing; the fetch starts through this provider or a direct
// initialize().
const FutureProvider<std::shared_ptr<FeatureFlagsService>> featureFlagsProvider {
    [](Ref &ref) {
        return detail::initializedFeatureFlags(ref.watch(featureFlagsServiceProvider));
    },
    "featureFlagsProvider"
};

} // namespace lapidor
