// The application functions, the idle step and main loop, events to the host,
// the modeless-dialog registry, messages and window placement, in-process.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "appframe/application.h"
#include "appframe/memory.h"
#include "platform/threads/chains.hxx"
#include "platform/threads/main_turn.hxx"
#include "shell/application/app_messages.hxx"
#include "shell/application/application_seams.hxx"
#include "shell/application/application_state.hxx"
#include "shell/application/modal_idle.hxx"
#include "shell/application/startup.hxx"
#include "shell/application/test_support/app_fixture.hxx"
#include "test_support.hxx"

namespace {

// The system's own answers, as the program started with them.
const shell::SystemQueries g_system_answers = shell::system_queries();

// A clean application state and system answers for each test.
class Application : public testing::Test {
protected:
    void SetUp() override {
        shell::app_state() = shell::ApplicationState{};
        shell::application_seams() = shell::ApplicationSeams{};
        shell::system_queries() = g_system_answers;
        frames_.clear();
        events_.clear();
    }
    void TearDown() override { SetUp(); }
    // Notes the tick the idle step paced this frame by (hidden frames only).
    static void __stdcall frame() { frames_.push_back(shell::app_state().last_frame_tick); }
    static DWORD __stdcall event(DWORD code, DWORD parameter, DWORD source, void* data) {
        events_.push_back({code, parameter, source, data});
        return 1;
    }
    struct Event {
        DWORD code, parameter, source;
        void* data;
        bool operator==(const Event&) const = default;
    };
    static inline std::vector<DWORD> frames_;
    static inline std::vector<Event> events_;
};

BOOL yes() { return TRUE; }

// Blocks in use in the memory manager's heap.
size_t busy_heap_blocks() {
    HANDLE heap = memory_get_heaphandle();
    PROCESS_HEAP_ENTRY entry{};
    size_t busy = 0;
    HeapLock(heap);
    while (HeapWalk(heap, &entry))
        if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) ++busy;
    HeapUnlock(heap);
    return busy;
}

int g_inner = 99;
void __stdcall reentering_frame() { g_inner = shell::idle_step(); }
int g_started = 0;
void __stdcall count_start(unsigned, void*) { ++g_started; }
// Asks once to end: a loaded machine may run another frame before the quit message.
void __stdcall exit_frame() {
    if (!application_is_exiting()) application_exit(1);
}
int g_pretranslated[2] = {0, 0};
LRESULT counting(int index, HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == shell::WM_SIM_PRETRANSLATE) ++g_pretranslated[index];
    return DefWindowProcA(w, m, wp, lp);
}
LRESULT CALLBACK counting0(HWND w, UINT m, WPARAM wp, LPARAM lp) { return counting(0, w, m, wp, lp); }
LRESULT CALLBACK counting1(HWND w, UINT m, WPARAM wp, LPARAM lp) { return counting(1, w, m, wp, lp); }

TEST_F(Application, HiddenFramesAreThrottledAndVisibleFramesRunEveryStep) {
    shell::app_state().callbacks.frame_callback = frame;
    const DWORD start = GetTickCount();
    size_t idle = 0;
    while (frames_.size() < 4 && GetTickCount() - start < 10000) {
        if (shell::idle_step() == shell::kIdleNoFrame) ++idle;
    }
    ASSERT_EQ(4u, frames_.size());
    EXPECT_GE(idle, 1u) << "the first step only starts the pacing";
    for (size_t i = 1; i < frames_.size(); ++i) EXPECT_GE(frames_[i] - frames_[i - 1], 32u);

    frames_.clear();
    shell::application_seams().main_window.exists = yes;
    shell::application_seams().main_window.is_visible = yes;
    for (int i = 0; i < 50; ++i) EXPECT_EQ(shell::kIdleFrame, shell::idle_step());
    EXPECT_EQ(50u, frames_.size());
}

TEST_F(Application, IdleStepWithoutFrameCallbackOrReenteredRunsNoFrame) {
    shell::app_state().busy = 1;  // busy counts as visible
    EXPECT_EQ(shell::kIdleNoFrame, shell::idle_step());
    shell::app_state().callbacks.frame_callback = reentering_frame;
    EXPECT_EQ(shell::kIdleFrame, shell::idle_step());
    EXPECT_EQ(shell::kIdleReentered, g_inner);
}

