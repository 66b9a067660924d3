// Stand-in for the global-data module: scripted variables, its calls logged.
#include <atomic>

#include "standins/globaldata/control.h"
#include "standins/log/module_log.hxx"
#include "standins/support/sim_events.hxx"

namespace {

class GlobalVars final : public IGlobalVars {
public:
    // The first query: the pause state while paused, else the scripted mode.
    int GetCursorMode() override { return paused.load() ? 1 : cursor_mode.load(); }
    int GetUserInterfaceMode() override { return user_interface_mode.load(); }
    int GetUserInterfaceSubMode() override { return user_interface_sub_mode.load(); }
    int IsBusy() override { return busy.load(); }
    int GetMouseCaptured() override { return mouse_captured.load(); }
    BOOL GetHitsPassThrough() override { return hits_pass_through.load() ? TRUE : FALSE; }

    std::atomic<int> cursor_mode{0};
    std::atomic<bool> paused{false};
    std::atomic<int> user_interface_mode{0};
    std::atomic<int> user_interface_sub_mode{0};
    std::atomic<int> busy{0};
    std::atomic<int> mouse_captured{0};
    std::atomic<bool> hits_pass_through{false};
};

GlobalVars g_vars;
std::atomic<bool> g_loading_complete{true};
std::atomic<bool> g_loading{false};

}  // namespace

STANDIN_MODULE_ENTRY_POINTS(globaldata)

MODULE_FUNCTION IGlobalVars* MODULE_CALL GetGlobalVars(void) { return &g_vars; }

MODULE_FUNCTION void MODULE_CALL startup_scenario_load(int flag1, int flag2) {
    standin::log_call("globaldata", "startup_scenario_load(%d, %d)", flag1, flag2);
}

MODULE_FUNCTION BOOL MODULE_CALL main_is_loading_complete(void) { return g_loading_complete.load() ? TRUE : FALSE; }

MODULE_FUNCTION void MODULE_CALL standin_globaldata_set_cursor_mode(int mode) { g_vars.cursor_mode.store(mode); }

MODULE_FUNCTION BOOL MODULE_CALL standin_globaldata_pause(int request) {
    const bool was = g_vars.paused.load();
    const bool now = request == 2 ? !was : request != 0;
    g_vars.paused.store(now);
    standin::log_call("globaldata", "pause(%d) = %d", request, now ? 1 : 0);
    if (now != was) {
        constexpr int kChainPause = 40;
        standin::raise_sim_event(now ? standin::kEventPaused : standin::kEventUnpaused);
        standin::run_chain(kChainPause, now ? 1 : 0, nullptr);
    }
    return now ? TRUE : FALSE;
}

MODULE_FUNCTION BOOL MODULE_CALL standin_globaldata_paused(void) { return g_vars.paused.load() ? TRUE : FALSE; }

MODULE_FUNCTION void MODULE_CALL standin_globaldata_set_user_interface_mode(int mode) {
    g_vars.user_interface_mode.store(mode);
}

MODULE_FUNCTION void MODULE_CALL standin_globaldata_set_user_interface_sub_mode(int mode) {
    g_vars.user_interface_sub_mode.store(mode);
}

MODULE_FUNCTION void MODULE_CALL standin_globaldata_set_loading_complete(BOOL complete) {
    g_loading_complete.store(complete != 0);
}

MODULE_FUNCTION BOOL MODULE_CALL main_is_loading(void) { return g_loading.load() ? TRUE : FALSE; }

MODULE_FUNCTION void MODULE_CALL standin_globaldata_set_busy(int busy, BOOL loading) {
    g_vars.busy.store(busy);
    g_loading.store(loading != 0);
}

MODULE_FUNCTION void MODULE_CALL standin_globaldata_set_mouse(int mouse_captured, BOOL hits_pass_through) {
    g_vars.mouse_captured.store(mouse_captured);
    g_vars.hits_pass_through.store(hits_pass_through != 0);
}
