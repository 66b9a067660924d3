#include "velalink/services/states/sim_running.hxx"

#include "appframe/chains.h"

namespace velalink {
namespace {

constexpr CHAINID kChainFrame = 1;
constexpr CHAINID kChainDialogFrame = 7;
constexpr CHAINID kChainSimEvents = 16;
constexpr uint32_t kQuietTicksNeeded = 12;

bool g_installed = false;
bool g_ever_installed = false;
bool g_running = false;
uint32_t g_quiet_ticks = 0;
// Conditions that hold the simulation stopped while they last.
bool g_hold_a = false, g_hold_playback = false, g_hold_c = false;

void APPFRAME_CALL sim_running_tick(unsigned, void*);
void APPFRAME_CALL sim_running_reset(unsigned, void*);
void APPFRAME_CALL sim_running_event(unsigned code, void* data);

void uninstall() {
    g_installed = false;
    chain_delete(kChainDialogFrame, sim_running_reset);
    chain_delete(kChainFrame, sim_running_tick);
    chain_delete(kChainSimEvents, sim_running_event);
}

void APPFRAME_CALL sim_running_tick(unsigned, void*) {
    if (!g_installed) return;
    if (g_quiet_ticks < kQuietTicksNeeded) {
        ++g_quiet_ticks;
        return;
    }
    if (g_hold_a || g_hold_playback || g_hold_c) {
        sim_running_stop();
    } else if (!g_running) {
        g_running = true;
        chain_execute(kChainSimEvents, kSimEventSimStart, nullptr);
        chain_execute(kChainSimState, 1, nullptr);
    }
}

void APPFRAME_CALL sim_running_reset(unsigned, void*) { sim_running_stop(); }

// The pointer of codes 361 and 369 carries a 32-bit argument.
uint32_t argument(void* data) { return data ? *static_cast<const uint32_t*>(data) : 0; }

void APPFRAME_CALL sim_running_event(unsigned code, void* data) {
    switch (code) {
    case 32: g_hold_a = true; break;
    case 33: g_hold_a = false; break;
    case 55: uninstall(); break;
    case 68:
    case 129:
    case 401: break;
    case 361: g_hold_playback = argument(data) == 2; break;
    case 369: g_hold_c = argument(data) != 0; break;
    default: return;  // the tracker's own 34 and 35 land here
    }
    sim_running_stop();
}

}  // namespace

void sim_running_install() {
    if (g_ever_installed) return;  // not again after it removed itself
    g_ever_installed = g_installed = true;
    chain_insert(kChainDialogFrame, sim_running_reset);
    chain_insert(kChainFrame, sim_running_tick);
    chain_insert(kChainSimEvents, sim_running_event);
}

uint32_t sim_running_get() { return g_running ? 1 : 0; }

void sim_running_stop() {
    if (g_running) {
        g_running = false;
        chain_execute(kChainSimEvents, kSimEventSimStop, nullptr);
        chain_execute(kChainSimState, 0, nullptr);
    }
    g_quiet_ticks = 0;
}

}  // namespace velalink