TEST_F(Application, RunFlagZeroEndsTheLoopAfterOneTurnAndTheStartChainRunsOnce) {
    platform::chain_system_init();
    chain_insert(30, count_start);
    shell::app_state().run_flag = 0;
    EXPECT_EQ(0u, shell::main_loop());
    EXPECT_EQ(1, g_started);
    EXPECT_EQ(nullptr, shell::app_state().idle_hook);
    EXPECT_EQ(1u, application_is_exiting());
    platform::chain_system_shutdown();
}

TEST_F(Application, CursorCountdownFallsOnTimerTicksAndTheIdleStepHidesTheCursor) {
    shell::ApplicationState& s = shell::app_state();
    s.hide_countdown = 2;
    for (int i = 0; i < 3; ++i) shell::cursor_timer_proc(0, 0, 0, 0, 0);
    EXPECT_EQ(0, s.hide_countdown);
    s.cursor_auto_hide = 0;
    shell::idle_step();
    EXPECT_EQ(0, s.hide_countdown) << "CursorAutoHide 0 never hides";
    s.cursor_auto_hide = 1;
    shell::idle_step();
    EXPECT_EQ(-1, s.hide_countdown);
    shell::cursor_timer_proc(0, 0, 0, 0, 0);
    EXPECT_EQ(-1, s.hide_countdown);
    s.hide_countdown = 100;  // as mouse input sets it
    s.wait_shown = 1;
    shell::cursor_timer_proc(0, 0, 0, 0, 0);
    EXPECT_EQ(100, s.hide_countdown) << "no countdown under the wait cursor";
}

TEST_F(Application, WaitCursorNests) {
    application_show_wait(1);
    application_show_wait(1);
    application_show_wait(0);
    EXPECT_EQ(1, shell::app_state().wait_shown);
    application_show_wait(0);
    EXPECT_EQ(0, shell::app_state().wait_shown);
}

// The main window's command and record handling as the host sees it, on a plain window.
LRESULT CALLBACK event_window(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COMMAND) {
        shell::application_notify_host_ex(static_cast<DWORD>(wp) & 0xFFFFFF, static_cast<DWORD>(lp),
                                          static_cast<DWORD>(wp) >> 24, nullptr);
        return 0;
    }
    if (m == shell::WM_SIM_EVENT)
        return shell::application_event_deliver(shell::application_event_take(wp), static_cast<DWORD>(lp));
    return DefWindowProcA(w, m, wp, lp);
}

TEST_F(Application, EventsReachTheHostThroughTheMainLoop) {
    platform::chain_system_init();
    HWND window = CreateWindowA("STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(event_window));
    shell::app_state().main_window = window;
    shell::application_seams().main_window.exists = yes;
    const APPOPEN callbacks{nullptr, nullptr, exit_frame, event};
    application_open(&callbacks);
    int data = 0;
    application_event(0x2002A, 7, nullptr);
    application_event(0x10744, 8, &data);
    application_event_source(0x30, 9, 5, nullptr);
    application_event_source(0x31, 10, 6, &data);
    application_event_immediate(0x32, 11);
    EXPECT_EQ((std::vector<Event>{{0x32, 11, 0, nullptr}}), events_) << "sent at once";
    shell::main_loop();
    const std::vector<Event> expected{{0x32, 11, 0, nullptr},   {0x2002A, 7, 0, nullptr}, {0x10744, 8, 0, &data},
                                      {0x30, 9, 5, nullptr},    {0x31, 10, 6, &data},     {4362, 1, 0, nullptr}};
    EXPECT_EQ(expected, events_);
    DestroyWindow(window);
    platform::chain_system_shutdown();

    // Without a main window nothing is posted, not even to this thread; a post to a
    // window that is gone fails and frees its record.
    const size_t blocks = busy_heap_blocks();
    shell::app_state().main_window = nullptr;
    EXPECT_EQ(0u, application_event(0x10744, 1, &data));
    EXPECT_EQ(0u, application_event_source(0x31, 2, 6, nullptr));
    shell::app_state().main_window = window;
    EXPECT_EQ(0u, application_event(0x10744, 3, &data));
    EXPECT_EQ(blocks, busy_heap_blocks()) << "every record was freed";
    MSG left;
    EXPECT_FALSE(PeekMessageA(&left, nullptr, shell::WM_SIM_EVENT, shell::WM_SIM_EVENT, PM_REMOVE));
    EXPECT_FALSE(PeekMessageA(&left, nullptr, WM_COMMAND, WM_COMMAND, PM_REMOVE));
}

// What a hand-over under load does: every event handled posts the next, and the
// handler takes a millisecond. The loop must still reach its idle step (frames)
// and see the exit that a frame asks for, long before the flood would end.
std::atomic<bool> g_flooding{false};
std::atomic<int> g_flood_frames{0};
DWORD __stdcall flood_event(DWORD, DWORD, DWORD, void*) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 1) {
    }
    if (g_flooding) application_event(0x2002A, 0, nullptr);
    return 1;
}
void __stdcall flood_frame() {
    if (++g_flood_frames == 20) application_exit(1);
}
DWORD WINAPI end_flood(void* done) {
    // The watchdog: a loop that never reaches its idle step ends once the flood does.
    WaitForSingleObject(static_cast<HANDLE>(done), 10000);
    g_flooding = false;
    return 0;
}

