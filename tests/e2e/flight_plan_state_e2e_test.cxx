// End to end: the "FlightPlan" system state names the plan a client made the
// active one with FlightPlanLoad (its path, with the flight-plan extension), and
// is empty again once the plan is deactivated, over a TCP connection to the host.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/test_support/e2e_client.hxx"
#include "test_support.hxx"

namespace e2e {
namespace {

using namespace vlwire;

constexpr uint32_t kRequestSystemState = 0xF0000035;
constexpr uint32_t kRequestFlightPlanLoad = 0xF000003F;
constexpr uint32_t kReplySystemState = 15;

std::string flight_plan_state(Session& s, uint32_t request_id) {
    if (!s.write(RequestBuilder(kRequestSystemState, s.next()).u32(request_id).text("FlightPlan", 256).finish()))
        return "(write failed)";
    auto reply = s.wait_for(kReplySystemState);
    if (!reply) return "(no reply)";
    EXPECT_EQ(reply->u32(12), request_id);
    return reply->text(24, 260);
}

TEST(FlightPlanState, NamesTheActivePlanWithItsExtension) {
    if (!shared_host()) FAIL() << "the host did not start";
    Session s = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(s.connection);
    const std::string dir = test_support::make_temp_dir("e2e_plan");
    const std::string plan = dir + "route.pln";
    ASSERT_TRUE(test_support::write_file(
        plan, "<WorldPosition>N52\xB0 27' 2.00\",W1\xB0 44' 53.00\",+000327.00</WorldPosition>\n"));

    EXPECT_EQ(flight_plan_state(s, 1), "") << "no plan is active in a new host";
    ASSERT_TRUE(s.write(RequestBuilder(kRequestFlightPlanLoad, s.next()).text(plan, 260).finish()));
    EXPECT_EQ(flight_plan_state(s, 2), plan);
    // Named without its extension, the plan loads from the same file and the state adds it.
    ASSERT_TRUE(s.write(RequestBuilder(kRequestFlightPlanLoad, s.next()).text(dir + "route", 260).finish()));
    EXPECT_EQ(flight_plan_state(s, 3), plan);
    ASSERT_TRUE(s.write(RequestBuilder(kRequestFlightPlanLoad, s.next()).text("", 260).finish()));
    EXPECT_EQ(flight_plan_state(s, 4), "") << "an empty name deactivates the plan";
}

}  // namespace
}  // namespace e2e
