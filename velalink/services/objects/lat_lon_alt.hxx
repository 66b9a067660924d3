// Conversions between the client's degrees and feet and the world's
// fixed-point LATLONALT, and 32-bit angles.
#pragma once

#include <cmath>
#include <cstdint>

#include "modules/utility.h"

namespace velalink {

// Rounded to nearest (ties to even); a value beyond 64 bits saturates and NaN gives 0,
// so that no client value reaches an undefined conversion.
inline int64_t lla_round(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(std::nearbyint(value));
}

// The 16-bit shift of the 64-bit integer (it wraps, as longitude 180 shows).
inline int64_t lla_shift16(int64_t value) { return static_cast<int64_t>(static_cast<uint64_t>(value) << 16); }

inline int64_t lla_latitude_from_degrees(double degrees) { return lla_shift16(lla_round(degrees * 7283052088.888889)); }
inline int64_t lla_longitude_from_degrees(double degrees) {
    return lla_shift16(lla_round(degrees * 11930464.711111112 * 65536.0));
}
inline int64_t lla_altitude_from_feet(double feet) { return lla_shift16(lla_round(feet * 0.3048 * 65536.0)); }

inline LATLONALT lla_from_degrees_feet(double latitude, double longitude, double altitude) {
    return LATLONALT{lla_latitude_from_degrees(latitude), lla_longitude_from_degrees(longitude),
                     lla_altitude_from_feet(altitude)};
}

inline double lla_clear_low(int64_t value) { return static_cast<double>(value & ~static_cast<int64_t>(0xFFFF)); }
inline double lla_latitude_degrees(int64_t value) { return lla_clear_low(value) * 2.0951091487837895e-15; }
inline double lla_longitude_degrees(int64_t value) { return lla_clear_low(value) * 1.951563910473908e-17; }
inline double lla_altitude_metres(int64_t value) { return lla_clear_low(value) * 2.3283064365386963e-10; }

// One full turn is 2^32; truncated toward zero, kept modulo 2^32.
inline uint32_t angle32_from_degrees(double degrees) {
    double units = degrees * 11930464.711111112;
    int64_t whole = std::isnan(units) ? 0 : units >= 9223372036854775807.0 ? INT64_MAX
                                          : units <= -9223372036854775808.0 ? INT64_MIN
                                                                            : static_cast<int64_t>(units);
    return static_cast<uint32_t>(static_cast<uint64_t>(whole));
}

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kFeetPerMetre = 3.280839895013123;

}  // namespace velalink
