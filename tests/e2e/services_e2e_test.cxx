// End to end: request services over a TCP connection that no other test reaches:
// the system states a client reads, the datums whose writes take their own
// ways, texts that time out and menus.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <string>
#include <vector>

#include "tests/e2e/test_support/e2e_client.hxx"

namespace e2e {
namespace {

using namespace vlwire;

constexpr uint32_t kRequestRequestSystemState = 0xF0000035;
constexpr uint32_t kRequestSetSystemState = 0xF0000036;
constexpr uint32_t kReplySystemState = 15;
constexpr uint32_t kRequestSetDataOnSimObject = 0xF0000010;
constexpr uint32_t kOutOfRange = 20, kInvalidForObject = 24;

// One f64 datum written into the user's aircraft through its own definition.
Bytes set_f64(Session& s, uint32_t define_id, double value) {
    return RequestBuilder(kRequestSetDataOnSimObject, s.next()).u32(define_id).u32(kUserObject).u32(0).u32(0).u32(8)
        .f64(value).finish();
}

// The datum of that one-datum definition as the user's aircraft holds it now.
double read_f64(Session& s, uint32_t define_id, uint32_t request_id) {
    EXPECT_TRUE(s.write(request_data_on_sim_object(s.next(), request_id, define_id, kUserObject, kOnce)));
    while (auto m = s.wait_for(kReplyObjectData)) {
        if (m->u32(12) == request_id) return m->f64(kObjectDataHeaderSize);
    }
    ADD_FAILURE() << "no answer to request " << request_id;
    return -1;
}

Bytes request_state(Session& s, uint32_t request_id, const std::string& name) {
    return RequestBuilder(kRequestRequestSystemState, s.next()).u32(request_id).text(name, 256).finish();
}

TEST(EndToEndServices, SystemStatesAnswerWhatTheSessionSetAndTheHostHolds) {
    ASSERT_TRUE(shared_host());
    Session s = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(s.connection);
    struct Case {
        const char* name;
        uint32_t set;  // 2: not set by the session
        uint32_t expected;
    };
    const Case cases[] = {
        {"ATC", 2, 0}, {"ATC", 1, 0}, {"atc", 0, 0},  // held on or not, the simulator's ATC reads off
        {"DialogMode", 2, 0}, {"DialogMode", 1, 1}, {"DIALOGMODE", 0, 0},
        {"FullScreenMode", 2, 0},  // the host's main window is not full screen
    };
    uint32_t request_id = 40;
    for (const Case& c : cases) {
        if (c.set != 2) {
            ASSERT_TRUE(s.write(RequestBuilder(kRequestSetSystemState, s.next())
                                    .text(c.name, 256).u32(c.set).f32(0).text("", 260).finish()));
        }
        ASSERT_TRUE(s.write(request_state(s, ++request_id, c.name)));
        auto state = s.wait_for(kReplySystemState);
        ASSERT_TRUE(state) << c.name;
        EXPECT_EQ(state->u32(12), request_id) << c.name;
        EXPECT_EQ(state->u32(16), c.expected) << c.name << " after " << c.set;
    }
}

// The datums whose writes go another way than a plain variable's: above the ground, the special name, the
// inverted flag, a global datum; and those the user's aircraft refuses (an AI property, an unknown property).
TEST(EndToEndServices, DatumsWrittenThroughTheirOwnAccessorsReadBackAsWritten) {
    ASSERT_TRUE(shared_host());
    Session s = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(s.connection);
    struct Case {
        const char* written;
        const char* units;
        double value;
        const char* read;  // null: refused
        double expected, tolerance;
        Answer answer;
    };
    const Case cases[] = {
        {"PLANE ALT ABOVE GROUND", "feet", 6000, "PLANE ALTITUDE", 6000, 100, {0, 0}},  // the ground is at 0
        {"$Plane Alt Above Ground$", "feet", 7000, "$Plane Alt Above Ground$", 7000, 100, {0, 0}},
        {"IS INVERTED", "bool", 1, "IS INVERTED", 1, 0, {0, 0}},
        {"ZULU TIME", "seconds", 50000, "ZULU TIME", 50000, 5, {0, 0}},  // since midnight
        {"E2E NO SUCH PROPERTY", "number", 1, nullptr, 0, 0, {kOutOfRange, 1}},
    };
    uint32_t define_id = 100, request_id = 200;
    for (const Case& c : cases) {
        const uint32_t writes = ++define_id, reads = ++define_id;
        ASSERT_TRUE(s.write(add_to_data_definition(s.next(), writes, c.written, c.units, kFloat64)));
        expect_answer(s, c.written, set_f64(s, writes, c.value), c.answer);
        if (!c.read) continue;
        ASSERT_TRUE(s.write(add_to_data_definition(s.next(), reads, c.read, c.units, kFloat64)));
        EXPECT_NEAR(read_f64(s, reads, ++request_id), c.expected, c.tolerance) << c.written;
    }
    // An AI property of an object without AI: refused by the property, then as a value the object refused; it reads 0.
    ASSERT_TRUE(s.write(add_to_data_definition(s.next(), 120, "AI Desired Speed", "knots", kFloat64)));
    std::vector<std::string> refused;
    for (const Message& m : answers_to(s, set_f64(s, 120, 200)))
        if (m.id() == kReplyException) refused.push_back(std::to_string(m.u32(12)) + "/" + std::to_string(m.u32(20)));
    EXPECT_EQ(refused, (std::vector<std::string>{std::to_string(kInvalidForObject) + "/4294967295", "20/1"}));
    EXPECT_EQ(read_f64(s, 120, 299), 0.0);
}

// The time of day is held in seconds and read or written in any time unit; in a unit of another kind (or in the
// type's default, "number") it is refused: a read leaves the datum zero, a write is refused and changes nothing.
// A time unit does not fit a length or a count either.
TEST(EndToEndServices, TimeVariablesTakeTimeUnitsAndRefuseOthers) {
    ASSERT_TRUE(shared_host());
    Session s = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(s.connection);
    constexpr double kRefused = 0;
    constexpr double kSlack = 5;  // seconds the clock may run between the write and a read
    uint32_t define_id = 600, request_id = 700;
    ASSERT_TRUE(s.write(add_to_data_definition(s.next(), ++define_id, "ZULU TIME", "hours", kFloat64)));
    expect_answer(s, "ZULU TIME in hours", set_f64(s, define_id, 10), {0, 0});
    ASSERT_TRUE(s.write(add_to_data_definition(s.next(), ++define_id, "ZULU TIME", "feet", kFloat64)));
    expect_answer(s, "ZULU TIME in feet", set_f64(s, define_id, 1), {kOutOfRange, 1});
    struct Case {
        const char* name;
        const char* units;
        double expected, tolerance;
    };
    const Case cases[] = {
        {"ZULU TIME", "seconds", 36000, kSlack},
        {"zulu time", "s", 36000, kSlack},
        {"ZULU TIME", "sec", 36000, kSlack},
        {"ZULU TIME", "minutes", 600, kSlack / 60},
        {"ZULU TIME", "hours", 10, kSlack / 3600},
        {"ZULU TIME", "days", 10.0 / 24, kSlack / 86400},
        {"ZULU TIME", "feet", kRefused, 0},
        {"ZULU TIME", "degrees", kRefused, 0},
        {"ZULU TIME", "number", kRefused, 0},
        {"ZULU TIME", "", kRefused, 0},
        {"SIMULATION RATE", "number", 1, 0},
        {"SIMULATION RATE", "seconds", kRefused, 0},
        {"PLANE ALTITUDE", "minutes", kRefused, 0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(s.write(add_to_data_definition(s.next(), ++define_id, c.name, c.units, kFloat64)));
        EXPECT_NEAR(read_f64(s, define_id, ++request_id), c.expected, c.tolerance) << c.name << " in " << c.units;
    }
}

Bytes text_request(Session& s, uint32_t type, float seconds, uint32_t event_id, const std::string& data) {
    return RequestBuilder(0xF0000040, s.next()).u32(type).f32(seconds).u32(event_id).u32(uint32_t(data.size()))
        .raw(data.data(), data.size()).finish();
}

// The data of the next reply 4 of that event id.
uint32_t text_event(Session& s, uint32_t event_id) {
    while (auto m = s.wait_for(kReplyEvent)) {
        if (m->u32(16) == event_id) return m->u32(20);
    }
    ADD_FAILURE() << "no event " << event_id;
    return 0;
}

// A text is shown for its time and then times out; a menu is shown until its client removes it.
TEST(EndToEndServices, TextsTimeOutAndMenusAreShownUntilRemoved) {
    ASSERT_TRUE(shared_host());
    Session s = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(s.connection);
    constexpr uint32_t kDisplayed = 0x10000, kRemoved = 0x10002, kTimedOut = 0x10004;
    ASSERT_TRUE(s.write(text_request(s, 0, 0.3f, 301, std::string("short notice", 13))));
    EXPECT_EQ(text_event(s, 301), kDisplayed);
    EXPECT_EQ(text_event(s, 301), kTimedOut);
    const std::string menu("Tower\0Choose a runway\0Runway 15\0Runway 33\0\0", 43);
    ASSERT_TRUE(s.write(text_request(s, 0x200, 0, 302, menu)));
    EXPECT_EQ(text_event(s, 302), kDisplayed);
    ASSERT_TRUE(s.write(text_request(s, 0x200, 0, 302, std::string("", 1))));
    EXPECT_EQ(text_event(s, 302), kRemoved);
}

// Changed-only requests compare each datum type with its epsilon: the flying aircraft's longitude changes every
// frame, but never by a million degrees, so each request answers once; with epsilon 0 a float answers again and again.
TEST(EndToEndServices, ChangedOnlyRequestsHoldEachDatumTypeToItsEpsilon) {
    ASSERT_TRUE(shared_host());
    Session s = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(s.connection);
    struct Case {
        uint32_t type;
        float epsilon;
        bool answers_again;
    };
    const Case cases[] = {{kInt32, 1e6f, false}, {kInt64, 1e6f, false}, {kFloat32, 1e6f, false},
                          {kFloat64, 1e6f, false}, {kFloat64, 0.0f, true}};
    constexpr uint32_t kChangedOnly = 1;
    uint32_t define_id = 400;
    for (const Case& c : cases) {
        ASSERT_TRUE(s.write(add_to_data_definition(s.next(), ++define_id, "PLANE LONGITUDE", "degrees", c.type, c.epsilon)));
        ASSERT_TRUE(s.write(request_data_on_sim_object(s.next(), define_id, define_id, kUserObject, kVisualFrame,
                                                       kChangedOnly)));
    }
    // Read until each request has answered and the float of epsilon 0 has answered 60 times more since (a
    // second of frames at 60 a second), each frame one in which the others could have answered again. On a busy
    // machine that takes longer: the frames are counted, not the time.
    std::map<uint32_t, int> answers;
    int again = 0;
    const DWORD start = GetTickCount();
    while (again < 60 && GetTickCount() - start < 120000) {
        auto m = s.connection->read(kReplyWaitMs);
        if (!m) break;
        if (m->id() != kReplyObjectData) continue;
        ++answers[m->u32(12)];
        bool all = true;
        for (uint32_t id = 401; id <= define_id; ++id) all = all && answers[id] > 0;
        if (all && m->u32(12) == define_id) ++again;
    }
    EXPECT_EQ(again, 60) << "the float of epsilon 0 stopped answering";
    define_id = 400;
    for (const Case& c : cases) {
        ++define_id;
        if (c.answers_again)
            EXPECT_GT(answers[define_id], 3) << "type " << c.type << " epsilon " << c.epsilon;
        else
            EXPECT_EQ(answers[define_id], 1) << "type " << c.type << " epsilon " << c.epsilon;
    }
}

// A tagged write names its datums by id, in any order; a weather theme the host does not have is refused, by a
// plain name or a path; a reserved key is the first free choice given, sends its event when pressed in the
// simulator's window and is held until its client leaves.
TEST(EndToEndServices, TaggedWritesThemesAndReservedKeys) {
    ASSERT_TRUE(shared_host());
    Session s = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(s.connection);
    ASSERT_TRUE(s.write(add_to_data_definition(s.next(), 500, "GENERAL ENG RPM:1", "number", kFloat64, 0, 11)));
    ASSERT_TRUE(s.write(add_to_data_definition(s.next(), 500, "IS INVERTED", "bool", kFloat64, 0, 12)));
    const uint32_t inverted = 12, rpm = 11;
    const double off = 0, turning = 2400;
    expect_answer(s, "a tagged write",
                  RequestBuilder(kRequestSetDataOnSimObject, s.next()).u32(500).u32(kUserObject).u32(1).u32(0).u32(24)
                      .raw(&inverted, 4).f64(off).raw(&rpm, 4).f64(turning).finish(),
                  {0, 0});
    ASSERT_TRUE(s.write(add_to_data_definition(s.next(), 501, "GENERAL ENG RPM:1", "number", kFloat64)));
    EXPECT_EQ(read_f64(s, 501, 502), turning);
    const uint32_t unknown = 99;
    expect_answer(s, "a tagged write of an unknown datum id",
                  RequestBuilder(kRequestSetDataOnSimObject, s.next()).u32(500).u32(kUserObject).u32(1).u32(0).u32(12)
                      .raw(&unknown, 4).f64(off).finish(),
                  {30, unknown});

    for (const char* theme : {"E2E Fair Weather", "..\\E2E Fair Weather", "C:\\themes\\fair"})
        expect_answer(s, theme, RequestBuilder(0xF0000020, s.next()).text(theme, 256).finish(), {1, 1});

    constexpr uint32_t kReplyReservedKey = 13;
    ASSERT_TRUE(s.write(map_client_event_to_sim_event(s.next(), 510, "E2E.ReservedKey")));
    ASSERT_TRUE(s.write(RequestBuilder(0xF0000016, s.next()).u32(510).text("", 30).text("Q", 30).text("W", 30).finish()));
    auto taken = s.wait_for(kReplyReservedKey);
    ASSERT_TRUE(taken) << "no reserved key";
    EXPECT_EQ(taken->text(12, 30), "Q") << "the first choice given";
    expect_answer(s, "the same key again",
                  RequestBuilder(0xF0000016, s.next()).u32(510).text("Q", 30).text("", 30).text("", 30).finish(),
                  {1, kNoIndex});
    // Pressed in the simulator's window (Tab held, then Q), the key sends its event to its holder.
    const HWND window = shared_host()->main_window();
    ASSERT_TRUE(window) << "the host printed no main window";
    for (auto [message, key] : {std::pair{WM_KEYDOWN, VK_TAB}, {WM_KEYDOWN, int('Q')}, {WM_KEYUP, int('Q')},
                                {WM_KEYUP, VK_TAB}})
        ASSERT_TRUE(PostMessageA(window, message, key, message == WM_KEYUP ? 0xC0000001 : 1));
    auto pressed = s.wait_for(kReplyEvent);
    ASSERT_TRUE(pressed) << "no event for the reserved key";
    EXPECT_EQ(pressed->u32(12), 0xFFFFFFFFu) << "no group";
    EXPECT_EQ(pressed->u32(16), 510u);
    // Another client finds it taken (no choice in the reply) until its holder leaves.
    Session other = open_session_or_fail(Channel::kIPv4);
    ASSERT_TRUE(other.connection);
    ASSERT_TRUE(other.write(map_client_event_to_sim_event(other.next(), 520, "E2E.ReservedKey")));
    auto reserve = [&]() {
        EXPECT_TRUE(other.write(RequestBuilder(0xF0000016, other.next()).u32(520).text("Q", 30).text("", 30)
                                    .text("", 30).finish()));
        auto reply = other.wait_for(kReplyReservedKey);
        return reply ? reply->text(12, 30) : std::string("(no reply)");
    };
    EXPECT_EQ(reserve(), "") << "a key another client holds";
    s.connection.reset();
    std::string got;
    for (const DWORD start = GetTickCount(); (got = reserve()).empty() && GetTickCount() - start < 60000;) Sleep(100);
    EXPECT_EQ(got, "Q") << "the key was not freed when its holder left";
}

}  // namespace
}  // namespace e2e
