/*
 * Reads and writes the office position and judges by distance whether a span began there.
 * classifyPlace passes the two positions to distanceMeters and compares the metres with a fixed
 * radius, and workPlaceLabel puts the result into words.
 */
#include "features/shifts/domain/work_place.h"

#include <algorithm>
#include <cmath>

namespace lapidor {

namespace {

double radians(double degrees)
{
    return degrees * 3.141592653589793 / 180;
}

} // namespace

std::optional<OfficeLocation> OfficeLocation::fromMap(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto lat = value.find("lat");
    const auto lng = value.find("lng");
    if (lat == value.end() || lng == value.end() || !lat->is_number() || !lng->is_number())
        return std::nullopt;
    return OfficeLocation { lat->get<double>(), lng->get<double>() };
}

Json OfficeLocation::toMap() const
{
    return Json { { "lat", lat }, { "lng", lng } };
}

double distanceMeters(double lat1, double lng1, double lat2, double lng2)
{
    const double phi1 = radians(lat1);
    const double phi2 = radians(lat2);
    const double halfLat = std::sin((phi2 - phi1) / 2);
    const double halfLng = std::sin((radians(lng2) - radians(lng1)) / 2);
    const double h = halfLat * halfLat + std::cos(phi1) * std::cos(phi2) * halfLng * halfLng;
    // Rounding can lift the root just above 1 for opposite points of the globe, where asin would
    // give NaN, hence the cap. The factor is twice the radius; one degree of latitude comes to
    // about 111,195 m.
    return 12'742'000 * std::asin(std::min(1.0, std::sqrt(h)));
}

WorkPlace classifyPlace(std::optional<double> startLat, std::optional<double> startLng,
    std::optional<double> officeLat, std::optional<double> officeLng)
{
    if (!startLat || !startLng || !officeLat || !officeLng)
        return WorkPlace::unknown;
    const double distance = distanceMeters(*startLat, *startLng, *officeLat, *officeLng);
    // 0.002 degrees of latitude apart is about 222 m, the office; 0.003 is about 334 m, elsewhere.
    return distance <= 300 ? WorkPlace::office : WorkPlace::elsewhere; // NaN is elsewhere
}

QString workPlaceLabel(WorkPlace place)
{
    switch (place) {
    case WorkPlace::office:
        return QStringLiteral("в офисе");
    case WorkPlace::elsewhere:
        return QStringLiteral("вне офиса");
    case WorkPlace::unknown:
        break;
    }
    return QStringLiteral("место не определено");
}

} // namespace lapidor
