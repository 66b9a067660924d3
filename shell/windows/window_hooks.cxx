#include "shell/windows/window_hooks.hxx"

#include "modules/menurender.h"
#include "modules/scenario.h"

namespace shell {

WindowHooks& window_hooks() {
    static WindowHooks hooks;
    return hooks;
}

HWND main_window() { return window_hooks().main_window ? window_hooks().main_window() : nullptr; }

HINSTANCE host_instance() {
    return window_hooks().host_instance ? window_hooks().host_instance() : GetModuleHandleA(nullptr);
}

bool application_exiting() { return window_hooks().is_exiting && window_hooks().is_exiting(); }

bool main_window_in_size_move() {
    return window_hooks().main_window_in_size_move && window_hooks().main_window_in_size_move();
}

void main_window_set_mode(int kind, bool on) {
    if (window_hooks().main_window_set_mode) window_hooks().main_window_set_mode(kind, on ? TRUE : FALSE);
}

void error_message(DWORD id) {
    if (window_hooks().error_message) window_hooks().error_message(id, nullptr, 0);
}

void draw_menus(AWIND* window) { DrawMenus(window); }

bool scenario_merge_saving() { return Scenario_MergeSaving() != FALSE; }

}  // namespace shell
