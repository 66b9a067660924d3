// The text display through whole Text requests: real sessions, the view-window
// and managed-UI stand-ins, the event messages captured from the transport and
// the controllers' timers fired by hand (one test runs real window timers).
#include <winsock2.h>  // before windows.h, as the transport's headers want
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "appframe/memory.h"
#include "appframe/velalink.h"
#include "platform/config/configuration.hxx"
#include "platform/files/path_hooks.hxx"
#include "standins/managedui/control.h"
#include "standins/support/control.hxx"
#include "standins/viewwindow/control.h"
#include "test_support.hxx"
#include "velalink/services/text/text_display.hxx"
#include "velalink/services/text/text_service.hxx"
#include "velalink/services/text/text_settings.hxx"
#include "velalink/transport/dispatch/dispatcher.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace {

using namespace velalink;
using namespace velalink::text;

struct Sent {
    int32_t connection;
    std::vector<uint8_t> bytes;
    uint32_t word(size_t offset) const {
        uint32_t v = 0;
        if (offset + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + offset, 4);
        return v;
    }
};
std::vector<Sent> g_sent;
std::map<int32_t, std::unique_ptr<ClientSession>> g_sessions;

void captured_send(int32_t connection, void* message, uint32_t size) {
    const auto* bytes = static_cast<const uint8_t*>(message);
    g_sent.push_back({connection, std::vector<uint8_t>(bytes, bytes + size)});
    memory_free(&message);
}
int64_t no_time() { return 0; }
const DispatchTransport kTransport{captured_send, no_time};

ClientSession* find_session(uint32_t connection) {
    auto it = g_sessions.find(static_cast<int32_t>(connection));
    return it == g_sessions.end() ? nullptr : it->second.get();
}
uint32_t protocol_two(const ClientSession*) { return 2; }
const DispatchSessions kSessions{find_session, protocol_two, nullptr};

// Timers armed by the controllers, fired by the tests.
struct Armed {
    UINT milliseconds;
    TIMERPROC procedure;
};
std::map<UINT_PTR, Armed> g_timers;
UINT_PTR timer_set(UINT_PTR id, UINT ms, TIMERPROC procedure) {
    g_timers[id] = {ms, procedure};
    return id;
}
void timer_kill(UINT_PTR id) { g_timers.erase(id); }
const TextTimers kRecordedTimers{timer_set, timer_kill};

std::string data_text(const std::string& text) { return text + std::string(1, '\0'); }

// Ends every display, the simulator's own included, so that the next test starts idle.
void drain_controllers() {
    for (TextDisplayController* c : {&text_controller(), &menu_controller(), &message_window_controller()}) {
        c->RemoveClient(nullptr);
        if (c->current_client()) c->Advance();
    }
}

