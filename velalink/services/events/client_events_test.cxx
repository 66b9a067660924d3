#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "appframe/application.h"
#include "velalink/transport/dispatch/test_support/dispatch_fixture.hxx"
#include "standins/aircraft/containers_control.h"
#include "standins/controls/control.h"
#include "standins/log/control.h"
#include "standins/support/control.hxx"
#include "velalink/services/events/client_events.hxx"
#include "velalink/services/states/system_states.hxx"
#include "velalink/services/sysevents/system_events.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace {

using dispatch_test::g;
using dispatch_test::Message;
using dispatch_test::Sent;
using namespace velalink;

constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr uint32_t kParkingBrakes = 0x10002;

std::map<uint32_t, ClientSession*> g_sessions;  // by connection index
ClientSession* find_session(uint32_t connection) {
    auto it = g_sessions.find(connection);
    return it == g_sessions.end() ? nullptr : it->second;
}
uint32_t protocol_2(const ClientSession*) { return 2; }
const DispatchSessions kSessions{find_session, protocol_2, nullptr};

class ClientEvents : public dispatch_test::DispatchTest {
protected:
    void SetUp() override {
        DispatchTest::SetUp();
        dispatch_sessions_set(&kSessions);
        SessionMethods methods;
        client_events_fill(methods);
        system_states_fill(methods);  // the "DialogMode" hold
        system_events_fill(methods);  // system events share the client's event ids
        session_methods_set(&methods);
        standin_controls_reset();
        standin_aircraft_objects_reset();
        standin_aircraft_object_add(5, TRUE);
        standin_aircraft_object_add(6, FALSE);
        open_session(1);
        standin_log_reset();
    }
    void TearDown() override {
        for (auto& [connection, session] : g_sessions) delete session;  // each ends its client's state
        g_sessions.clear();
        EXPECT_EQ(0, standin_controls_live_objects()) << "groups, maps or reserved-key controls left alive";
        DispatchTest::TearDown();
    }
    void open_session(uint32_t connection) { g_sessions[connection] = new ClientSession(connection, ++numbers_); }
    void end_session(uint32_t connection) {
        delete g_sessions[connection];
        g_sessions.erase(connection);
    }
    void send(const Message& m, uint32_t connection = 1) { dispatch(connection, m); }
    Message request(uint32_t size, uint32_t id) { return Message(size, 2, 0xF0000000 | id, ++send_id_); }

    void map(uint32_t event_id, const std::string& name, uint32_t connection = 1) {
        send(request(276, 0x04).put(16, event_id).text(20, name), connection);
    }
    void transmit(uint32_t object, uint32_t event_id, uint32_t data, uint32_t group, uint32_t flags,
                  uint32_t connection = 1) {
        send(request(36, 0x05).put(16, object).put(20, event_id).put(24, data).put(28, group).put(32, flags),
             connection);
    }
    void add_to_group(uint32_t group, uint32_t event_id, uint32_t maskable = 0, uint32_t connection = 1) {
        send(request(28, 0x07).put(16, group).put(20, event_id).put(24, maskable), connection);
    }
    void remove_event(uint32_t group, uint32_t event_id) { send(request(24, 0x08).put(16, group).put(20, event_id)); }
    void group_priority(uint32_t group, uint32_t priority, uint32_t connection = 1) {
        send(request(24, 0x09).put(16, group).put(20, priority), connection);
    }
    void map_input(uint32_t group, const std::string& definition, uint32_t down, uint32_t down_value, uint32_t up,
                   uint32_t up_value, uint32_t maskable = 0) {
        send(request(296, 0x11)
                 .put(16, group)
                 .text(20, definition)
                 .put(276, down)
                 .put(280, down_value)
                 .put(284, up)
                 .put(288, up_value)
                 .put(292, maskable));
    }
    void input_state(uint32_t group, uint32_t state) { send(request(24, 0x15).put(16, group).put(20, state)); }
    void reserve_key(uint32_t event_id, const std::string& c1, const std::string& c2, const std::string& c3,
                     uint32_t connection = 1) {
        send(request(110, 0x16).put(16, event_id).text(20, c1).text(50, c2).text(80, c3), connection);
    }