TEST_F(Application, PostedMessagesThatNeverStopLeaveTheIdleStepAndTheExitTheirTurns) {
    platform::chain_system_init();
    HWND window = CreateWindowA("STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(event_window));
    shell::app_state().main_window = window;
    shell::application_seams().main_window.exists = yes;
    shell::application_seams().main_window.is_visible = yes;
    const APPOPEN callbacks{nullptr, nullptr, flood_frame, flood_event};
    application_open(&callbacks);
    g_flooding = true;
    g_flood_frames = 0;
    for (int i = 0; i < 8; ++i) application_event(0x2002A, 0, nullptr);  // several outstanding, as before
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE watchdog = CreateThread(nullptr, 0, end_flood, done, 0, nullptr);
    const DWORD start = GetTickCount();
    EXPECT_EQ(0u, shell::main_loop());
    const DWORD took = GetTickCount() - start;
    const bool still_flooding = g_flooding;
    g_flooding = false;
    SetEvent(done);
    WaitForSingleObject(watchdog, INFINITE);
    CloseHandle(watchdog);
    CloseHandle(done);
    EXPECT_TRUE(still_flooding) << "the loop ended only when the posts stopped, after " << took << " ms";
    EXPECT_GE(g_flood_frames.load(), 20);
    EXPECT_LT(took, 5000u);
    MSG left;
    while (PeekMessageA(&left, nullptr, 0, 0, PM_REMOVE)) {
    }
    DestroyWindow(window);
    platform::chain_system_shutdown();
}

// A look for input held over the loop's turn (the transport's hand-over holds the host's): what the loop
// did, in order, and when it ended the look.
std::vector<std::string> g_look_log;
int g_look_frames = 0;
bool g_look_visible = true;
HWND g_look_window = nullptr;
BOOL look_visible() { return g_look_visible; }
void look_end() { g_look_log.push_back("end"); }
LRESULT CALLBACK look_window(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_APP) return g_look_log.push_back("message"), 0;
    return DefWindowProcA(w, m, wp, lp);
}
void __stdcall look_frame() {
    const int n = ++g_look_frames;
    g_look_log.push_back("frame " + std::to_string(n));
    if (n > 1) platform::main_look_release();  // the look resumes, as the host's next look does
    if (n == 1) PostMessageA(g_look_window, WM_APP, 0, 0);  // a message for the next turn
    if (n == 3) g_look_visible = false;                     // hidden: the next idle step runs no frame
    if (n < 4)
        platform::main_look_hold(look_end);
    else if (!application_is_exiting())
        application_exit(1);
}