class TextTest : public testing::Test {
protected:
    void SetUp() override {
        g_sent.clear();
        g_timers.clear();
        dispatch_transport_set(&kTransport);
        dispatch_sessions_set(&kSessions);
        SessionMethods methods;
        text_fill(methods);
        session_methods_set(&methods);
        text_timers_set(&kRecordedTimers);
        standin_viewwindow_reset();
        standin_managedui_billboard_result_set(1);
        connect(1);
        connect(2);
    }
    void TearDown() override {
        g_sessions.clear();
        drain_controllers();
        text_server_stopped();
        text_timers_set(nullptr);
        session_methods_set(nullptr);
        dispatch_sessions_set(nullptr);
        dispatch_transport_set(nullptr);
    }
    static void connect(int32_t connection) {
        g_sessions[connection] = std::make_unique<ClientSession>(connection, connection + 100);
    }
    // A Text request whose data is `data` (cbUnitSize = its length unless given).
    static void text(int32_t connection, uint32_t type, float seconds, uint32_t event_id, const std::string& data,
                     int64_t unit_size = -1) {
        std::vector<uint8_t> m(32 + data.size(), 0);
        const uint32_t words[] = {static_cast<uint32_t>(m.size()), 2, 0xF0000040, 77, type};
        std::memcpy(m.data(), words, sizeof words);
        std::memcpy(m.data() + 20, &seconds, 4);
        std::memcpy(m.data() + 24, &event_id, 4);
        const uint32_t size = unit_size < 0 ? static_cast<uint32_t>(data.size()) : static_cast<uint32_t>(unit_size);
        std::memcpy(m.data() + 28, &size, 4);
        std::memcpy(m.data() + 32, data.data(), data.size());
        dispatch_request(connection, m.data(), static_cast<uint32_t>(m.size()));
    }
    // Event messages and exceptions sent since the last call, as text.
    static std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const Sent& s : g_sent) {
            if (s.word(8) == REPLY_EVENT) {
                EXPECT_EQ(28u, s.bytes.size());
                EXPECT_EQ(21u, s.word(4));
                EXPECT_EQ(0u, s.word(24));
                char b[96];
                std::snprintf(b, sizeof b, "%d: event %u %X pos %d", s.connection, s.word(16), s.word(20),
                              static_cast<int>(s.word(12)));
                out.push_back(b);
            } else if (s.word(8) == REPLY_EXCEPTION) {
                out.push_back(std::to_string(s.connection) + ": exception " + std::to_string(s.word(12)) + "/" +
                              std::to_string(static_cast<int>(s.word(20))));
            }
        }
        g_sent.clear();
        return out;
    }
    static UINT armed_ms(UINT_PTR id) {
        auto it = g_timers.find(id);
        return it == g_timers.end() ? 0 : it->second.milliseconds;
    }
    static void fire(UINT_PTR id) {
        auto it = g_timers.find(id);
        ASSERT_NE(it, g_timers.end()) << "timer not armed";
        it->second.procedure(nullptr, WM_TIMER, id, 0);
    }
    // The texts the view-window module shows, as "text/code/duration".
    static std::vector<std::string> shown(const CMessageWindow* window = nullptr) {
        std::vector<std::string> out;
        for (int i = 0, n = standin_viewwindow_message_count(window); i < n; ++i) {
            char buffer[256];
            DWORD code = 0, duration = 0;
            standin_viewwindow_message_get(window, i, buffer, sizeof buffer, &code, &duration);
            out.push_back(std::string(buffer) + "/" + std::to_string(code) + "/" + std::to_string(duration));
        }
        return out;
    }
    static TextDisplayController& scroll() { return text_controller(); }
};

TEST_F(TextTest, DurationsArmTheDisplayTimerAndGiveTheTicksShown) {
    struct Case {
        float seconds;
        UINT milliseconds;
        DWORD ticks;
    } cases[] = {{2.5f, 2500, 45}, {0, 86400000, 1555200000}, {-1, 1000, 0xFFFFFFEE}, {5000, 1000000, 90000}};
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        standin_viewwindow_reset();
        // The same client's same event id replaces the text on display in place.
        text(1, 2, c.seconds, 9, data_text("Gear down"));
        EXPECT_EQ(std::vector<std::string>{"1: event 9 10000 pos -1"}, sent());
        EXPECT_EQ(c.milliseconds, armed_ms(scroll().display_timer_id()));
        EXPECT_EQ(std::vector<std::string>{"Gear down/18/" + std::to_string(c.ticks)}, shown());
        if (first) {
            EXPECT_EQ(10000u, armed_ms(scroll().minimum_timer_id()));  // the scroll codes' minimum
        }
        first = false;
    }
    text(1, 0x103, 1, 10, data_text("Printed"));  // another event of the same client queues
    EXPECT_EQ(std::vector<std::string>{"1: event 10 10001 pos 1"}, sent());
}