    // The event messages sent, as "connection:group/event/data/flags".
    static std::vector<std::string> events() {
        std::vector<std::string> out;
        for (const Sent& s : g.sent)
            if (s.word(8) == REPLY_EVENT) {
                EXPECT_EQ(28u, s.bytes.size());
                EXPECT_EQ(28u, s.word(0));
                EXPECT_EQ(kReplyVersionWord, s.word(4));
                out.push_back(std::to_string(s.connection) + ":" + std::to_string(static_cast<int>(s.word(12))) +
                              "/" + std::to_string(s.word(16)) + "/" + std::to_string(s.word(20)) + "/" +
                              std::to_string(s.word(24)));
            }
        return out;
    }
    static std::vector<std::string> log_matching(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& text : standin::read_texts(standin_log_count, standin_log_get))
            if (text.rfind(prefix, 0) == 0) out.push_back(text);
        return out;
    }
    static uint32_t bound_value(uint32_t event_id) {
        ClientEventBinding binding{};
        return ClientEventMapLookup(g_sessions[1], event_id, &binding) ? binding.value : 0;
    }

    int32_t numbers_ = 0;
    uint32_t send_id_ = 0;
};

TEST_F(ClientEvents, MappingNamesControlsCustomEventsAndNumbers) {
    struct Case {
        const char* name;
        uint32_t value;         // bound simulator event; 0: refused
        const char* exception;  // code/index
    } cases[] = {
        {"PARKING_BRAKES", kParkingBrakes, nullptr},
        {"parking_brakes", kParkingBrakes, nullptr},  // controls are found whatever the case
        {"#69632", 0x11000, nullptr},
        {"#0x1FFFF", 0x1FFFF, nullptr},
        {"#65535", 0, "7/2"},
        {"#0x20000", 0, "7/2"},
        {"#12x", 0, "7/2"},
        {"#", 0, "7/2"},
        {"NO_SUCH_CONTROL", 0, "7/2"},
        {"Mine.Ping", 0x20000, nullptr},
        {"", 0x20001, nullptr},
    };
    uint32_t id = 100;
    for (const Case& c : cases) {
        g.sent.clear();
        map(++id, c.name);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value, bound_value(id));
        std::vector<std::string> expected;
        if (c.exception) {
            std::string e = c.exception;
            expected.push_back(e.insert(e.find('/'), "/" + std::to_string(send_id_)));
        }
        EXPECT_EQ(expected, exceptions());
    }
    // Each mapping request of a custom name registers it; the registry gives the name its one event.
    map(200, "Mine.Ping");
    EXPECT_EQ(0x20000u, bound_value(200));
    EXPECT_EQ((std::vector<std::string>{"NewEvent(Mine.Ping) = 0x20000", "NewEvent(anonymous) = 0x20001",
                                        "NewEvent(Mine.Ping) = 0x20000"}),
              log_matching("NewEvent"));

    g.sent.clear();
    standin_controls_fail_new_events(1);
    map(201, "Mine.Pong");
    map(200, "GEAR_TOGGLE");  // already bound
    const std::string s1 = std::to_string(send_id_ - 1), s2 = std::to_string(send_id_);
    EXPECT_EQ((std::vector<std::string>{"8/" + s1 + "/2", "9/" + s2 + "/1"}), exceptions());
    EXPECT_EQ(0x20000u, bound_value(200));

    g.sent.clear();
    send(request(276, 0x04).put(16, 300u).fill(20, 256, 'A'));  // a name without its NUL
    EXPECT_EQ((std::vector<std::string>{"2/" + std::to_string(send_id_) + "/2"}), exceptions());
}

