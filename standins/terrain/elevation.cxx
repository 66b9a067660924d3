// The terrain stand-in's ground: sea level everywhere but for a few hills
// around the host's start (standins/README.md), each a smooth bump that comes
// down to sea level exactly at its rim, so that far away the ground is 0.
#include <cmath>

#include "standins/support/earth.hxx"
#include "standins/terrain/control.h"

namespace {

struct Hill {
    double latitude, longitude;  // degrees
    double height, radius;       // metres
};
// Two hills east of the start with a valley between them (their rims overlap: its floor lies near 60 m), and one
// to the north. None reaches an airport of the facilities' world.
constexpr Hill kHills[] = {
    {52.50, -1.35, 320.0, 4000.0},
    {52.44, -1.35, 280.0, 4000.0},
    {52.56, -1.60, 200.0, 3000.0},
};

}  // namespace

MODULE_FUNCTION double MODULE_CALL standin_terrain_elevation(double latitude, double longitude) {
    if (!std::isfinite(latitude) || !std::isfinite(longitude)) return 0.0;
    double elevation = 0.0;
    for (const Hill& hill : kHills) {
        const double d = standin::distance_meters(latitude, longitude, hill.latitude, hill.longitude) / hill.radius;
        if (d < 1.0) elevation += hill.height * (1.0 - d * d) * (1.0 - d * d);
    }
    return elevation;
}
