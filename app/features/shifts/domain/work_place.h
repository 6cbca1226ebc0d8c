#pragma once

#include "core/utils/json.h"

#include <QString>

#include <optional>

namespace lapidor {

// Where a span was started, judged against the office.
enum class WorkPlace { office, elsewhere, unknown };

// The organisation's office position in degrees, as the device reported it.
struct OfficeLocation
{
    double lat = 0;
    double lng = 0;

    // A location when the value is an object whose "lat" and "lng" are both numbers.
    static std::optional<OfficeLocation> fromMap(const Json &value);
    Json toMap() const;

    friend bool operator==(const OfficeLocation &, const OfficeLocation &) = default;
};

// Great-circle distance in metres (haversine on a sphere of radius 6,371 km).
double distanceMeters(double lat1, double lng1, double lat2, double lng2);

// Unknown when a coordinate is missing; office within 300 m, elsewhere beyond (or when the
// distance is no number).
WorkPlace classifyPlace(std::optional<double> startLat, std::optional<double> startLng,
    std::optional<double> officeLat, std::optional<double> officeLng);

QString workPlaceLabel(WorkPlace place);

} // namespace lapidor
