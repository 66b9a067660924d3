// The flight-plan reader over a plan file's bytes placed at the edge of
// inaccessible memory (its last byte the last before a no-access page, or its
// first right after one): every cut of a real plan, positions run to the end
// of the bytes at many lengths, with and without a final line end, read
// without a fault and as from ordinary memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "page_edge.hxx"
#include "standins/atc/control.h"

namespace {

// The waypoints read, or "refused".
std::string parse(const char* bytes, size_t size) {
    STANDIN_ATC_WAYPOINT waypoints[8] = {};
    const int count = standin_atc_parse_plan(bytes, static_cast<int>(size), waypoints, 8);
    if (count < 0) return "refused";
    std::string out = std::to_string(count);
    for (int i = 0; i < count && i < 8; ++i) {
        char text[96];
        std::snprintf(text, sizeof text, " %.9f,%.9f,%.3f", waypoints[i].latitude, waypoints[i].longitude,
                      waypoints[i].altitude_feet);
        out += text;
    }
    return out;
}

const char kPlan[] =
    "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\r\n<SimBase.Document Type=\"AceXML\" version=\"1,0\">\r\n"
    "  <FlightPlan.FlightPlan>\r\n    <Title>EGBB to EGLL</Title>\r\n"
    "    <ATCWaypoint id=\"EGBB\">\r\n      <ATCWaypointType>Airport</ATCWaypointType>\r\n"
    "      <WorldPosition>N52\xB0 27' 13.00\",W1\xB0 44' 53.00\",+000327.00</WorldPosition>\r\n    </ATCWaypoint>\r\n"
    "    <ATCWaypoint id=\"DTY\">\r\n      <WorldPosition>N52\xB0 10' 50.96\",W1\xB0 6' 50.45\",+025000.00"
    "</WorldPosition>\r\n    </ATCWaypoint>\r\n"
    "    <ATCWaypoint id=\"EGLL\">\r\n      <WorldPosition>N51\xB0 28' 39.00\",W0\xB0 27' 41.00\",+000083.00"
    "</WorldPosition>\r\n    </ATCWaypoint>\r\n  </FlightPlan.FlightPlan>\r\n</SimBase.Document>";

}  // namespace

TEST(FlightPlanPageEdge, EveryCutOfARealPlanReadsAsFromOrdinaryMemory) {
    for (const char* end : {"", "\n", "\r\n"}) {
        const std::string plan = std::string(kPlan) + end;
        for (size_t length = 0; length <= plan.size(); ++length)
            ASSERT_EQ("", test_support::read_at_edges(plan.substr(0, length), parse)) << length;
        EXPECT_EQ(0u, parse(plan.data(), plan.size()).find("3 ")) << parse(plan.data(), plan.size());
    }
}

// A position's numbers run to the very end of the bytes (no closing element, or
// one just after them), at many lengths: the number readers stop where the bytes do.
TEST(FlightPlanPageEdge, PositionsRunToTheEdgeAtManyLengths) {
    const char* const kPositions[] = {"N52\xB0 27' 2.00\",W1\xB0 44' 53.00\",+000327.00",
                                      "N52", "N52\xB0 27", "N52,W1,", "S1 0 0.5,E179 59 59,-12.5e",
                                      "N52 27 2,W1 44 53,+1e99999", "N 1 2 3 4,W", "N52 27 2,W1 44 53,0x1p"};
    for (const char* position : kPositions) {
        for (size_t pad = 0; pad < 9; ++pad) {
            for (const char* close : {"", "</WorldPosition>"}) {
                for (const char* end : {"", "\n"}) {
                    const std::string bytes = "<FlightPlan>" + std::string(pad, ' ') + "<WorldPosition>" + position +
                                              close + end;
                    EXPECT_EQ("", test_support::read_at_edges(bytes, parse)) << bytes;
                }
            }
        }
    }
}
