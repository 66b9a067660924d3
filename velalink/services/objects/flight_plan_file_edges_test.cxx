// A flight-plan file that ends at every byte, with and without a line end: its
// waypoints are read whole or the plan is refused, and nothing is read past
// the file's last byte.
#include <winsock2.h>  // before windows.h, which the stand-ins bring

#include <gtest/gtest.h>

#include <string>

#include "standins/atc/control.h"
#include "test_support.hxx"
#include "velalink/services/objects/objects.hxx"

TEST(FlightPlanFileEdges, APlanCutAtEveryByteLoadsWholeWaypointsOrNothing) {
    standin_atc_reset();
    const std::string base = test_support::make_temp_dir("plan_edges") + "route";
    const std::string first = "<WorldPosition>N52\xB0 27' 2.00\",W1\xB0 44' 53.00\",+000327.00</WorldPosition>";
    const std::string second = "<ATCWaypoint><WorldPosition>S1\xB0 0' 0.50\",E179\xB0 59' 59.00\",-000012.50</WorldPosition>";
    const std::string whole = "<FlightPlan>" + first + second + "</ATCWaypoint></FlightPlan>";
    for (const char* end : {"", "\n", "\r\n"}) {
        for (size_t length = 0; length <= whole.size(); ++length) {
            ASSERT_TRUE(test_support::write_file(base + ".pln", whole.substr(0, length) + end));
            const std::string name = base + ".pln";
            IATCFlightPlan* plan = velalink::load_atc_flight_plan(name.c_str(), static_cast<uint32_t>(name.size()));
            STANDIN_ATC_WAYPOINT waypoints[4] = {};
            const int count = plan ? standin_atc_plan_waypoints(plan, waypoints, 4) : 0;
            const size_t first_end = 12 + first.size(), second_end = first_end + second.size();
            const size_t second_open = first_end + 13 + 15;  // "<ATCWaypoint><WorldPosition>"
            // Refused: no whole position yet, or one opened and not closed.
            if (length < first_end || (length >= second_open && length < second_end)) {
                EXPECT_EQ(nullptr, plan) << length;
            } else {
                ASSERT_NE(nullptr, plan) << length;
                EXPECT_EQ(length >= second_end ? 2 : 1, count) << length;
                EXPECT_DOUBLE_EQ(327.0, waypoints[0].altitude_feet);
                if (count == 2) {
                    EXPECT_DOUBLE_EQ(-12.5, waypoints[1].altitude_feet);
                }
            }
            if (plan) plan->Release();
        }
    }
    EXPECT_EQ(0, standin_atc_flight_plans_alive());
}
