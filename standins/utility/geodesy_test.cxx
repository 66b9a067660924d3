#include <gtest/gtest.h>

#include <cmath>

#include "modules/utility.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;

TEST(Units, NamesGiveTheirCodes) {
    const struct {
        const char* name;
        int code;
    } cases[] = {{"meters", UNITS_METERS}, {"FEET", UNITS_FEET},     {"Knots", UNITS_KNOTS},
                 {"degrees", UNITS_DEGREES}, {"radians", UNITS_RADIANS}, {"number", UNITS_NUMBER},
                 {"bool", UNITS_NUMBER},   {"percent", UNITS_PERCENT}, {"feet per second", UNITS_FEET_PER_SECOND},
                 {"furlongs", -1},         {"", -1},                   {nullptr, -1}};
    for (const auto& c : cases) EXPECT_EQ(c.code, GetUnitsEnum(c.name)) << (c.name ? c.name : "null");
}

TEST(Units, ConvertWithinAGroupTargetFirst) {
    EXPECT_DOUBLE_EQ(0.3048, ConvertUnits(1.0, UNITS_METERS, UNITS_FEET));
    EXPECT_DOUBLE_EQ(1.0, ConvertUnits(0.3048, UNITS_FEET, UNITS_METERS));
    EXPECT_DOUBLE_EQ(1852.0 / 3600.0, ConvertUnits(1.0, UNITS_METERS_PER_SECOND, UNITS_KNOTS));
    EXPECT_DOUBLE_EQ(kPi, ConvertUnits(180.0, UNITS_RADIANS, UNITS_DEGREES));
    EXPECT_DOUBLE_EQ(50.0, ConvertUnits(0.5, UNITS_PERCENT, UNITS_NUMBER));
    // Different groups, text and unknown codes leave the value alone.
    EXPECT_DOUBLE_EQ(7.0, ConvertUnits(7.0, UNITS_DEGREES, UNITS_METERS));
    EXPECT_DOUBLE_EQ(7.0, ConvertUnits(7.0, UNITS_TEXT, UNITS_METERS));
    EXPECT_DOUBLE_EQ(7.0, ConvertUnits(7.0, 9999, UNITS_METERS));
}

TEST(Geodesy, FloatPositionsConvertBothWays) {
    LATLONALT p;
    LLAFloattoLLA(90.0f, 90.0f, 1000.0f, &p);
    EXPECT_EQ(10001750LL << 32, p.lat);  // the pole
    EXPECT_EQ(1LL << 62, p.lon);          // a quarter turn
    EXPECT_EQ(0, p.alt & 0xFFFF);
    LLAFloattoLLA(180.0f, -180.0f, 0.0f, &p);
    EXPECT_EQ(static_cast<LONGLONG>(0x8000000000000000ULL), p.lon);  // half a turn either way
    LLAFloattoLLA(47.5f, -122.25f, 1000.0f, &p);
    LLAF64 back;
    LATLONALT_to_LLAF64(&p, &back);
    EXPECT_NEAR(47.5, back.lat, 1e-9);
    EXPECT_NEAR(-122.25, back.lon, 1e-9);
    EXPECT_NEAR(304.8, back.alt, 1e-4);

    CLatLonAlt c;
    c.Set(p);
    EXPECT_NEAR(47.5 * kDeg, c.lat, 1e-12);
    EXPECT_NEAR(-122.25 * kDeg, c.lon, 1e-12);
    LATLONALT again = c.GetLatLonAlt48();
    EXPECT_NEAR(static_cast<double>(p.lat), static_cast<double>(again.lat), 65536.0);
    EXPECT_NEAR(static_cast<double>(p.lon), static_cast<double>(again.lon), 65536.0 * 4);
    EXPECT_EQ(p.alt, again.alt);
    EXPECT_EQ(0, again.lat & 0xFFFF);
    EXPECT_EQ(0, again.lon & 0xFFFF);
}

TEST(Geodesy, MetreStepsAndVectorsAgree) {
    CLatLonAlt start(45.0 * kDeg, 10.0 * kDeg, 100.0), moved = start;
    moved.LatAddMeters(1000.0);
    moved.LonAddMeters(-500.0);
    moved.AltAddMeters(25.0);
    XYZF64 v = (moved - start).GetVector(moved.lat);
    EXPECT_NEAR(-500.0, v.x, 1e-3);
    EXPECT_NEAR(25.0, v.y, 1e-9);
    EXPECT_NEAR(1000.0, v.z, 1e-6);

    // Across the antimeridian the difference takes the short way round.
    CLatLonAlt west(0.0, kPi - 1e-5, 0.0), east(0.0, -kPi + 1e-5, 0.0);
    EXPECT_NEAR(2e-5 * 6378134.344407706, (east - west).GetVector(0.0).x, 1e-3);

    CLatLonAlt wild(2.0, 3.5 * kPi, 0.0);
    wild.NormalizeLatitude();
    wild.NormalizeLongitude();
    EXPECT_DOUBLE_EQ(kPi / 2, wild.lat);
    EXPECT_NEAR(-kPi / 2, wild.lon, 1e-12);
    CLatLonAlt pole(kPi / 2, 0.25, 0.0);
    pole.LonAddMeters(1000.0);  // no longitude step at the pole
    EXPECT_DOUBLE_EQ(0.25, pole.lon);

    CLatLonAlt sum = start;
    sum += CLatLonAlt(0.1, 0.2, 3.0);
    sum -= CLatLonAlt(0.1, 0.2, 3.0);
    EXPECT_DOUBLE_EQ(start.lat, sum.lat);
    EXPECT_DOUBLE_EQ(start.alt, sum.alt);
}

