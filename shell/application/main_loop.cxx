// The main loop, its idle step with the frame pacing and the cursor auto-hide,
// the foreground-idle hook and the multimedia timer's procedure.
#include "appframe/application.h"
#include "appframe/chains.h"
#include "modules/globaldata.h"
#include "platform/threads/main_turn.hxx"
#include "shell/application/application_seams.hxx"
#include "shell/application/application_state.hxx"
#include "shell/application/modal_idle.hxx"

namespace shell {
namespace {

constexpr CHAINID kLoopStartChain = 30;
constexpr DWORD kThrottleMs = 32;
constexpr DWORD kNoFrameSleepMs = 20;
constexpr DWORD kInactiveTurnsPerVisibilityCheck = 30;
// What one turn may spend on messages before its idle step (platform::kTurnMessageBudgetUs, or until the
// host's frame is due): a thread that keeps posting (client requests under load) must not keep the frame,
// or the check for exit, from running. The last message taken may run over.
constexpr unsigned kTurnMostMessages = 256;

LONGLONG counter_now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}


void end_loop() {
    ApplicationState& s = app_state();
    ClipCursor(nullptr);
    if (s.idle_hook) UnhookWindowsHookEx(s.idle_hook);
    s.idle_hook = nullptr;
}

// Removes and handles waiting messages until none is left or the turn is spent
// (its budget, or the host's frame due first). False when the quit message came
// (the loop ends); *more says whether messages were left waiting.
bool take_turn_messages_within(bool* more) {
    *more = false;
    MSG message;
    for (unsigned taken = 0;; ++taken) {
        if (taken >= kTurnMostMessages || (taken && platform::main_turn_spent(counter_now()))) {
            *more = true;
            // Posted messages come before the quit message: while some wait, it is looked for alone.
            if (PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return platform::main_look_leave(), false;
            return true;
        }
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) return true;
        // A handler may take the main thread for long (a loop of its own, a wait): a look held over this turn
        // ends first, and what arrives meanwhile posts its wake-up.
        platform::main_look_leave();
        if (message.message == WM_QUIT) return false;
        if (!main_window_object_exists()) continue;  // no window to take it yet
        const MainWindowSeam& window = application_seams().main_window;
        if (window.pretranslate_message && window.pretranslate_message(&message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

bool take_turn_messages(bool* more) {
    platform::main_turn_begin(counter_now());
    const bool go_on = take_turn_messages_within(more);
    platform::main_turn_end();
    return go_on;
}

void cursor_auto_hide() {
    ApplicationState& s = app_state();
    // The countdown first: GetCapture costs a wineserver round trip on every turn of the loop.
    if (s.hide_countdown != 0 || main_window_mode() != 0 || !s.cursor_auto_hide || GetCapture()) return;
    if (InterlockedCompareExchange(&s.hide_countdown, -1, 0) != 0) return;
    const int mode = GetGlobalVars()->GetCursorMode();
    if (mode == 0 || mode == 2) SetCursor(nullptr);
}

// Idle step without the re-entry guard's result: the frame, paced.
int paced_frame() {
    ApplicationState& s = app_state();
    APP_FRAME_CALLBACK frame = s.callbacks.frame_callback;
    if (application_visible()) {
        if (!frame) return kIdleNoFrame;
        frame();
        return kIdleFrame;
    }
    const DWORD now = GetTickCount();
    if (!(s.throttle_started & 1)) {
        s.last_frame_tick = now;
        s.throttle_started |= 1;
    }
    if (now - s.last_frame_tick < kThrottleMs) return kIdleNoFrame;
    s.last_frame_tick = now;
    if (!frame) return kIdleNoFrame;
    frame();
    return kIdleFrame;
}

bool modal_idle_wanted() {
    const ApplicationState& s = app_state();
    return s.child_size_move && s.main_window && IsWindowEnabled(s.main_window);
}

}  // namespace

int idle_step() {
    ApplicationState& s = app_state();
    if (s.idle_reentry) return kIdleReentered;
    s.idle_reentry = 1;
    const int result = paced_frame();
    s.idle_reentry = 0;
    cursor_auto_hide();
    return result;
}

LRESULT CALLBACK foreground_idle_hook(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HC_ACTION && modal_idle_wanted()) {
        MSG message;
        while (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) idle_step(), platform::main_look_leave();
        PostMessageA(nullptr, WM_NULL, 0, 0);
    }
    return CallNextHookEx(app_state().idle_hook, code, wparam, lparam);
}

// Wine never calls the foreground-idle hook; its modal loops do dispatch
// timers, so a thread timer takes the same idle step while a child window's
// move or size loop runs.
namespace {
UINT_PTR g_modal_timer = 0;
void CALLBACK modal_idle_timer(HWND, UINT, UINT_PTR, DWORD) {
    // The modal loop goes back to its own wait: a look held over the step ends with it.
    if (modal_idle_wanted()) idle_step(), platform::main_look_leave();
}
}  // namespace

void child_size_move_set(bool on) {
    ApplicationState& s = app_state();
    InterlockedExchange(&s.child_size_move, on ? 1 : 0);
    if (on && !g_modal_timer) g_modal_timer = SetTimer(nullptr, 0, 10, modal_idle_timer);
    if (!on && g_modal_timer) {
        KillTimer(nullptr, g_modal_timer);
        g_modal_timer = 0;
    }
}

DWORD main_loop() {
    ApplicationState& s = app_state();
    s.idle_hook = SetWindowsHookExA(WH_FOREGROUNDIDLE, foreground_idle_hook, nullptr, GetCurrentThreadId());
    chain_execute(kLoopStartChain, 0, nullptr);
    if (s.run_flag == 0) application_exit(1);
    for (;;) {
        bool more = false;
        if (!take_turn_messages(&more)) {
            end_loop();
            return 0;
        }
        if (s.exiting) PostQuitMessage(0);
        const int idle = idle_step();
        // Only a frame callback (the host's pacing) goes straight back to a look held over the turn: without
        // one the loop may sleep next.
        if (idle != kIdleFrame) platform::main_look_leave();
        const bool active = main_window_is_active();
        // With messages left waiting the next turn takes them at once.
        if (idle == kIdleNoFrame && !more)
            Sleep(kNoFrameSleepMs);
        else if (!active)
            Sleep(0);
        if (active) continue;
        if (++s.inactive_turns > kInactiveTurnsPerVisibilityCheck) {
            main_window_update_visibility();
            s.inactive_turns = 0;
        }
    }
}

void CALLBACK cursor_timer_proc(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
    ApplicationState& s = app_state();
    if (main_window_object_exists()) {
        const int mode = main_window_mode();
        if ((mode == 0 || mode == 1) && application_seams().mouse_poll_post) application_seams().mouse_poll_post();
    }
    if (s.wait_shown) return;
    for (;;) {
        const LONG value = s.hide_countdown;
        if (value == 0 || value == -1) return;
        if (InterlockedCompareExchange(&s.hide_countdown, value - 1, value) == value) return;
    }
}

}  // namespace shell

APPFRAME_API void APPFRAME_CALL application_frame_due(DWORD frame_due_us) {
    platform::main_turn_frame_due(shell::counter_now() +
                                  LONGLONG(frame_due_us) * platform::performance_counter_frequency() / 1000000);
}
