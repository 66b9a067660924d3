// Stand-in for the managed-UI module: its calls, logged, and a scripted active window.
#include <atomic>

#include "standins/log/module_log.hxx"
#include "standins/managedui/control.h"
#include "standins/support/sim_events.hxx"

namespace {
constexpr const char* kModule = "managedui";
std::atomic<HWND> g_active_window{nullptr};
}  // namespace

MODULE_FUNCTION void MODULE_CALL InitializeManagedUI(void) { standin_log_init(kModule, "InitializeManagedUI()"); }

MODULE_FUNCTION void MODULE_CALL DeinitializeManagedUI(void) { standin_log_deinit(kModule, "DeinitializeManagedUI()"); }

MODULE_FUNCTION void MODULE_CALL SetManagedUIWindow(void) { standin::log_call(kModule, "SetManagedUIWindow()"); }

MODULE_FUNCTION void MODULE_CALL UnsetManagedUIWindow(void) { standin::log_call(kModule, "UnsetManagedUIWindow()"); }

MODULE_FUNCTION void MODULE_CALL OpenScenarioStartupDialog(int flag) {
    standin::log_call(kModule, "OpenScenarioStartupDialog(%d)", flag);
}

MODULE_FUNCTION void MODULE_CALL OpenMultiplayerDialog(int flag) {
    standin::log_call(kModule, "OpenMultiplayerDialog(%d)", flag);
}

// The diagrams are made at once (the stand-in draws none) and announced: the event's byte 1, made.
MODULE_FUNCTION void MODULE_CALL GenerateFlightAnalysisDiagrams(void) {
    standin::log_call(kModule, "GenerateFlightAnalysisDiagrams()");
    BYTE generated = 1;
    standin::raise_sim_event(standin::kEventFlightAnalysisDiagramsGenerated, &generated);
}

MODULE_FUNCTION HWND MODULE_CALL GetVLXActiveWindow(BOOL) { return g_active_window.load(); }

MODULE_FUNCTION void MODULE_CALL standin_managedui_set_active_window(HWND window) { g_active_window.store(window); }
