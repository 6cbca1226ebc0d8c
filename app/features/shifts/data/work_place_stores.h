#pragma once

#include "core/async/clock.h"
#include "core/state/providers.h"
#include "features/shifts/domain/work_place.h"
#include "features/shifts/domain/work_schedule.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace lapidor {

class BackendApiClient;
class LocationService;

// The office position, kept as the organisation setting "officeLocation".
class BackendOfficeLocationStore
{
public:
    explicit BackendOfficeLocationStore(std::shared_ptr<BackendApiClient> client);

    // None when no office is stored or the stored value does not read.
    QCoro::Task<std::optional<OfficeLocation>> load();
    QCoro::Task<void> save(OfficeLocation location);

private:
    std::shared_ptr<BackendApiClient> m_client;
};

// Each user's work pattern, kept as the organisation setting "workSchedule_<user id>".
class BackendWorkScheduleStore
{
public:
    explicit BackendWorkScheduleStore(std::shared_ptr<BackendApiClient> client);

    static QString keyFor(const QString &userId);
    // None when no pattern is stored (or an unknown one).
    QCoro::Task<std::optional<WorkSchedule>> load(QString userId);
    QCoro::Task<void> save(QString userId, WorkSchedule schedule);

private:
    std::shared_ptr<BackendApiClient> m_client;
};

// A device position in degrees.
struct DevicePosition
{
    double lat = 0;
    double lng = 0;

    friend bool operator==(const DevicePosition &, const DevicePosition &) = default;
};

// Where the device is now; every problem gives none.
class DeviceLocation
{
public:
    virtual ~DeviceLocation() = default;
    virtual QCoro::Task<std::optional<DevicePosition>> current() = 0;
};

// The platform's location service: asks for the permission once when it is denied, then one
// fix at the best accuracy within the time limit.
class PlatformDeviceLocation final : public DeviceLocation
{
public:
    PlatformDeviceLocation(std::shared_ptr<LocationService> service, Milliseconds timeLimit);

    QCoro::Task<std::optional<DevicePosition>> current() override;
    Milliseconds timeLimit() const { return m_timeLimit; }

private:
    std::shared_ptr<LocationService> m_service;
    Milliseconds m_timeLimit;
};

extern const Provider<std::shared_ptr<BackendOfficeLocationStore>> officeLocationStoreProvider;
// The stored office; whoever changes it invalidates this.
extern const FutureProvider<std::optional<OfficeLocation>> officeLocationProvider;
// A PlatformDeviceLocation with a 5-second limit; none without a location service.
extern const Provider<std::shared_ptr<DeviceLocation>> deviceLocationProvider;
extern const Provider<std::shared_ptr<BackendWorkScheduleStore>> workScheduleStoreProvider;
// The user's schedule by id; whoever saves one invalidates the user's entry.
extern const ProviderFamily<FutureProvider<std::optional<WorkSchedule>>, QString>
    workScheduleProvider;

} // namespace lapidor
