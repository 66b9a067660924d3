// Conversions between LATLONALT fixed point and floating positions and offsets.
#include <cmath>
#include <cstdint>

#include "modules/utility.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kTwo32 = 4294967296.0;
constexpr double kTwo64 = 18446744073709551616.0;
// 10001750 metres per 90 degrees of latitude.
constexpr double kLatMetresPerRadian = 6367311.808277457;
constexpr double kLonMetresPerRadian = 6378134.344407706;
constexpr double kPoleMetres = 10001750.0;

// metres x 2^32, rounded (ties to even) at 2^16 so that the low 16 bits stay
// zero; limited to what 64 bits hold.
LONGLONG metres_form(double metres) {
    constexpr double kLimit = 2147483647.0;
    if (!(metres < kLimit)) metres = metres > 0 ? kLimit : 0.0;  // NaN gives 0
    if (metres < -kLimit) metres = -kLimit;
    return static_cast<LONGLONG>(std::nearbyint(metres * 65536.0)) * 65536;
}

// A fraction of a turn given in radians, in 2^64 units; wraps like the longitude itself.
LONGLONG turn_form(double radians) {
    double turns = std::remainder(radians, kTwoPi) / kTwoPi;  // -0.5 .. 0.5
    auto units = static_cast<uint64_t>(static_cast<int64_t>(std::nearbyint(turns * 281474976710656.0)));
    return static_cast<LONGLONG>(units << 16);
}

double wrap_longitude(double radians) {
    double wrapped = std::remainder(radians, kTwoPi);
    return wrapped >= kPi ? wrapped - kTwoPi : wrapped;
}

LONGLONG saturating_add(LONGLONG a, LONGLONG b) {
    LONGLONG sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? (0x7FFFFFFFFFFFFFFFLL & ~0xFFFFLL) : static_cast<LONGLONG>(0x8000000000000000ULL);
}

double low_cleared(LONGLONG value) { return static_cast<double>(value & ~static_cast<LONGLONG>(0xFFFF)); }

}  // namespace

void CLatLonAlt::Set(const LATLONALT& position) {
    lat = low_cleared(position.lat) / kTwo32 / kLatMetresPerRadian;
    lon = low_cleared(position.lon) / kTwo64 * kTwoPi;
    alt = low_cleared(position.alt) / kTwo32;
}

LATLONALT CLatLonAlt::GetLatLonAlt48() const {
    return LATLONALT{metres_form(lat * kLatMetresPerRadian), turn_form(lon), metres_form(alt)};
}

CLatLonAlt CLatLonAlt::operator-(const CLatLonAlt& other) const {
    return CLatLonAlt(lat - other.lat, lon - other.lon, alt - other.alt);
}

CLatLonAlt& CLatLonAlt::operator-=(const CLatLonAlt& other) {
    lat -= other.lat;
    lon -= other.lon;
    alt -= other.alt;
    return *this;
}

CLatLonAlt& CLatLonAlt::operator+=(const CLatLonAlt& other) {
    lat += other.lat;
    lon += other.lon;
    alt += other.alt;
    return *this;
}

XYZF64 CLatLonAlt::GetVector(double latitude) const {
    return XYZF64{wrap_longitude(lon) * std::cos(latitude) * kLonMetresPerRadian, alt, lat * kLatMetresPerRadian};
}

void CLatLonAlt::NormalizeLatitude() {
    if (lat > kPi / 2) lat = kPi / 2;
    if (lat < -kPi / 2) lat = -kPi / 2;
}

void CLatLonAlt::NormalizeLongitude() { lon = wrap_longitude(lon); }

void CLatLonAlt::LatAddMeters(double metres) { lat += metres / kLatMetresPerRadian; }

void CLatLonAlt::LonAddMeters(double metres) {
    double scale = std::cos(lat) * kLonMetresPerRadian;
    if (std::fabs(scale) < 1e-6) return;
    lon = wrap_longitude(lon + metres / scale);
}

void CLatLonAlt::AltAddMeters(double metres) { alt += metres; }

UTILITY_FUNCTION void UTILITY_CALL LATLONALT_to_LLAF64(const LATLONALT* position, LLAF64* out) {
    if (!position || !out) return;
    out->lat = low_cleared(position->lat) * 2.0951091487837895e-15;
    out->lon = low_cleared(position->lon) * 1.951563910473908e-17;
    out->alt = low_cleared(position->alt) * 2.3283064365386963e-10;
}

UTILITY_FUNCTION void UTILITY_CALL LLAFloattoLLA(float lat, float lon, float alt, LATLONALT* out) {
    if (!out) return;
    out->lat = static_cast<LONGLONG>(std::nearbyint(static_cast<double>(lat) * 7283052088.888889)) * 65536;
    out->lon = turn_form(static_cast<double>(lon) * kPi / 180.0);
    out->alt = metres_form(static_cast<double>(alt) * 0.3048);
}

UTILITY_FUNCTION void UTILITY_CALL xyzf64_to_lla(const XYZF64* offset, const LATLONALT* base, LATLONALT* out) {
    if (!offset || !base || !out) return;
    CLatLonAlt origin;
    origin.Set(*base);
    // Fixed-point sums keep the base's full precision.
    constexpr LONGLONG kLowBits = 0xFFFF;
    const LONGLONG pole = metres_form(kPoleMetres);
    LATLONALT moved;
    LONGLONG north = metres_form(std::fmax(-2 * kPoleMetres, std::fmin(2 * kPoleMetres, offset->z)));
    moved.lat = saturating_add(base->lat & ~kLowBits, north);
    if (moved.lat > pole) moved.lat = pole;
    if (moved.lat < -pole) moved.lat = -pole;
    moved.lon = base->lon & ~kLowBits;
    double scale = std::cos(origin.lat) * kLonMetresPerRadian;
    if (std::fabs(scale) >= 1e-6) {
        moved.lon = static_cast<LONGLONG>(static_cast<uint64_t>(moved.lon) +
                                          static_cast<uint64_t>(turn_form(offset->x / scale)));
    }
    moved.alt = saturating_add(base->alt & ~kLowBits, metres_form(offset->y));
    *out = moved;
}