TEST_F(ClientEvents, TransmittingToObjectsAndItsRefusals) {
    map(1, "PARKING_BRAKES");
    transmit(5, 1, 7, 0, 0);
    EXPECT_EQ((std::vector<std::string>{"DeliverEvent(object 5, 0x10002, 7, 0)"}), log_matching("DeliverEvent"));
    EXPECT_TRUE(exceptions().empty());

    g.sent.clear();
    transmit(6, 1, 7, 0, 0);   // no simulation
    transmit(9, 1, 7, 0, 0);   // no object
    transmit(5, 2, 7, 0, 0);   // unbound event
    transmit(5, 1, 7, 0, 3);   // both delay flags
    transmit(0, 1, 7, 44, 0);  // no such group
    const uint32_t first = send_id_ - 4;
    auto at = [&](uint32_t n, const char* code, const char* index) {
        return std::string(code) + "/" + std::to_string(first + n) + "/" + index;
    };
    EXPECT_EQ((std::vector<std::string>{at(0, "3", "1"), at(1, "3", "1"), at(2, "1", "2"), at(3, "1", "5"),
                                        at(4, "3", "4")}),
              exceptions());

    g_ApplicationGlobals.client_event_delay = 2.5f;
    transmit(5, 1, 7, 0, 2);
    EXPECT_EQ(5.0f, g_ApplicationGlobals.client_event_delay);
    transmit(5, 1, 7, 0, 1);
    EXPECT_EQ(0.0f, g_ApplicationGlobals.client_event_delay);
}

TEST_F(ClientEvents, BatchesGoOutInOrderAtTheirEndOrWhenFull) {
    map(1, "BEGIN_EVENT_BATCH");
    map(2, "END_EVENT_BATCH");
    map(3, "PARKING_BRAKES");
    transmit(0, 1, 0, 0, 0);
    for (uint32_t data = 1; data <= 3; ++data) transmit(5, 3, data, 0, 0);
    EXPECT_TRUE(log_matching("DeliverEvent").empty());
    transmit(0, 2, 0, 0, 0);
    EXPECT_EQ((std::vector<std::string>{"DeliverEvent(object 5, 0x10002, 1, 0)", "DeliverEvent(object 5, 0x10002, 2, 0)",
                                        "DeliverEvent(object 5, 0x10002, 3, 0)"}),
              log_matching("DeliverEvent"));

    standin_log_clear();
    transmit(0, 1, 0, 0, 0);
    for (uint32_t data = 1; data <= 64; ++data) transmit(5, 3, data, 0, 0);
    EXPECT_TRUE(log_matching("DeliverEvent").empty());
    transmit(5, 3, 65, 0, 0);  // the 65th flushes, switches batching off and goes at once
    std::vector<std::string> expected;
    for (uint32_t data = 1; data <= 65; ++data)
        expected.push_back("DeliverEvent(object 5, 0x10002, " + std::to_string(data) + ", 0)");
    EXPECT_EQ(expected, log_matching("DeliverEvent"));
    transmit(5, 3, 66, 0, 0);
    EXPECT_EQ(66u, log_matching("DeliverEvent").size());
    EXPECT_TRUE(exceptions().empty());
}

TEST_F(ClientEvents, NotificationGroupsHearEventsBelowTheirPriority) {
    open_session(2);
    map(1, "PARKING_BRAKES");
    map(9, "PARKING_BRAKES", 2);
    add_to_group(10, 1);  // priority 1: a transmit through it runs at 2
    add_to_group(20, 1);
    group_priority(20, 5);
    add_to_group(30, 9, 0, 2);  // the other client's group, priority 1
    g.sent.clear();
    trace_level = TRACE_LEVEL_VERBOSE;
    transmit(0, 1, 77, 10, 0);
    trace_level = TRACE_LEVEL_OFF;
    EXPECT_EQ((std::vector<std::string>{"1:20/1/77/0"}), events());
    EXPECT_NE(std::string::npos, g.trace.find("Event:  Group=20  EventID=1  Data=77")) << g.trace;

    g.sent.clear();
    transmit(0, 1, 78, 0, 0x10);  // at priority 1 (0 given): every group hears it
    EXPECT_EQ((std::vector<std::string>{"1:10/1/78/0", "2:30/9/78/0", "1:20/1/78/0"}), events());

    g.sent.clear();
    end_session(2);
    transmit(0, 1, 79, 3, 0x10);
    EXPECT_EQ((std::vector<std::string>{"1:20/1/79/0"}), events());
}

