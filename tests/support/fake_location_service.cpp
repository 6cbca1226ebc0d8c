/*
 * Plays the location service from public fields the test sets, counting permission calls and
 * noting time limits. A fix fails, answers at once, or waits on a completer kept in m_held.
 * answer() and fail() then end all the waiting fixes together.
 */
#include "support/fake_location_service.h"

namespace lapidor::test {

QCoro::Task<LocationPermission> FakeLocationService::checkPermission()
{
    ++permissionChecks;
    co_return permission;
}

QCoro::Task<LocationPermission> FakeLocationService::requestPermission()
{
    ++permissionRequests;
    // The new permission is stored, so later checkPermission calls report it as well.
    if (afterRequest)
        permission = *afterRequest;
    co_return permission;
}

QCoro::Task<bool> FakeLocationService::isServiceEnabled()
{
    co_return serviceEnabled;
}

QCoro::Task<GeoPosition> FakeLocationService::currentPosition(Milliseconds timeLimit)
{
    fixLimits.append(timeLimit);
    // A set failure wins over a set position.
    if (failure)
        throw LocationError(*failure, QStringLiteral("fake location failure"));
    if (position)
        co_return *position;
    Completer<GeoPosition> held;
    // The list keeps a copy of the completer, through which answer() or fail() ends the wait
    // below.
    m_held.append(held);
    co_return co_await held.future();
}

void FakeLocationService::answer(GeoPosition position)
{
    // The list is emptied first, so a fix requested meanwhile is held for the next answer.
    const QList<Completer<GeoPosition>> held = std::exchange(m_held, {});
    for (Completer<GeoPosition> completer : held)
        completer.complete(position);
}

void FakeLocationService::fail(LocationError::Kind kind)
{
    const QList<Completer<GeoPosition>> held = std::exchange(m_held, {});
    for (Completer<GeoPosition> completer : held)
        completer.completeError(
            std::make_exception_ptr(LocationError(kind, QStringLiteral("fake location failure"))));
}

} // namespace lapidor::test
