/*
 * Reads and writes the office position and each user's work schedule as backend settings, and asks
 * the device where it is. The store methods only pass their client and arguments to the free
 * coroutines in the unnamed namespace, which make the request and convert between JSON and the
 * domain types. A failed request throws through to whoever awaits the task, while a failed
 * position request ends as no position. The providers at the end build the stores over the shared
 * backend client, and the two future providers load through those stores.
 */
#include "features/shifts/data/work_place_stores.h"

#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/network/path_encoding.h"
#include "core/platform/location_service.h"
#include "core/platform/location_service_provider.h"

namespace lapidor {

namespace {

const QString officePath = QStringLiteral("/settings/officeLocation");

QString schedulePath(const QString &userId)
{
    // The whole key is encoded as one path segment, so a character in the id that has a meaning in
    // URLs does not change the path.
    return QStringLiteral("/settings/")
        + encodePathSegment(BackendWorkScheduleStore::keyFor(userId));
}

// The setting's "value", or null when the answer has none.
Json settingValue(const Json &answer)
{
    const auto value = answer.find("value");
    return value == answer.end() ? Json(nullptr) : *value;
}

// The client comes by value, so the coroutine frame holds its own share and the request can finish
// after the store is gone. The store methods below are plain functions for this to work: a member
// coroutine that read m_client after a wait would need the store to be still alive.
QCoro::Task<std::optional<OfficeLocation>> fetchOffice(std::shared_ptr<BackendApiClient> client)
{
    const Json answer = co_await client->getJson(officePath);
    co_return OfficeLocation::fromMap(settingValue(answer));
}

QCoro::Task<std::optional<WorkSchedule>> fetchSchedule(
    std::shared_ptr<BackendApiClient> client, QString userId)
{
    const Json answer = co_await client->getJson(schedulePath(userId));
    co_return WorkSchedule::fromMap(settingValue(answer));
}

// Wraps the value in the same "value" member that settingValue unpacks, so the two must change
// together. The frame owns path and value, as the caller's temporaries end before the task does.
QCoro::Task<void> putSetting(std::shared_ptr<BackendApiClient> client, QString path, Json value)
{
    co_await client->putJsonUnread(std::move(path), Json { { "value", std::move(value) } });
}

QCoro::Task<std::optional<DevicePosition>> locate(
    std::shared_ptr<LocationService> service, Milliseconds timeLimit)
{
    try {
        LocationPermission permission = co_await service->checkPermission();
        // Only Denied leads to a question to the user; a status other than Denied or Granted ends
        // below without one.
        if (permission == LocationPermission::Denied)
            permission = co_await service->requestPermission();
        if (permission != LocationPermission::Granted)
            co_return std::nullopt;
        // The time limit is given to this call alone, so time spent on the permission question
        // does not count against it.
        const GeoPosition position = co_await service->currentPosition(timeLimit);
        co_return DevicePosition { position.latitude, position.longitude };
    } catch (const std::exception &) {
        // No position is an answer the callers handle; why it failed does not change it.
        co_return std::nullopt;
    }
}

} // namespace

BackendOfficeLocationStore::BackendOfficeLocationStore(std::shared_ptr<BackendApiClient> client)
    : m_client(std::move(client))
{ }

QCoro::Task<std::optional<OfficeLocation>> BackendOfficeLocationStore::load()
{
    return fetchOffice(m_client);
}

QCoro::Task<void> BackendOfficeLocationStore::save(OfficeLocation location)
{
    return putSetting(m_client, officePath, location.toMap());
}

BackendWorkScheduleStore::BackendWorkScheduleStore(std::shared_ptr<BackendApiClient> client)
    : m_client(std::move(client))
{ }

QString BackendWorkScheduleStore::keyFor(const QString &userId)
{
    return QStringLiteral("workSchedule_") + userId;
}

QCoro::Task<std::optional<WorkSchedule>> BackendWorkScheduleStore::load(QString userId)
{
    return fetchSchedule(m_client, std::move(userId));
}

QCoro::Task<void> BackendWorkScheduleStore::save(QString userId, WorkSchedule schedule)
{
    return putSetting(m_client, schedulePath(userId), schedule.toMap());
}

PlatformDeviceLocation::PlatformDeviceLocation(
    std::shared_ptr<LocationService> service, Milliseconds timeLimit)
    : m_service(std::move(service))
    , m_timeLimit(timeLimit)
{ }

QCoro::Task<std::optional<DevicePosition>> PlatformDeviceLocation::current()
{
    return locate(m_service, m_timeLimit);
}

const Provider<std::shared_ptr<BackendOfficeLocationStore>> officeLocationStoreProvider {
    [](Ref &ref) {
        return std::make_shared<BackendOfficeLocationStore>(ref.watch(backendApiClientProvider));
    },
    "officeLocationStoreProvider"
};

const FutureProvider<std::optional<OfficeLocation>> officeLocationProvider {
    [](Ref &ref) { return ref.watch(officeLocationStoreProvider)->load(); }, autoDisposeTag,
    "officeLocationProvider"
};

const Provider<std::shared_ptr<DeviceLocation>> deviceLocationProvider {
    [](Ref &ref) -> std::shared_ptr<DeviceLocation> {
        std::shared_ptr<LocationService> service = ref.watch(locationServiceProvider);
        // Without a location service the provider holds a null pointer, not an object that answers
        // none, so its users must check the pointer first.
        if (!service)
            return nullptr;
        return std::make_shared<PlatformDeviceLocation>(std::move(service), Milliseconds(5000));
    },
    "deviceLocationProvider"
};

const Provider<std::shared_ptr<BackendWorkScheduleStore>> workScheduleStoreProvider {
    [](Ref &ref) {
        return std::make_shared<BackendWorkScheduleStore>(ref.watch(backendApiClientProvider));
    },
    "workScheduleStoreProvider"
};

const ProviderFamily<FutureProvider<std::optional<WorkSchedule>>, QString> workScheduleProvider
    = FutureProvider<std::optional<WorkSchedule>>::autoDisposeFamily<QString>(
        [](Ref &ref, const QString &userId) {
            return ref.watch(workScheduleStoreProvider)->load(userId);
        },
        "workScheduleProvider");

} // namespace lapidor