TEST_F(TextTest, AQueuedTextReplacesTheCurrentOneWhenItsMinimumTimePasses) {
    text(1, 0, 30, 1, data_text("First"));
    text(2, 0x100, 30, 5, data_text("Second"));
    EXPECT_EQ((std::vector<std::string>{"1: event 1 10000 pos -1", "2: event 5 10001 pos 1"}), sent());
    EXPECT_EQ(10000u, armed_ms(scroll().minimum_timer_id()));  // still the first text's minimum time
    fire(scroll().minimum_timer_id());
    EXPECT_EQ((std::vector<std::string>{"1: event 1 10003 pos -1", "2: event 5 10000 pos -1"}), sent());
    EXPECT_EQ(2000u, armed_ms(scroll().minimum_timer_id()));  // code 24: the print minimum
    EXPECT_EQ(30000u, armed_ms(scroll().display_timer_id()));

    // The minimum time passed with nothing queued: a new text is checked for 10 ms later.
    fire(scroll().minimum_timer_id());
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(&*g_sessions[2], scroll().current_client());
    text(1, 1, 4, 2, data_text("Third"));
    EXPECT_EQ(std::vector<std::string>{"1: event 2 10001 pos 1"}, sent());
    EXPECT_EQ(10u, armed_ms(scroll().minimum_timer_id()));
    fire(scroll().minimum_timer_id());
    EXPECT_EQ((std::vector<std::string>{"2: event 5 10003 pos -1", "1: event 2 10000 pos -1"}), sent());
}

TEST_F(TextTest, EmptyTextsRemoveAndNewTextsReplaceQueuedEntriesInPlace) {
    text(1, 0, 30, 1, data_text("Shown"));
    text(2, 0, 30, 2, data_text("Two"));
    text(2, 0, 30, 3, data_text("Three"));
    EXPECT_EQ(3u, sent().size());
    text(2, 0, 30, 3, std::string(1, '\0'));  // cbUnitSize 1, empty: removed from position 1
    text(2, 0, 30, 2, data_text("Two again"));
    text(2, 0, 30, 2, "x");  // length 1 with a byte that is no NUL: nothing
    EXPECT_EQ((std::vector<std::string>{"2: event 3 10002 pos 1", "2: event 2 10003 pos 0"}), sent());
    ASSERT_EQ(1u, scroll().queue().size());

    text(1, 0, 30, 1, std::string(1, '\0'));  // removed from the display: the next one shows
    EXPECT_EQ((std::vector<std::string>{"1: event 1 10002 pos -1", "2: event 2 10000 pos -1"}), sent());
    EXPECT_EQ((std::vector<std::string>{"Shown/16/540", "Two again/16/540"}), shown());
}

TEST_F(TextTest, TheDisplayTimerTimesTheTextOutAndTheLastOneClearsItsCode) {
    text(1, 3, 2, 4, data_text("Brief"));
    sent();
    standin_viewwindow_log_clear();
    fire(scroll().display_timer_id());
    EXPECT_EQ(std::vector<std::string>{"1: event 4 10004 pos -1"}, sent());
    EXPECT_EQ(std::vector<std::string>{"clear_messages(19)"},
              standin::read_texts(standin_viewwindow_log_count, standin_viewwindow_log_get));
    EXPECT_EQ(nullptr, scroll().current_client());
    EXPECT_FALSE(scroll().minimum_timer_running());
    EXPECT_TRUE(g_timers.empty());
}

