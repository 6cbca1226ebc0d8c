/*
 * Keeps one reachable flag, fed by the outcomes of requests, and while it is false asks the
 * backend again through timed probes. A failure report schedules the first probe, and a probe that
 * fails schedules the next with a doubled, capped wait. A probe that is answered goes through
 * reportReachable like a request, which ends the cycle. The timer and m_probing together keep at
 * most one probe waiting or running.
 */
#include "core/network/backend_reachability.h"

#include "core/async/detached.h"
#include "core/config/backend_config_provider.h"
#include "core/network/network_exception.h"
#include "core/network/reply_reader.h"
#include "core/utils/errors.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcReachability, "lapidor.network.reachability", QtWarningMsg)

constexpr Milliseconds probeTimeLimit { 15000 };
// The probe reads no body of interest: a small limit keeps a stray large page cheap.
constexpr qint64 probeBodyLimit = 64 * 1024;

// Qt asks that a reply not be deleted inside a handler of its own finished signal, so deletion is
// left to the event loop.
struct ProbeReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

} // namespace

BackendReachability::BackendReachability(std::shared_ptr<Clock> clock, Probe probe, QObject *parent)
    : QObject(parent)
    , m_clock(std::move(clock))
    , m_probe(std::move(probe))
{ }

BackendReachability::~BackendReachability()
{
    m_probeTimer.cancel();
}

void BackendReachability::reportUnreachable(const QString &reason)
{
    if (!m_reachable)
        return;
    qCWarning(lcReachability).noquote() << "Backend unreachable:" << reason;
    m_reachable = false;
    // The first wait is used just below, so this already holds the second: the waits run 5, 10,
    // 20, 40, 60, 60 s.
    m_nextWait = std::min(firstProbeWait * 2, longestProbeWait);
    // A probe left running from an earlier outage schedules its successor itself when it fails.
    if (!m_probing)
        scheduleProbe(firstProbeWait);
    // Emitted last, so that a slot finds the flag and the timer already in their new state.
    Q_EMIT reachableChanged(false);
}

void BackendReachability::reportReachable()
{
    m_probeTimer.cancel();
    if (m_reachable)
        return;
    m_reachable = true;
    Q_EMIT reachableChanged(true);
}

void BackendReachability::linkRestored()
{
    if (m_reachable)
        return;
    m_probeTimer.cancel();
    // The probe starting now uses no wait; if it fails, the next comes after 5 s, then 10 s.
    m_nextWait = firstProbeWait;
    if (!m_probing)
        startProbe();
}

void BackendReachability::scheduleProbe(Milliseconds wait)
{
    m_probeTimer = m_clock->singleShot(wait, [this] {
        m_probeTimer = TimerHandle();
        startProbe();
    });
}

void BackendReachability::startProbe()
{
    if (m_reachable || m_probing || !m_probe)
        return;
    m_probing = true;
    launchDetached(runProbe(QPointer(this), m_probe), QStringLiteral("backend probe"));
}

// Static, with its arguments held by value, so that the coroutine can outlive the object while the
// probe is awaited; self is null once the object is gone.
QCoro::Task<void> BackendReachability::runProbe(QPointer<BackendReachability> self, Probe probe)
{
    bool answered = false;
    try {
        answered = co_await probe();
    } catch (...) {
        answered = false;
    }
    if (!self)
        co_return;
    self->m_probing = false;
    if (answered) {
        self->reportReachable();
        co_return;
    }
    // A request may have been answered while the probe ran; its report stands and the late failure
    // is dropped.
    if (self->m_reachable)
        co_return;
    const Milliseconds wait = self->m_nextWait;
    self->m_nextWait = std::min(self->m_nextWait * 2, longestProbeWait);
    if (!self->m_probeTimer.isActive())
        self->scheduleProbe(wait);
}

QCoro::Task<bool> probeByHttp(
    std::shared_ptr<QNetworkAccessManager> network, QString url, std::shared_ptr<Clock> clock)
{
    QNetworkRequest request { QUrl(url) };
    // A redirect is itself an HTTP answer, so it is not followed to another address.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    const std::unique_ptr<QNetworkReply, ProbeReplyDeleter> reply(network->get(request));
    try {
        co_await receiveAnswer(reply.get(), clock, probeTimeLimit, probeBodyLimit);
    } catch (const NetworkException &) {
        co_return false;
    } catch (const FormatException &) {
        // Too long a body is still an answer.
    }
    co_return true;
}

const Provider<std::shared_ptr<BackendReachability>> backendReachabilityProvider {
    [](Ref &ref) {
        const QString url = restBaseUrlFrom(ref.watch(backendBaseUrlProvider));
        auto clock = ref.watch(clockProvider);
        auto network = std::make_shared<QNetworkAccessManager>();
        auto reachability = std::make_shared<BackendReachability>(
            clock, [network, url, clock] { return probeByHttp(network, url, clock); });
        // A probe still on the wire ends with the provider.
        ref.onDispose([network] {
            // The manager is the parent of the replies it creates, so its children include those
            // still running.
            const auto replies = network->findChildren<QNetworkReply *>();
            for (QNetworkReply *reply : replies) {
                if (!reply->isFinished())
                    reply->abort();
            }
        });
        return reachability;
    },
    "backendReachabilityProvider"
};

} // namespace lapidor
