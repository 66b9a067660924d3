// Stand-in for the multiplayer module: one scripted session, hosted or joined,
// active or pending; its start logged.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "standins/log/module_log.hxx"
#include "standins/multiplayer/control.h"

namespace {

constexpr const char* kModule = "multiplayer";

enum class State { none, pending, active };

class Racer final : public IMultiplayerRacer {
public:
    Racer(std::string racer_name, WORD player, DWORD number)
        : name(std::move(racer_name)), player_id(player), player_number(number) {}
    const char* GetName() override { return name.c_str(); }
    DWORD GetPlayerNumber() override { return player_number; }

    std::string name;
    WORD player_id;
    DWORD player_number;
};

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

    DWORD GetSessionKind() override {
        std::lock_guard<std::mutex> lock(mutex);
        return kind;
    }
    DWORD GetRacerCount() override {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<DWORD>(racers.size());
    }
    IMultiplayerRacer* GetRacer(DWORD index) override {
        std::lock_guard<std::mutex> lock(mutex);
        return index < racers.size() ? &racers[index] : nullptr;
    }
    IMultiplayerRacer* GetFirstRacerOfPlayer(WORD player_id) override {
        std::lock_guard<std::mutex> lock(mutex);
        for (Racer& racer : racers)
            if (racer.player_id == player_id) return &racer;
        return nullptr;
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
    DWORD kind = MULTIPLAYER_KIND_LAN;
    std::vector<Racer> racers;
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

MODULE_FUNCTION void MODULE_CALL standin_multiplayer_set_kind(DWORD kind) {
    std::lock_guard<std::mutex> lock(g_session.mutex);
    g_session.kind = kind;
}

MODULE_FUNCTION void MODULE_CALL standin_multiplayer_add_racer(const char* name, WORD player_id, DWORD player_number) {
    std::lock_guard<std::mutex> lock(g_session.mutex);
    g_session.racers.emplace_back(name ? name : "", player_id, player_number);
}

MODULE_FUNCTION void MODULE_CALL standin_multiplayer_clear_racers(void) {
    std::lock_guard<std::mutex> lock(g_session.mutex);
    g_session.racers.clear();
}