TEST_F(TextTest, RefusedRequestsAndTexts) {
    struct Case {
        uint32_t type;
        std::string data;
        int64_t unit_size;
        const char* exception;
    } cases[] = {
        {0, "abc", 0, "1: exception 19/4"},         // cbUnitSize 0
        {0, "abc", 4, "1: exception 19/4"},         // beyond the bytes received
        {0x108, data_text("x"), -1, "1: exception 27/1"},  // no such type
        {0x400, data_text("x"), -1, "1: exception 27/1"},
        {5, "no end", -1, "1: exception 19/4"},     // no NUL within cbUnitSize
        {0x300, "no end", -1, "1: exception 19/4"},
        {0x200, "Title\0Prompt\0", -1, "1: exception 31/5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exception + std::string(" type ") + std::to_string(c.type));
        std::string data = c.data;
        if (c.type == 0x200) data = std::string("Title\0Prompt\0\0", 14);
        text(1, c.type, 1, 1, data, c.unit_size);
        EXPECT_EQ(std::vector<std::string>{c.exception}, sent());
        EXPECT_EQ(nullptr, scroll().current_client());
    }
    EXPECT_TRUE(shown().empty());
}

TEST_F(TextTest, MenusShowABillboardAndTheChoiceReachesTheClient) {
    const std::string menu("Pick\0Which one?\0Left\0Right\0\0", 29);
    text(1, 0x200, 0, 21, menu);
    text(2, 0x200, 0, 22, std::string("Second\0Prompt\0A\0B\0C\0", 21));
    EXPECT_EQ((std::vector<std::string>{"1: event 21 10000 pos -1", "2: event 22 10001 pos 1"}), sent());
    ASSERT_EQ(2, standin_managedui_billboard_count());
    char item[32];
    standin_managedui_billboard_text(1, item, sizeof item);
    EXPECT_STREQ("Right", item);
    standin_managedui_billboard_text(-1, item, sizeof item);
    EXPECT_STREQ("Which one?", item);
    EXPECT_TRUE(g_timers.empty());  // the menu controller is not timed

    EXPECT_EQ(0, standin_managedui_billboard_choose(1));
    EXPECT_EQ(std::vector<std::string>{"1: event 21 1 pos -1"}, sent());
    EXPECT_EQ(10u, armed_ms(menu_controller().display_timer_id()));
    fire(menu_controller().display_timer_id());  // no timed-out event: only the next menu
    EXPECT_EQ(std::vector<std::string>{"2: event 22 10000 pos -1"}, sent());
    EXPECT_EQ(3, standin_managedui_billboard_count());

    text(2, 0x200, 0, 22, std::string(1, '\0'));  // an empty menu removes the one on display
    EXPECT_EQ(std::vector<std::string>{"2: event 22 10002 pos -1"}, sent());
    EXPECT_FALSE(standin_managedui_billboard_shown());

    standin_managedui_billboard_result_set(2);
    text(1, 0x200, 0, 23, menu);
    EXPECT_EQ(std::vector<std::string>{"1: exception 1/-1"}, sent());
    EXPECT_EQ(nullptr, menu_controller().current_client());
}

TEST_F(TextTest, TheMessageWindowIsMadeOnFirstUseAndGoesWithTheServer) {
    standin_viewwindow_log_clear();
    text(1, 0x300, 1, 3, data_text("In the window"));
    EXPECT_EQ(std::vector<std::string>{"1: event 3 10000 pos -1"}, sent());
    const auto log = standin::read_texts(standin_viewwindow_log_count, standin_viewwindow_log_get);
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ("create_message_window(VelaLink Message Window) = window", log[0]);
    EXPECT_EQ("message_window(VelaLink Message Window).Show(In the window, 9, 18, 0) shown", log[1]);
    EXPECT_EQ(5000u, armed_ms(message_window_controller().minimum_timer_id()));
    text_server_stopped();
    EXPECT_EQ("destroy_message_window(window)",
              standin::read_texts(standin_viewwindow_log_count, standin_viewwindow_log_get).back());
}

TEST_F(TextTest, TheSimulatorsMessagesGoThroughTheTextControllerWithoutEvents) {
    // The simulator shows a message: the view-window module offers it to the intercept first.
    show_message("Stall warning", 24, 36, 1);
    const auto log = standin::read_texts(standin_viewwindow_log_count, standin_viewwindow_log_get);
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ("show_message(Stall warning, 24, 36, 1) shown", log[0]);  // the library's own call
    EXPECT_EQ("show_message(Stall warning, 24, 36, 1) intercepted", log[1]);
    EXPECT_EQ(simulator_client(), scroll().current_client());
    EXPECT_EQ(2000u, armed_ms(scroll().display_timer_id()));

    text(1, 0, 5, 1, data_text("Client text"));
    EXPECT_EQ(1u, VelaLink_ShowMessageIntercept("Stall again", 16, 18, 0));  // queued
    EXPECT_EQ(1u, VelaLink_ShowMessageIntercept("Stall once more", 16, 18, 0));  // replaces the queued one
    EXPECT_EQ(std::vector<std::string>{"1: event 1 10001 pos 1"}, sent());
    ASSERT_EQ(2u, scroll().queue().size());
    EXPECT_EQ(std::string("Stall once more", 16),
              std::string(scroll().queue()[1].data.begin(), scroll().queue()[1].data.end()));
    fire(scroll().minimum_timer_id());
    EXPECT_EQ(std::vector<std::string>{"1: event 1 10000 pos -1"}, sent());
}

TEST_F(TextTest, TheServersStopEndsTheDisplaysWhoseTimersWentWithItsWindow) {
    EXPECT_EQ(1u, VelaLink_ShowMessageIntercept("Stall", 24, 36, 0));
    EXPECT_EQ(1u, VelaLink_ShowMessageIntercept("Queued", 25, 36, 0));
    standin_viewwindow_log_clear();
    text_server_stopped();
    EXPECT_EQ(nullptr, scroll().current_client());
    EXPECT_TRUE(scroll().queue().empty());
    EXPECT_TRUE(g_timers.empty());
    EXPECT_EQ(std::vector<std::string>{"clear_messages(24)"},
              standin::read_texts(standin_viewwindow_log_count, standin_viewwindow_log_get));
    EXPECT_EQ(1u, VelaLink_ShowMessageIntercept("After", 24, 36, 0));  // shown at once again
    EXPECT_EQ(simulator_client(), scroll().current_client());
}

TEST_F(TextTest, AnEndedSessionLeavesNoTextsAndTheNextOneShows) {
    text(1, 0, 30, 1, data_text("Mine"));
    text(1, 0, 30, 2, data_text("Mine too"));
    text(2, 0, 30, 3, data_text("Yours"));
    sent();
    g_sessions.erase(1);  // the session ends
    EXPECT_EQ((std::vector<std::string>{"2: event 3 10000 pos -1"}), sent());  // after the quit message
    EXPECT_TRUE(scroll().queue().empty());
}

TEST_F(TextTest, WindowTimersEndTheDisplay) {
    text_timers_set(nullptr);
    text(1, 0, 0.05f, 8, data_text("Short"));
    EXPECT_EQ(std::vector<std::string>{"1: event 8 10000 pos -1"}, sent());
    std::vector<std::string> events;
    for (DWORD start = GetTickCount(); events.empty() && GetTickCount() - start < 3000;) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        events = sent();
        Sleep(5);
    }
    EXPECT_EQ(std::vector<std::string>{"1: event 8 10004 pos -1"}, events);
    EXPECT_EQ(nullptr, scroll().current_client());
}