TEST_F(ClientEvents, NotificationGroupRefusals) {
    map(1, "PARKING_BRAKES");
    map(2, "GEAR_TOGGLE");
    auto last = [&](const char* code, const char* index) {
        return std::string(code) + "/" + std::to_string(send_id_) + "/" + index;
    };
    g.sent.clear();
    add_to_group(1, 1);
    add_to_group(1, 1);
    EXPECT_EQ((std::vector<std::string>{last("29", "2")}), exceptions());
    g.sent.clear();
    add_to_group(1, 3);
    EXPECT_EQ((std::vector<std::string>{last("3", "2")}), exceptions());
    for (uint32_t group = 2; group <= 20; ++group) add_to_group(group, 2);
    g.sent.clear();
    add_to_group(21, 2);
    EXPECT_EQ((std::vector<std::string>{last("6", "-1"), last("3", "1")}), exceptions());

    // The last event leaves: the group goes.
    g.sent.clear();
    remove_event(1, 1);
    EXPECT_TRUE(exceptions().empty());
    group_priority(1, 3);
    EXPECT_EQ((std::vector<std::string>{last("3", "1")}), exceptions());
    g.sent.clear();
    remove_event(2, 1);  // not in the group
    EXPECT_EQ((std::vector<std::string>{last("1", "-1")}), exceptions());
    g.sent.clear();
    remove_event(2, 3);
    EXPECT_EQ((std::vector<std::string>{last("3", "2")}), exceptions());
    g.sent.clear();
    send(request(20, 0x0A).put(16, 2u));  // cleared
    send(request(20, 0x0A).put(16, 2u));
    EXPECT_EQ((std::vector<std::string>{last("3", "1")}), exceptions());

    // Joystick input needs the client's "DialogMode" hold.
    struct Case {
        uint32_t group, reserved, flags;
        bool dialog_mode;
        const char* code;
        const char* index;
    } cases[] = {{3, 1, 0, true, "20", "2"},  {3, 0, 1, true, "20", "3"}, {99, 0, 0, true, "3", "1"},
                 {3, 0, 0, false, "25", "-1"}, {3, 0, 0, true, nullptr, nullptr}};
    for (const Case& c : cases) {
        send(request(540, 0x36).text(16, "DialogMode").put(272, c.dialog_mode ? 1u : 0u));
        g.sent.clear();
        send(request(28, 0x0B).put(16, c.group).put(20, c.reserved).put(24, c.flags));
        EXPECT_EQ(c.code ? std::vector<std::string>{last(c.code, c.index)} : std::vector<std::string>{}, exceptions());
    }
    EXPECT_NE(nullptr, standin_controls_joystick_actions());
}

