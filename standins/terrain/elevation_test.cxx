// The ground's elevation field, and the 3D graphics module's answer about the ground, which is the same.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

#include "standins/graphics3d/control.h"
#include "standins/terrain/control.h"

namespace {

// A position as the modules hold it: whole metres of latitude and 2^32 parts of the turn of longitude, 16.16 fixed.
LATLONALT position(double latitude, double longitude) {
    const auto fixed = [](double v) { return static_cast<LONGLONG>(std::llround(v)) << 16; };
    return {fixed(latitude * 111130.55555555556 * 65536.0), fixed(longitude * 11930464.711111112 * 65536.0), 0};
}

TEST(TerrainElevation, HillsRiseNearTheStartAndTheGroundIsSeaLevelElsewhere) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* where;
        double latitude, longitude, low, high;  // metres
    } cases[] = {
        {"the east hill's top", 52.50, -1.35, 320.0, 320.0},
        {"the south-east hill's top", 52.44, -1.35, 280.0, 280.0},
        {"the north hill's top", 52.56, -1.60, 200.0, 200.0},
        {"the valley between the east hills", 52.47, -1.35, 40.0, 70.0},
        {"half way up the east hill", 52.50 + 2000.0 / 111195.0, -1.35, 170.0, 190.0},  // 320 x 0.75^2
        {"just outside the east hill's rim", 52.50 + 4010.0 / 111195.0, -1.35, 0.0, 0.0},
        {"the host's start", 52.45, -1.55, 0.0, 0.0},
        {"Birmingham", 52.453899, -1.748030, 0.0, 0.0},
        {"Coventry", 52.369701, -1.479720, 0.0, 0.0},
        {"far away", 47.7, -121.9, 0.0, 0.0},
        {"the antimeridian", 0.0, 180.0, 0.0, 0.0},
        {"not a place", nan, -1.35, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const double elevation = standin_terrain_elevation(c.latitude, c.longitude);
        EXPECT_GE(elevation, c.low - 1e-6);
        EXPECT_LE(elevation, c.high + 1e-6);
    }
    // Across the valley the ground falls from each top to the floor and rises again.
    double before = standin_terrain_elevation(52.44, -1.35);
    bool rising = false;
    for (double latitude = 52.441; latitude <= 52.50; latitude += 0.001) {
        const double here = standin_terrain_elevation(latitude, -1.35);
        if (here > before) rising = true;
        EXPECT_TRUE(rising ? here >= before - 1e-9 : here <= before + 1e-9) << latitude;
        before = here;
    }
    EXPECT_TRUE(rising);
}

TEST(TerrainElevation, TheSurfaceUnderAPositionIsTheTerrainsUntilScripted) {
    standin_graphics3d_ground_reset();
    for (const auto& at : {std::pair{52.50, -1.35}, {52.47, -1.35}, {52.45, -1.55}, {-33.9, 151.2}}) {
        SURFACE_INFO info{};
        const LATLONALT p = position(at.first, at.second);
        ASSERT_TRUE(get_surface_info(&p, &info, G3D_SURFACE_GROUND));
        EXPECT_NEAR(standin_terrain_elevation(at.first, at.second), info.elevation, 1e-3) << at.first;
    }
    SURFACE_INFO info{};
    const LATLONALT top = position(52.50, -1.35);
    standin_graphics3d_set_ground(15.0, 1);
    ASSERT_TRUE(get_surface_info(&top, &info, G3D_SURFACE_GROUND));
    EXPECT_EQ(15.0, info.elevation);
    standin_graphics3d_set_ground(0.0, 0);
    EXPECT_FALSE(get_surface_info(&top, &info, G3D_SURFACE_GROUND));
    standin_graphics3d_ground_reset();
    ASSERT_TRUE(get_surface_info(&top, &info, G3D_SURFACE_GROUND));
    EXPECT_NEAR(320.0, info.elevation, 1e-3);
}

}  // namespace
