/*
 * Finds the device's position and shares one attempt among concurrent callers. resolve() answers
 * from the stored fix, joins the running attempt or starts fetch(), which asks for permission,
 * checks the service and then waits for a fix. The outcome is stored in the resolver and announced
 * by changed(), while waiting callers get it from the shared future. The attempt can outlive the
 * resolver.
 */
#include "features/tasks/presentation/route_position.h"

#include "core/state/async_value.h"
#include "features/tasks/presentation/installation_routes_rules.h"

#include <QLoggingCategory>
#include <QPointer>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcRoutePosition, "lapidor.installation_routes", QtWarningMsg)

} // namespace

RoutePositionResolver::RoutePositionResolver(
    std::shared_ptr<LocationService> service, std::shared_ptr<Clock> clock, QObject *parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_clock(std::move(clock))
{ }

QCoro::Task<std::optional<GeoPosition>> RoutePositionResolver::resolve()
{
    // A fix exactly 60000 ms old is still reused; at 60001 ms a new attempt starts.
    if (m_position && m_clock->now().differenceMilliseconds(m_takenAt) <= reuseFor.count())
        co_return Fix(m_position);
    // A fix that just ended is not shared: its waiters are still being told.
    if (!m_running || m_running->isDone()) {
        // The number ties a completion handler to its own attempt. If attempt 1 is done but its
        // handler has yet to run when attempt 2 starts, that handler sees 2 instead of 1 and
        // leaves m_running alone.
        const int number = ++m_requestNumber;
        const SharedFuture<Fix> started
            = SharedFuture<Fix>::fromTask(fetch(QPointer(this), m_service, m_clock));
        // A fix that answered at once is not remembered as running.
        if (!started.isDone()) {
            m_running = started;
            QPointer<RoutePositionResolver> self(this);
            started.onComplete([self, number] {
                if (self && self->m_requestNumber == number)
                    self->m_running.reset();
            });
        }
        // The copy in the coroutine frame keeps the future while waiting, as m_running may be
        // reset or the resolver destroyed meanwhile.
        const SharedFuture<Fix> result = started;
        co_return co_await result;
    }
    const SharedFuture<Fix> result = *m_running;
    co_return co_await result;
}

// Static, with its own hold on the service and the clock, so that it never needs the resolver to
// continue. Failures of the service become a reason and an empty result.
QCoro::Task<RoutePositionResolver::Fix> RoutePositionResolver::fetch(
    QPointer<RoutePositionResolver> self, std::shared_ptr<LocationService> service,
    std::shared_ptr<Clock> clock)
{
    QString reason;
    try {
        LocationPermission permission = co_await service->checkPermission();
        // Only Denied leads to a request; another state short of Granted goes straight to the
        // reason.
        if (permission == LocationPermission::Denied)
            permission = co_await service->requestPermission();
        if (permission != LocationPermission::Granted) {
            reason = routestext::noLocationAccess;
        } else if (!co_await service->isServiceEnabled()) {
            reason = routestext::locationOff;
        } else {
            const GeoPosition position = co_await service->currentPosition(fixLimit);
            // Without the resolver there is nowhere to store the fix, but callers still waiting
            // receive it.
            if (!self)
                co_return position;
            // The state is complete before changed() goes out, because listeners read it back
            // through position() and error().
            self->m_position = position;
            self->m_takenAt = clock->now();
            self->m_error.clear();
            Q_EMIT self->changed();
            co_return position;
        }
    } catch (const LocationError &error) {
        switch (error.kind()) {
        case LocationError::Kind::Timeout:
            qCWarning(lcRoutePosition) << "installation_routes: GPS fix timed out after 20s";
            reason = routestext::noFix;
            break;
        case LocationError::Kind::ServiceDisabled:
            reason = routestext::locationOff;
            break;
        case LocationError::Kind::PermissionDenied:
            reason = routestext::noLocationAccess;
            break;
        case LocationError::Kind::Failed:
            qCWarning(lcRoutePosition).noquote() << "position failed:" << error.message();
            reason = routestext::locationFailed;
            break;
        }
    } catch (...) {
        qCWarning(lcRoutePosition).noquote()
            << "position failed:" << describeError(std::current_exception());
        reason = routestext::locationFailed;
    }
    // A failure leaves m_position and m_takenAt as they were, so position() may return an older
    // fix while error() is set.
    if (self)
        self->setError(reason);
    co_return std::nullopt;
}

void RoutePositionResolver::setError(const QString &error)
{
    // The same failure twice in a row notifies once.
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT changed();
}

} // namespace lapidor