TEST_F(ClientEvents, InputGroupsRunTheirEventsWhenSwitchedOn) {
    map(1, "GEAR_TOGGLE");
    map(2, "PARKING_BRAKES");
    add_to_group(40, 1);
    add_to_group(40, 2);
    map_input(7, "Ctrl+G", 1, 3, 2, 4);
    EXPECT_EQ(0, standin_controls_press("Ctrl+G")) << "the group is off until switched on";
    input_state(7, 1);
    standin_controls_press("Ctrl+G");
    EXPECT_EQ((std::vector<std::string>{"1:40/1/3/0", "1:40/2/4/0"}), events());
    g.sent.clear();
    input_state(7, 0);
    standin_controls_press("Ctrl+G");
    EXPECT_TRUE(events().empty());

    send(request(24, 0x12).put(16, 7u).put(20, 0u));  // priority 0 is set as 1
    send(request(24, 0x12).put(16, 7u).put(20, 9u));
    EXPECT_EQ((std::vector<std::string>{"SetMapPriority(ConnectProxy, 1)", "SetMapPriority(ConnectProxy, 1)",
                                        "SetMapPriority(ConnectProxy, 9)"}),
              log_matching("SetMapPriority"));
    EXPECT_TRUE(exceptions().empty());
}

TEST_F(ClientEvents, InputGroupRefusals) {
    map(1, "GEAR_TOGGLE");
    auto last = [&](const char* code, const char* index) {
        return std::string(code) + "/" + std::to_string(send_id_) + "/" + index;
    };
    g.sent.clear();
    map_input(7, "A", 5, 0, kNone, 0);  // an unbound down id counts as none: nothing is left
    EXPECT_EQ((std::vector<std::string>{last("1", "-1"), last("1", "-1")}), exceptions());
    g.sent.clear();
    map_input(7, "B", 5, 0, 1, 0);  // the up event alone is mapped
    EXPECT_EQ((std::vector<std::string>{last("1", "-1")}), exceptions());
    EXPECT_EQ(1u, log_matching("AddMapping(ConnectProxy, B, 0xFFFFFFFF, 0, 0x10003, 0) = 0").size());
    g.sent.clear();
    standin_controls_refuse_mappings(1);
    map_input(7, "C", 1, 0, kNone, 0, 1);
    EXPECT_EQ((std::vector<std::string>{last("1", "-1")}), exceptions());
    g.sent.clear();
    input_state(7, 2);
    EXPECT_EQ((std::vector<std::string>{last("1", "-1")}), exceptions());

    g.sent.clear();
    send(request(276, 0x13).put(16, 7u).text(20, "Z"));
    EXPECT_EQ((std::vector<std::string>{last("1", "2")}), exceptions());
    g.sent.clear();
    send(request(276, 0x13).put(16, 7u).text(20, "B"));  // its last mapping: the group goes
    EXPECT_TRUE(exceptions().empty());
    input_state(7, 1);
    EXPECT_EQ((std::vector<std::string>{last("3", "1")}), exceptions());

    for (uint32_t group = 1; group <= 20; ++group) map_input(group, "Q", 1, 0, kNone, 0);
    g.sent.clear();
    map_input(21, "Q", 1, 0, kNone, 0);
    EXPECT_EQ((std::vector<std::string>{last("10", "-1"), last("3", "1")}), exceptions());
    g.sent.clear();
    send(request(20, 0x14).put(16, 3u));
    send(request(20, 0x14).put(16, 3u));
    EXPECT_EQ((std::vector<std::string>{last("3", "1")}), exceptions());
    for (uint32_t id : {0x12u, 0x15u}) {
        g.sent.clear();
        send(request(24, id).put(16, 3u).put(20, 1u));
        EXPECT_EQ((std::vector<std::string>{last("3", "1")}), exceptions());
    }
}

