// Stand-in for the multiplayer module: one scripted session, hosted or joined,
// active or pending; its start logged.
#include <mutex>

#include "standins/log/module_log.hxx"
#include "standins/multiplayer/control.h"

namespace {

constexpr const char* kModule = "multiplayer";

enum class State { none, pending, active };

class Session final : public IMultiplayerSession {
public:
    BOOL IsSessionActive() override {
        std::lock_guard<std::mutex> lock(mutex);
        return state == State::active;
    }
    BOOL IsHost() override {
        std::lock_guard<std::mutex> lock(mutex);
        return state == State::active && host;
    }
    const MultiplayerHostSettings* GetHostSettings() override {
        std::lock_guard<std::mutex> lock(mutex);
        return state == State::active && host ? &host_settings : nullptr;
    }
    const MultiplayerSessionDescription* GetSessionDescription() override {
        std::lock_guard<std::mutex> lock(mutex);
        return state == State::active && !host ? &description : nullptr;
    }
    BOOL IsSessionPending() override {
        std::lock_guard<std::mutex> lock(mutex);
        return state == State::pending;
    }
    void StartPendingSession() override {
        bool started;
        {
            std::lock_guard<std::mutex> lock(mutex);
            started = state == State::pending;
            if (started) state = State::active;
        }
        standin::log_call(kModule, started ? "StartPendingSession()" : "StartPendingSession() without pending session");
    }

    void script(bool hosts, BOOL decorations, DWORD flags, BOOL pending) {
        std::lock_guard<std::mutex> lock(mutex);
        state = pending ? State::pending : State::active;
        host = hosts;
        host_settings.window_decorations = decorations;
        description.flags = flags;
    }

    std::mutex mutex;
    State state = State::none;
    bool host = false;
    MultiplayerHostSettings host_settings = {FALSE};
    MultiplayerSessionDescription description = {0};
};

Session g_session;

}  // namespace

STANDIN_MODULE_ENTRY_POINTS(multiplayer)

MODULE_FUNCTION IMultiplayerSession* MODULE_CALL MultiplayerGet(void) {
    return standin_log_initialised(kModule) ? &g_session : nullptr;
}

MODULE_FUNCTION void MODULE_CALL standin_multiplayer_host_session(BOOL window_decorations, BOOL pending) {
    g_session.script(true, window_decorations, 0, pending);
}

MODULE_FUNCTION void MODULE_CALL standin_multiplayer_join_session(DWORD description_flags, BOOL pending) {
    g_session.script(false, FALSE, description_flags, pending);
}

MODULE_FUNCTION void MODULE_CALL standin_multiplayer_end_session(void) {
    std::lock_guard<std::mutex> lock(g_session.mutex);
    g_session.state = State::none;
}
