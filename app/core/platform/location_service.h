#pragma once

#include "core/async/clock.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace lapidor {

// A position fix in degrees (WGS 84).
struct GeoPosition
{
    double latitude = 0;
    double longitude = 0;

    friend bool operator==(const GeoPosition &, const GeoPosition &) = default;
};

// Whether this program may read the device's position. The desktop's positioning layer has no
// permission API of its own: the service reports what it learnt from the system's answers.
enum class LocationPermission {
    Granted,
    Denied, // refused for now; asking again may help
    DeniedForever, // refused until the user changes it in the system's settings
};

// Why no position came. English text, for the log; callers show their own words.
class LocationError : public std::runtime_error
{
public:
    enum class Kind {
        Timeout, // no fix within the time limit
        ServiceDisabled, // the device's location service is off or missing
        PermissionDenied, // the system refused access
        Failed, // anything else
    };

    LocationError(Kind kind, const QString &message);
    ~LocationError() override;

    Kind kind() const { return m_kind; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
};

// The device's geolocation service.
class LocationService
{
public:
    virtual ~LocationService() = default;

    virtual QCoro::Task<LocationPermission> checkPermission() = 0;
    // Asks the user (where the system can) and answers the permission after the question.
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    // Whether the device's location service is switched on.
    virtual QCoro::Task<bool> isServiceEnabled() = 0;
    // One fix at the best accuracy the device offers, waiting at most timeLimit; fails with
    // LocationError.
    virtual QCoro::Task<GeoPosition> currentPosition(Milliseconds timeLimit) = 0;
};

} // namespace lapidor