TEST_F(ClientEvents, ReservedKeysTakeTheFirstChoiceThatMapsAndFireToTheirSession) {
    map(1, "PARKING_BRAKES");
    g.sent.clear();
    trace_level = TRACE_LEVEL_VERBOSE;
    reserve_key(1, "Ctrl+Nonsense", "Shift+Q", "W");
    trace_level = TRACE_LEVEL_OFF;
    ASSERT_EQ(1u, g.sent.size());
    const Sent& reply = g.sent[0];
    ASSERT_EQ(92u, reply.bytes.size());
    EXPECT_EQ(REPLY_RESERVED_KEY, reply.word(8));
    EXPECT_EQ("Shift+Q", std::string(reinterpret_cast<const char*>(&reply.bytes[12])));
    EXPECT_EQ("Tab+Q", std::string(reinterpret_cast<const char*>(&reply.bytes[42])));
    EXPECT_EQ(0, reply.bytes[12 + 29]);
    EXPECT_EQ(0, reply.bytes[91]);
    EXPECT_NE(std::string::npos, g.trace.find("ReservedKey:  \"Shift+Q\" \"Tab+Q\"")) << g.trace;

    g.sent.clear();
    EXPECT_EQ(1, standin_controls_press("Tab+Q"));
    EXPECT_EQ((std::vector<std::string>{"1:-1/1/0/0"}), events());

    auto last = [&](const char* code, const char* index) {
        return std::string(code) + "/" + std::to_string(send_id_) + "/" + index;
    };
    g.sent.clear();
    reserve_key(1, "W", "", "");  // one key per session
    EXPECT_EQ((std::vector<std::string>{last("1", "-1")}), exceptions());

    // Another client: the held key is not given twice; an unmappable set answers empty.
    open_session(2);
    map(4, "GEAR_TOGGLE", 2);
    g.sent.clear();
    reserve_key(5, "W", "", "", 2);
    EXPECT_EQ((std::vector<std::string>{last("3", "1")}), exceptions());
    g.sent.clear();
    reserve_key(4, "", "", "", 2);
    EXPECT_EQ((std::vector<std::string>{last("1", "-1")}), exceptions());
    g.sent.clear();
    reserve_key(4, "Q", "Nonsense", "", 2);
    ASSERT_EQ(1u, g.sent.size());
    EXPECT_EQ(std::vector<uint8_t>(80, 0), std::vector<uint8_t>(g.sent[0].bytes.begin() + 12, g.sent[0].bytes.end()));

    // The first client's end frees its key for the second.
    end_session(1);
    g.sent.clear();
    EXPECT_EQ(0, standin_controls_press("Tab+Q"));
    EXPECT_TRUE(events().empty());
    reserve_key(4, "Q", "", "", 2);
    ASSERT_EQ(1u, g.sent.size());
    EXPECT_EQ("Tab+Q", std::string(reinterpret_cast<const char*>(&g.sent[0].bytes[42])));
    g.sent.clear();
    standin_controls_press("Tab+Q");
    EXPECT_EQ((std::vector<std::string>{"2:-1/4/0/0"}), events());
}

}  // namespace

namespace {

TEST_F(ClientEvents, SystemEventsAndSimulatorEventsRefuseEachOthersIds) {
    auto subscribe = [&](uint32_t event_id, const char* name) {
        send(request(276, 0x17).put(16, event_id).text(20, name));
    };
    subscribe(3, "1sec");
    map(4, "GEAR_TOGGLE");
    g.sent.clear();
    map(3, "PARKING_BRAKES");
    const std::string first = std::to_string(send_id_);
    subscribe(4, "4sec");
    const std::string second = std::to_string(send_id_);
    EXPECT_EQ((std::vector<std::string>{"9/" + first + "/1", "9/" + second + "/1"}), exceptions());
    EXPECT_FALSE(ClientEventMapLookup(g_sessions[1], 3, nullptr));
    ClientEventBinding binding{};
    ASSERT_TRUE(ClientEventMapLookup(g_sessions[1], 4, &binding));
    EXPECT_EQ(kClientEventSimulator, binding.kind);
    EXPECT_EQ(0x10003u, binding.value);

    g.sent.clear();
    transmit(5, 3, 1, 0, 0);  // a system event is not transmitted
    add_to_group(1, 3);
    EXPECT_EQ((std::vector<std::string>{"1/" + std::to_string(send_id_ - 1) + "/2",
                                        "3/" + std::to_string(send_id_) + "/2"}),
              exceptions());
}

}  // namespace
