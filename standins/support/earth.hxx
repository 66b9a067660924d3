// The stand-ins' world: a sphere of the Earth's mean radius, positions in degrees.
#pragma once

#include <cmath>

namespace standin {

constexpr double kEarthMeters = 6371000.0, kRadiansPerDegree = 0.017453292519943295;

// The great-circle distance in meters between two positions (the haversine form, sound for short distances).
inline double distance_meters(double lat1, double lon1, double lat2, double lon2) {
    const double p1 = lat1 * kRadiansPerDegree, p2 = lat2 * kRadiansPerDegree;
    const double dp = p2 - p1, dl = (lon2 - lon1) * kRadiansPerDegree;
    const double a = std::sin(dp / 2) * std::sin(dp / 2) + std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    return 2 * kEarthMeters * std::asin(std::sqrt(std::fmin(1.0, a)));
}

}  // namespace standin