class TextSettingsTest : public testing::Test {
protected:
    void SetUp() override {
        dir_ = test_support::make_temp_dir("textsettings");
        platform::set_application_folder(dir_.c_str());
        platform::settings_file_path_set((dir_ + "settings.cfg").c_str());
    }
    void TearDown() override {
        platform::settings_cache_clear();
        platform::set_application_folder(nullptr);
        platform::settings_file_path_set(nullptr);
        text_settings_read();
        drain_controllers();
    }
    void settings(const std::string& text) {
        platform::settings_cache_clear();
        ASSERT_TRUE(test_support::write_file(dir_ + "settings.cfg", text));
        text_settings_read();
    }
    std::string dir_;
};

TEST_F(TextSettingsTest, TimesAreClampedAndTheInterceptCanBeTurnedOff) {
    settings("[VelaLink]\r\nTextMinScrollTimeSeconds=300\r\nTextMinPrintTimeSeconds=-3\r\n");
    EXPECT_EQ(120000u, text_settings().min_scroll_ms);
    EXPECT_EQ(0u, text_settings().min_print_ms);
    EXPECT_EQ(5000u, text_settings().min_message_window_ms);  // missing: the default
    EXPECT_EQ(120000u, text_minimum_time(6));
    EXPECT_EQ(0u, text_minimum_time(31));
    EXPECT_TRUE(text_intercept_active());

    settings("[VelaLink]\r\nTextMinMessageWindowTimeSeconds=1.2345\r\nTextDisableLegacyIntercept=1\r\n");
    EXPECT_EQ(1234u, text_settings().min_message_window_ms);
    EXPECT_EQ(10000u, text_settings().min_scroll_ms);
    EXPECT_EQ(0u, VelaLink_ShowMessageIntercept("Ignored", 16, 18, 0));
    EXPECT_EQ(nullptr, text_controller().current_client());
}

}  // namespace