// The loop ends a look held over its turn wherever the main thread goes elsewhere than straight back to it:
// before a window message (its handler may run a loop of its own or wait, and meanwhile a request would
// post nothing) and after an idle step without a frame (the loop may sleep next); a turn with nothing to do
// comes back to the frame with the look still held.
TEST_F(Application, TheLoopEndsALookHeldOverItsTurnBeforeAMessageAndAfterAnIdleStepWithoutAFrame) {
    g_look_window = CreateWindowA("STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrA(g_look_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(look_window));
    shell::app_state().main_window = g_look_window;
    shell::application_seams().main_window.exists = yes;
    shell::application_seams().main_window.is_visible = look_visible;
    shell::app_state().callbacks.frame_callback = look_frame;
    EXPECT_EQ(0u, shell::main_loop());
    const std::vector<std::string> expected{"frame 1", "end", "message", "frame 2", "frame 3", "end", "frame 4"};
    EXPECT_EQ(expected, g_look_log);
    platform::main_look_leave();
    EXPECT_EQ(expected, g_look_log) << "nothing held after the loop";
    DestroyWindow(g_look_window);
}

TEST_F(Application, DuringAChildWindowsMoveLoopATimerTakesTheIdleStep) {
    HWND window = CreateWindowA("STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    shell::app_state().main_window = window;
    shell::app_state().callbacks.frame_callback = frame;
    shell::application_seams().main_window.exists = yes;
    shell::application_seams().main_window.is_visible = yes;
    // What a modal move or size loop does: it only dispatches messages, here
    // for the time given or until `enough` frames ran.
    auto modal_loop = [](DWORD ms, size_t enough = SIZE_MAX) {
        frames_.clear();
        const DWORD start = GetTickCount();
        MSG m;
        while (GetTickCount() - start < ms && frames_.size() < enough) {
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
            Sleep(1);
        }
        return frames_.size();
    };
    EXPECT_EQ(0u, modal_loop(100)) << "no move loop, no timer";
    shell::child_size_move_set(true);
    EXPECT_LE(3u, modal_loop(10000, 3)) << "one dispatch round may run more than one";
    EnableWindow(window, FALSE);
    EXPECT_EQ(0u, modal_loop(100)) << "a disabled main window takes no idle step";
    EnableWindow(window, TRUE);
    shell::child_size_move_set(false);
    EXPECT_EQ(0u, modal_loop(100)) << "the timer ends with the loop";
    DestroyWindow(window);
}

TEST_F(Application, HexTextBothWays) {
    BYTE bytes[2] = {0x11, 0x22};
    EXPECT_EQ(0u, ascii_to_blob("0AFF", bytes, 2));
    EXPECT_EQ(0x0A, bytes[0]);
    EXPECT_EQ(0xFF, bytes[1]);
    bytes[0] = bytes[1] = 0x33;
    EXPECT_EQ(0xFFFFFFFFu, ascii_to_blob("0aFF", bytes, 2));
    EXPECT_EQ(0x33, bytes[0]) << "stopped at the second character";
    EXPECT_EQ(0xFFFFFFFFu, ascii_to_blob("F0G0", bytes, 2));
    EXPECT_EQ(0xF0, bytes[0]) << "converted bytes stay written";
    EXPECT_EQ(0u, ascii_to_blob("zz", bytes, 0));
    char text[8];
    const BYTE in[] = {0x0A, 0xFF, 0x00};
    EXPECT_EQ(0u, blob_to_ascii(in, 3, text));
    EXPECT_STREQ("0AFF00", text);
}

TEST_F(Application, UrlParameters) {
    shell::system_queries().user_default_lcid = [] { return LCID{0x409}; };
    shell::system_queries().time_zone_bias = [](long*) { return false; };
    char buffer[512] = "";
    EXPECT_EQ(S_OK, application_url_parameters_get(nullptr, 0x0101, buffer, sizeof buffer));
    EXPECT_STREQ("?product=Velatrix v3&ver=3.00&bld=3.00&contextID=0101&lcid=0409", buffer);
    shell::system_queries().time_zone_bias = [](long* bias) { return *bias = -60, true; };
    lstrcpyA(buffer, "http://x/");
    EXPECT_EQ(S_OK, application_url_parameters_get(nullptr, 0x0305, buffer, sizeof buffer));
    EXPECT_STREQ("http://x/&product=Velatrix v3&ver=3.00&bld=3.00&lcid=0409&tbias=-60", buffer);
    char small[20] = "";
    EXPECT_EQ(HRESULT(0x8007007A), application_url_parameters_get(nullptr, 0, small, sizeof small));
}

TEST_F(Application, ModelessDialogsAreOfferedMessagesUntilTheyGo) {
    WNDPROC counting_procs[2] = {counting0, counting1};
    HWND windows[2];
    for (int i = 0; i < 2; ++i) {
        windows[i] = CreateWindowA("STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        SetWindowLongPtrA(windows[i], GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(counting_procs[i]));
        dialog_show_modeless(windows[i], TRUE);
        EXPECT_TRUE(IsWindowVisible(windows[i]));
    }
    MSG message{nullptr, WM_NULL, 0, 0, 0, {}};
    dialog_pretranslate_message(&message);
    DestroyWindow(windows[0]);  // destroyed without being hidden
    dialog_pretranslate_message(&message);
    EXPECT_EQ(1, g_pretranslated[0]);
    EXPECT_EQ(2, g_pretranslated[1]);
    dialog_show_modeless(windows[1], FALSE);
    EXPECT_FALSE(IsWindowVisible(windows[1]));
    dialog_pretranslate_message(&message);
    EXPECT_EQ(2, g_pretranslated[1]) << "a hidden dialog left the registry";
    DestroyWindow(windows[1]);
}

TEST_F(Application, MessagesGoToTheHostOrToABoxOfTheirOwn) {
    EXPECT_EQ(0, ErrorMsgEx(15, nullptr, 0)) << "no callback, nothing shown";
    shell::app_state().message_callback = app_test::record_message;
    app_test::messages().clear();
    ErrorMsgEx(0, "text", MB_YESNO);
    EXPECT_EQ(std::vector<std::string>{"0:text"}, app_test::messages());

    test_support::clear_message_boxes();
    test_support::set_message_box_answer(IDRETRY);
    EXPECT_EQ(IDRETRY, ErrorMsgExStr("careful", MB_RETRYCANCEL | MB_USERICON));
    test_support::set_message_box_answer(0);
    const auto boxes = test_support::message_boxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("careful", boxes[0].text);
    EXPECT_EQ(UINT(MB_RETRYCANCEL | MB_SETFOREGROUND | MB_TOPMOST | MB_ICONEXCLAMATION), boxes[0].type);
}

TEST_F(Application, BlockUserInputDisablesTheMenuCommands) {
    static std::vector<std::pair<DWORD, DWORD>> calls;
    calls.clear();
    shell::application_seams().menu_attribute_set = [](DWORD command, DWORD attribute) {
        calls.push_back({command, attribute});
    };
    EXPECT_EQ(0u, BlockUserInputSet(1));
    EXPECT_EQ(1u, BlockUserInputGet());
    EXPECT_EQ((std::vector<std::pair<DWORD, DWORD>>{{4098, 2}, {4099, 2}, {4101, 2}}), calls)
        << "4100 stays without a multiplayer session";
    calls.clear();
    EXPECT_EQ(1u, BlockUserInputSet(0));
    EXPECT_EQ((std::vector<std::pair<DWORD, DWORD>>{{4098, 0}, {4099, 0}, {4101, 0}, {4100, 0}}), calls);
}

std::vector<UINT> g_key_messages;
LRESULT CALLBACK key_window_proc(HWND, UINT m, WPARAM, LPARAM) {
    g_key_messages.push_back(m);
    return 7;
}

TEST_F(Application, KeyMessagesFromKeyDownToUnicharGoToTheMainWindowProcedure) {
    g_key_messages.clear();
    shell::application_seams().main_window.window_proc = key_window_proc;
    const struct {
        UINT message;
        LRESULT result;
    } cases[] = {{255, 0}, {256, 7}, {263, 7}, {264, 7}, {265, 7}, {266, 0}};
    for (const auto& c : cases) EXPECT_EQ(c.result, application_process_key_message(c.message, 0, 0)) << c.message;
    EXPECT_EQ((std::vector<UINT>{256, 263, 264, 265}), g_key_messages);
}

TEST_F(Application, GlobalsRecordStartsWithItsInitialValues) {
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&g_ApplicationGlobals);
    EXPECT_EQ(2, bytes[0x11D]);
    EXPECT_EQ(1u, *reinterpret_cast<const DWORD*>(bytes + 0x2C0));
    EXPECT_EQ(0u, *reinterpret_cast<const DWORD*>(bytes + 0x304));
    EXPECT_EQ(1u, application_close());
    EXPECT_EQ(1ull, timer_tickrate());
    const GUID* guid = application_guid_get();
    EXPECT_EQ(0xD5ED99EDu, guid->Data1);
    EXPECT_EQ(0x5C, guid->Data4[7]);
}

// Window placement on scripted monitors, with the saved location in a settings file of the test's own.
class Placement : public Application {
protected:
    void SetUp() override {
        Application::SetUp();
        file_ = test_support::make_temp_dir("placement") + "\\placement.cfg";
        lstrcpyA(shell::app_state().settings_file_path, file_.c_str());
    }
    void TearDown() override {
        standin_graphics2d_reset();
        Application::TearDown();
    }
    RECT client_of(RECT window) {
        RECT frame{0, 0, 0, 0};
        AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, TRUE);
        return {window.left - frame.left, window.top - frame.top, window.right - frame.right,
                window.bottom - frame.bottom};
    }
    std::string file_;
};

bool rect_is(const RECT& r, LONG l, LONG t, LONG w, LONG h) {
    return r.left == l && r.top == t && r.right - r.left == w && r.bottom - r.top == h;
}

TEST_F(Placement, DefaultRectangleIsCentredOnTheCandidate) {
    struct Case {
        std::vector<STANDIN_G2D_DEVICE> monitors;
        DWORD code;
        LONG left, top, width, height;  // client area
    };
    const Case cases[] = {
        {{{{0, 0, 1024, 768}, 32, "\\\\.\\DISPLAY1"}}, 0, 128, 96, 768, 576},
        {{{{0, 0, 1920, 1080}, 32, "\\\\.\\DISPLAY1"}}, 0, 448, 180, 1024, 720},
        {{{{-1280, 0, 0, 1024}, 32, "\\\\.\\DISPLAY2"}, {{0, 0, 1600, 900}, 32, "\\\\.\\DISPLAY1"}},
         0, 288, 90, 1024, 720},
        {{{{0, 0, 1920, 1080}, 32, "\\\\.\\DISPLAY1"}, {{1920, 0, 3840, 1080}, 24, "\\\\.\\DISPLAY2"}},
         shell::kMonitor24Bit, 0, 0, 0, 0},
        {{{{0, 0, 800, 600}, 32, "\\\\.\\DISPLAY1"}}, shell::kMonitorNone, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        app_test::script_monitors(c.monitors);
        RECT rect{};
        EXPECT_EQ(c.code, shell::choose_window_placement(nullptr, &rect)) << c.width;
        if (c.code == 0) {
            const RECT client = client_of(rect);
            EXPECT_TRUE(rect_is(client, c.left, c.top, c.width, c.height))
                << client.left << "," << client.top << " " << client.right - client.left << "x"
                << client.bottom - client.top;
        }
    }
}

TEST_F(Placement, SavedLocationIsKeptInsideTheVirtualScreenAndReplacedOutsideIt) {
    app_test::script_monitors({{{0, 0, 1920, 1080}, 32, "\\\\.\\DISPLAY1"}, {{1920, 0, 3200, 1024}, 32, "\\\\.\\DISPLAY2"}});
    WritePrivateProfileStringA("MAIN", "Location", "10,20,810,620,\\\\.\\DISPLAY2", file_.c_str());
    RECT rect{};
    ASSERT_EQ(0u, shell::choose_window_placement(nullptr, &rect));
    EXPECT_TRUE(rect_is(rect, 1930, 20, 800, 600)) << "moved by the named monitor's work area";

    // Outside: the named monitor is not the primary, the candidate is: centred on the primary.
    WritePrivateProfileStringA("MAIN", "Location", "5000,20,5800,620,\\\\.\\DISPLAY2", file_.c_str());
    ASSERT_EQ(0u, shell::choose_window_placement(nullptr, &rect));
    EXPECT_TRUE(rect_is(client_of(rect), 448, 180, 1024, 720));

    // Full screen reads the other key.
    WritePrivateProfileStringA("DISPLAY", "Fullscreen", "true", file_.c_str());
    WritePrivateProfileStringA("MAIN", "LocationFullScreen", "0,0,1280,1024,\\\\.\\DISPLAY2", file_.c_str());
    ASSERT_EQ(0u, shell::choose_window_placement(nullptr, &rect));
    EXPECT_TRUE(rect_is(rect, 1920, 0, 1280, 1024));
}

}  // namespace
