// Stand-in for the simulation scheduler's hold of the VelaLink server's frame
// callback: the frames run only through standin_simscheduler_run_frames, each
// 1/30 s of simulation time (GetElapsedSimTimeSec).
#include <algorithm>
#include <mutex>
#include <vector>

#include "standins/log/module_log.hxx"
#include "standins/simscheduler/control.h"
#include "standins/simscheduler/velalink_control.h"

namespace {
std::mutex g_mutex;
ISimulateCallback* g_callback = nullptr;
std::vector<STANDIN_FRAME_LISTENER> g_listeners;
}  // namespace

MODULE_FUNCTION void MODULE_CALL SimScheduler_RegisterVelaLink(ISimulateCallback* callback) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_callback = callback;
    }
    standin::log_call("simscheduler", callback ? "SimScheduler_RegisterVelaLink(callback)"
                                               : "SimScheduler_RegisterVelaLink(null)");
}

MODULE_FUNCTION ISimulateCallback* MODULE_CALL standin_simscheduler_velalink_callback(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_callback;
}

MODULE_FUNCTION void MODULE_CALL standin_simscheduler_run_frames(DWORD frames) {
    for (DWORD i = 0; i < frames; ++i) {
        standin_simscheduler_set_elapsed_sim_time(GetElapsedSimTimeSec() + 1.0 / 30.0);
        ISimulateCallback* callback;
        std::vector<STANDIN_FRAME_LISTENER> listeners;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            callback = g_callback;
            listeners = g_listeners;
        }
        for (STANDIN_FRAME_LISTENER listener : listeners) listener();
        // The callback may unregister itself: it is looked up again every frame.
        if (callback) callback->vtbl->Simulate(callback);
    }
}

MODULE_FUNCTION void MODULE_CALL standin_simscheduler_add_frame_listener(STANDIN_FRAME_LISTENER listener) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (listener && std::find(g_listeners.begin(), g_listeners.end(), listener) == g_listeners.end())
        g_listeners.push_back(listener);
}

MODULE_FUNCTION void MODULE_CALL standin_simscheduler_remove_frame_listener(STANDIN_FRAME_LISTENER listener) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_listeners.erase(std::remove(g_listeners.begin(), g_listeners.end(), listener), g_listeners.end());
}
