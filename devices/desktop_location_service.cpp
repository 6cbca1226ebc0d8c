/*
 * Turns the signals of a QGeoPositionInfoSource into awaitable position requests. A request parks
 * a waiter in a shared list, asks the source for an update and suspends; a usable fix, a source
 * error, its own timer or the destructor then settles it. Signal handlers empty the list before
 * settling anyone, while a timer removes just its own waiter. The source is made lazily and kept
 * until it reports itself closed, and the remembered permission follows what it last reported.
 */
#include "desktop_location_service.h"

#include <QGeoCoordinate>
#include <QLoggingCategory>

#include <algorithm>
#include <limits>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcLocation, "lapidor.location", QtWarningMsg)

std::exception_ptr locationFailure(LocationError::Kind kind, const QString &message)
{
    return std::make_exception_ptr(LocationError(kind, message));
}

} // namespace

DesktopLocationService::DesktopLocationService(std::shared_ptr<Clock> clock, SourceFactory factory)
    : m_clock(std::move(clock))
    , m_factory(std::move(factory))
{
    // An omitted factory arrives as an empty std::function, and calling that would throw
    // std::bad_function_call.
    if (!m_factory)
        m_factory
            = [](QObject *parent) { return QGeoPositionInfoSource::createDefaultSource(parent); };
}

// Nobody is left waiting for a fix that can no longer come.
DesktopLocationService::~DesktopLocationService()
{
    // Runs in the destructor body, while the waiter list still exists.
    failAll(LocationError::Kind::Failed, QStringLiteral("location service closed"));
}

QCoro::Task<LocationPermission> DesktopLocationService::checkPermission()
{
    // Asks the system nothing: the answer is Granted until the source reports an access error.
    co_return LocationPermission(m_permission);
}

QCoro::Task<LocationPermission> DesktopLocationService::requestPermission()
{
    // The desktop has no question of its own to ask: the system asks (or refuses again) when
    // the next fix is requested.
    m_permission = LocationPermission::Granted;
    co_return LocationPermission(m_permission);
}

QCoro::Task<bool> DesktopLocationService::isServiceEnabled()
{
    // May create the source as a side effect, but requests no position from it.
    co_return source() != nullptr;
}

QCoro::Task<GeoPosition> DesktopLocationService::currentPosition(Milliseconds timeLimit)
{
    QGeoPositionInfoSource *positions = source();
    if (!positions)
        throw LocationError(LocationError::Kind::ServiceDisabled,
            QStringLiteral("no positioning source on this device"));
    positions->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
    auto waiter = std::make_shared<Completer<GeoPosition>>();
    // Listed before the update is requested, so an error emitted from within requestUpdate already
    // finds this waiter.
    m_waiters->push_back(waiter);
    // The source keeps its own limit too; a request made while one runs restarts it.
    const qint64 sourceLimit
        = std::clamp<qint64>(timeLimit.count(), 1, std::numeric_limits<int>::max());
    // The clamp keeps the cast to int in range: 3000000000 ms becomes 2147483647, and 0 becomes 1,
    // as Qt takes 0 to mean the source's default timeout.
    positions->requestUpdate(int(sourceLimit));
    const std::weak_ptr<std::vector<Waiter>> waiters = m_waiters;
    const std::weak_ptr<Completer<GeoPosition>> mine = waiter;
    const qint64 limitMs = timeLimit.count();
    // Captures weak pointers and no this, so a timer firing after the service is gone touches none
    // of its members.
    const TimerHandle timer = m_clock->singleShot(timeLimit, [waiters, mine, limitMs] {
        // The locked copy keeps the waiter alive once the list drops its reference.
        const Waiter self = mine.lock();
        if (!self)
            return;
        if (const auto list = waiters.lock())
            list->erase(std::remove(list->begin(), list->end(), self), list->end());
        self->completeError(locationFailure(LocationError::Kind::Timeout,
            QStringLiteral("no position fix within %1 ms").arg(limitMs)));
    });
    const SharedFuture<GeoPosition> result = waiter->future();
    // Otherwise the suspended coroutine would keep the waiter alive after the list let go of it,
    // and the timer could still lock one already answered.
    waiter.reset();
    co_return co_await result;
}

QGeoPositionInfoSource *DesktopLocationService::source()
{
    // A null result from the factory is not remembered, so a later call tries again.
    if (m_source)
        return m_source;
    QGeoPositionInfoSource *made = m_factory(this);
    if (!made)
        return nullptr;
    m_source = made;
    connect(made, &QGeoPositionInfoSource::positionUpdated, this,
        [this](const QGeoPositionInfo &info) { onPosition(info); });
    connect(made, &QGeoPositionInfoSource::errorOccurred, this,
        [this](QGeoPositionInfoSource::Error error) { onError(error); });
    return made;
}

void DesktopLocationService::onPosition(const QGeoPositionInfo &info)
{
    const QGeoCoordinate coordinate = info.coordinate();
    if (!info.isValid() || !coordinate.isValid())
        return; // the request runs on until a usable fix or its limit
    m_permission = LocationPermission::Granted;
    // Completing a waiter may resume a caller that asks again at once; swapping the list out first
    // keeps that push from disturbing this loop.
    const std::vector<Waiter> waiting = std::exchange(*m_waiters, {});
    for (const Waiter &waiter : waiting)
        waiter->complete(GeoPosition { coordinate.latitude(), coordinate.longitude() });
}

void DesktopLocationService::onError(QGeoPositionInfoSource::Error error)
{
    switch (error) {
    case QGeoPositionInfoSource::NoError:
        return;
    case QGeoPositionInfoSource::AccessError:
        m_permission = LocationPermission::Denied;
        failAll(LocationError::Kind::PermissionDenied,
            QStringLiteral("the system refused access to the position"));
        return;
    case QGeoPositionInfoSource::ClosedError:
        // A source that closed stays closed: the next call makes a new one.
        if (m_source)
            m_source->deleteLater();
        // Cleared before the waiters fail, so a caller that retries straight away gets a new
        // source; deletion is deferred because the old one is still emitting this signal.
        m_source.clear();
        failAll(LocationError::Kind::ServiceDisabled,
            QStringLiteral("the positioning backend closed the connection"));
        return;
    case QGeoPositionInfoSource::UpdateTimeoutError:
        failAll(LocationError::Kind::Timeout, QStringLiteral("the source found no fix in time"));
        return;
    case QGeoPositionInfoSource::UnknownSourceError:
        break;
    }
    qCWarning(lcLocation) << "position source failed:" << error;
    failAll(LocationError::Kind::Failed, QStringLiteral("the position source failed"));
}

void DesktopLocationService::failAll(LocationError::Kind kind, const QString &message)
{
    // Taken out first for the same reason as in onPosition; with nobody waiting this does nothing.
    const std::vector<Waiter> waiting = std::exchange(*m_waiters, {});
    for (const Waiter &waiter : waiting)
        waiter->completeError(locationFailure(kind, message));
}

} // namespace lapidor

// Its moc output in this object, not in one shared by all: each module links only its own.
#include "moc_desktop_location_service.cpp"