TEST(Geodesy, OffsetsMoveFixedPositions) {
    LATLONALT base;
    LLAFloattoLLA(45.0f, 10.0f, 0.0f, &base);
    XYZF64 offset = {1000.0, 10.0, 500.0};
    LATLONALT moved;
    xyzf64_to_lla(&offset, &base, &moved);
    EXPECT_EQ(base.lat + (500LL << 32), moved.lat);
    EXPECT_EQ(base.alt + (10LL << 32), moved.alt);
    CLatLonAlt a, b;
    a.Set(base);
    b.Set(moved);
    EXPECT_NEAR(1000.0, (b - a).GetVector(a.lat).x, 1e-3);

    XYZF64 far_north = {0.0, 0.0, 3.0e7};
    xyzf64_to_lla(&far_north, &base, &moved);
    EXPECT_EQ(10001750LL << 32, moved.lat);  // stops at the pole
}

// The rule by which callers read angles back from a rotation.
void extract(const MATRIXF32& r, double& pitch, double& bank, double& heading) {
    const float* m = r.m;
    pitch = -std::asin(m[9]);
    heading = std::atan2(m[8], m[10]);
    bank = std::atan2(m[1], m[5]);
}

MATRIXF32 identity() {
    MATRIXF32 m = {};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

TEST(Matrices, RotationsGiveTheirAnglesBack) {
    const double angles[][3] = {{0, 0, 0}, {10, 0, 0}, {0, 20, 0}, {0, 0, 30}, {-35, 60, -150}, {80, -170, 179}};
    for (const auto& a : angles) {
        MATRIXF32 r = identity();
        matrix_rotate(&r, a[0] * kDeg, a[1] * kDeg, a[2] * kDeg);
        double pitch, bank, heading;
        extract(r, pitch, bank, heading);
        EXPECT_NEAR(a[0], pitch / kDeg, 1e-3);
        EXPECT_NEAR(a[1], bank / kDeg, 1e-3);
        EXPECT_NEAR(a[2], heading / kDeg, 1e-3);
    }
}

TEST(Matrices, ProductsComposeSecondFirst) {
    MATRIXF32 object = identity(), local = identity(), world;
    matrix_rotate(&object, 0.0, 0.0, 90.0 * kDeg);
    matrix_rotate(&local, 0.0, 0.0, 45.0 * kDeg);
    matrix_product_4x4(&world, &object, &local);
    double pitch, bank, heading;
    extract(world, pitch, bank, heading);
    EXPECT_NEAR(135.0, heading / kDeg, 1e-3);

    // A nose-down pitch seen from an object that heads east points the nose east and down.
    MATRIXF32 pitched = identity();
    matrix_rotate(&pitched, 30.0 * kDeg, 0.0, 0.0);
    matrix_product_4x4(&world, &object, &pitched);
    XYZF64 nose = {0.0, 0.0, 1.0}, out;
    vector_transform_xyz64(&out, &nose, &world, 0);
    EXPECT_NEAR(std::cos(30.0 * kDeg), out.x, 1e-6);
    EXPECT_NEAR(-0.5, out.y, 1e-6);
    EXPECT_NEAR(0.0, out.z, 1e-6);

    MATRIXF32 moved = object;
    moved.m[12] = 5.0f;
    moved.m[13] = 6.0f;
    moved.m[14] = 7.0f;
    XYZF64 north = {0.0, 0.0, 2.0};
    vector_transform_xyz64(&out, &north, &moved, 1);
    EXPECT_NEAR(7.0, out.x, 1e-6);  // north turned east, then the translation
    EXPECT_NEAR(6.0, out.y, 1e-6);
    EXPECT_NEAR(7.0, out.z, 1e-6);
    vector_transform_xyz64(&out, &north, &moved, 0);
    EXPECT_NEAR(2.0, out.x, 1e-6);
    EXPECT_NEAR(0.0, out.z, 1e-6);

    matrix_product_4x4(&moved, &moved, &local);  // the result may be an operand
    extract(moved, pitch, bank, heading);
    EXPECT_NEAR(135.0, heading / kDeg, 1e-3);
}

}  // namespace
