#include "velalink/services/sysevents/system_events.hxx"

#include <cctype>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "appframe/application.h"
#include "appframe/awind.h"
#include "appframe/clock.h"
#include "appframe/memory.h"
#include "modules/globaldata.h"
#include "modules/simscheduler.h"
#include "modules/viewwindow.h"
#include "velalink/services/services.hxx"
#include "velalink/services/states/sim_running.hxx"
#include "velalink/services/sysevents/system_event_hooks.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"
#include "velalink/transport/trace/trace.hxx"

namespace velalink {
namespace {

constexpr CHAINID kChainSimEvents = 16;
constexpr CHAINID kChainMission = 39;
constexpr CHAINID kChainPause = 40;
constexpr CHAINID kChainView = 42;
constexpr CHAINID kChainSound = 14;

uint32_t pause_state_get() {
    // The global-data module's first operation answers the pause state.
    IGlobalVars* vars = GetGlobalVars();
    return vars && vars->GetCursorMode() != 0 ? 1 : 0;
}
uint32_t sim_state_get() { return sim_running_get() != 0 ? 1 : 0; }
uint32_t view_state_get() { return 3; }
uint32_t sound_state_get() { return 0; }

enum class Kind { chain, sim, mission, world };
struct SystemEventEntry {
    const char* name;
    Kind kind;
    uint32_t source;  // chain id, simulator event code or world kind (1 added)
    StateGetter getter;
};

// In the order of the sinks of a session.
const SystemEventEntry kSystemEvents[kSystemEventCount] = {
    {"6Hz", Kind::chain, 5, nullptr},
    {"1sec", Kind::chain, 3, nullptr},
    {"4sec", Kind::chain, 4, nullptr},
    {"Frame", Kind::chain, 1, nullptr},
    {"PauseFrame", Kind::chain, 10, nullptr},
    {"DialogFrame", Kind::chain, 7, nullptr},
    {"Pause", Kind::chain, kChainPause, pause_state_get},
    {"Sim", Kind::chain, kChainSimState, sim_state_get},
    {"View", Kind::chain, kChainView, view_state_get},
    {"Sound", Kind::chain, kChainSound, sound_state_get},
    {"FlightLoaded", Kind::sim, 40, nullptr},
    {"FlightSaved", Kind::sim, 38, nullptr},
    {"FlightPlanActivated", Kind::sim, 288, nullptr},
    {"FlightPlanDeactivated", Kind::sim, 289, nullptr},
    {"AircraftLoaded", Kind::sim, 44, nullptr},
    {"Paused", Kind::sim, 56, nullptr},
    {"Unpaused", Kind::sim, 57, nullptr},
    {"Crashed", Kind::sim, 129, nullptr},
    {"CrashReset", Kind::sim, 130, nullptr},
    {"PositionChanged", Kind::sim, 51, nullptr},
    {"SimStart", Kind::sim, 34, nullptr},
    {"SimStop", Kind::sim, 35, nullptr},
    {"WeatherModeChanged", Kind::sim, 312, nullptr},
    {"MultiplayerSessionEnded", Kind::sim, 405, nullptr},
    {"MultiplayerServerStarted", Kind::sim, 402, nullptr},
    {"MultiplayerClientStarted", Kind::sim, 403, nullptr},
    {"WeaponFired", Kind::sim, 357, nullptr},
    {"WeaponDetonated", Kind::sim, 358, nullptr},
    {"CountermeasureFired", Kind::sim, 359, nullptr},
    {"ObjectDamagedByWeapon", Kind::sim, 360, nullptr},
    {"FlightAnalysisDiagramsGenerated", Kind::sim, 608, nullptr},
    {"PlaybackStateChanged", Kind::sim, 361, nullptr},
    {"RecorderStateChanged", Kind::sim, 368, nullptr},
    {"MissionCompleted", Kind::mission, 0x2C0002, nullptr},
    {"CustomMissionActionExecuted", Kind::mission, 0x2C0005, nullptr},
    {"RaceEnd", Kind::mission, 0x2C0008, nullptr},
    {"RaceLap", Kind::mission, 0x2C0009, nullptr},
    {"FlightSegmentReadyForGrading", Kind::mission, 0x2C000A, nullptr},
    {"ObjectAdded", Kind::world, 1, nullptr},
    {"ObjectRemoved", Kind::world, 0, nullptr},
};

uint32_t name_hash(const char* name) {
    uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        h = 31 * h + static_cast<uint32_t>(toupper(*p));
    return h;
}

// SystemEventNameMap: name (without regard to case) -> place of the sink.
const std::unordered_multimap<uint32_t, int>& name_map() {
    static const std::unordered_multimap<uint32_t, int> map = [] {
        std::unordered_multimap<uint32_t, int> m;
        for (int i = 0; i < kSystemEventCount; ++i) m.emplace(name_hash(kSystemEvents[i].name), i);
        return m;
    }();
    return map;
}

std::map<int32_t, std::unique_ptr<SessionSystemEvents>> g_sessions;

SessionSystemEvents& events_of(ClientSession* session) {
    auto& slot = g_sessions[session->client_number()];
    if (!slot) slot = std::make_unique<SessionSystemEvents>(session);
    return *slot;
}

float requested_sim_rate() {
    switch (SimScheduler_GetRequestedSimSpeed()) {
    case 64: return 0.25f;
    case 128: return 0.5f;
    case 256: return 1.0f;
    case 512: return 2.0f;
    case 1024: return 4.0f;
    case 2048: return 8.0f;
    case 4096: return 16.0f;
    case 8192: return 32.0f;
    case 16384: return 64.0f;
    case 32768: return 128.0f;
    default: return 0.0f;
    }
}

#pragma pack(push, 4)
struct FrameEventReply {
    ReplyHeader header;
    uint32_t group_id;
    uint32_t event_id;
    uint32_t zero;
    float frame_rate;
    float sim_rate;
    uint32_t flags;
};
#pragma pack(pop)
static_assert(sizeof(FrameEventReply) == 36);

void send_frame_event(ChainEventSink& sink) {
    auto* reply = reinterpret_cast<FrameEventReply*>(system_event_message(sizeof(FrameEventReply), REPLY_EVENT_FRAME));
    if (!reply) return;
    const Clock* clock = application_ClockGet();
    const double delta = clock ? clock->frame_delta : 0.0;
    reply->group_id = 0xFFFFFFFF;
    reply->event_id = sink.client_event_id;
    reply->frame_rate = delta != 0.0 ? static_cast<float>(1.0 / delta) : 0.0f;
    reply->sim_rate = requested_sim_rate();
    reply->flags = sink.flags;
    if (trace_level <= TRACE_LEVEL_VERBOSE)
        trace_print(sink.session->client->connection_index(), TRACE_SENT, "EventFrame: %d  %f",
                    static_cast<int>(sink.client_event_id), static_cast<double>(reply->frame_rate));
    system_event_send(*sink.session, reply, sizeof *reply, false);
}

// The view state of the active window's camera, or false without one.
bool view_state(uint32_t* value) {
    AWIND* window = window_get_active_awind();
    auto* camera = window ? static_cast<IViewCamera*>(window->view) : nullptr;
    if (!camera) return false;
    const bool first = camera->ViewStateTest1() != FALSE;
    uint32_t v = camera->ViewStateTest2() ? (first ? 3 : 2) : (first ? 1 : 0);
    if (camera->ViewStateTest3()) v += 4;
    *value = v;
    return true;
}

}  // namespace

// ---- sinks

bool SystemEventSink::Claim(uint32_t event_id, uint32_t sink_flags, SessionSystemEvents* owner) {
    if (subscribed) return false;
    client_event_id = event_id;
    flags = sink_flags;
    session = owner;
    subscribed = 1;
    ++tenure;
    return true;
}

void SystemEventSink::SwitchOn() {
    const uint32_t claim = tenure;
    if (!enabled) {
        enabled = 1;
        if (on_enable() && tenure == claim) enabled = 0;
    }
    if (tenure == claim && subscribed) subscribe();
}

bool SystemEventSink::Unsubscribe() {
    unsubscribe();
    if (enabled) {
        enabled = 0;
        if (on_disable()) return false;
    }
    subscribed = 0;
    client_event_id = 0;
    flags = 0;
    session = nullptr;
    return true;
}

bool SystemEventSink::SetState(uint32_t state) {
    if (state == 0 && enabled) {
        enabled = 0;
        return !on_disable();
    }
    if (state == 1 && !enabled) {
        enabled = 1;
        if (on_enable()) {
            enabled = 0;
            return false;
        }
        return true;
    }
    return state == 0 || state == 1;
}

void ChainEventSink::subscribe() { chain_insert2(chain_id, &ChainEventSink::OnChain, this, nullptr); }
bool ChainEventSink::unsubscribe() {
    chain_delete2(chain_id, &ChainEventSink::OnChain, this, nullptr);
    return false;
}
bool ChainEventSink::on_enable() {
    if (state_getter) OnChain(state_getter());
    return false;
}
void APPFRAME_CALL ChainEventSink::OnChain(unsigned code, void*, void* sink, void*) {
    static_cast<ChainEventSink*>(sink)->OnChain(code);
}

void ChainEventSink::OnChain(unsigned code) {
    if (!enabled || !session) return;
    switch (chain_id) {
    case 1:
    case 10: send_frame_event(*this); return;
    case kChainPause:
    case kChainSimState: system_event_send_event(*this, code, true); return;
    case kChainSound: {
        if (code != 0) return;
        const uint32_t sound = g_ApplicationGlobals.sound_on != 0 ? 1 : 0;
        if (sound == session->last_sound_state) return;
        session->last_sound_state = sound;
        system_event_send_event(*this, sound, true);
        return;
    }
    case kChainView: {
        uint32_t v = 0;
        if (code != 3 || !view_state(&v) || v == session->last_view_state) return;
        session->last_view_state = v;
        system_event_send_event(*this, v, true);
        return;
    }
    default: system_event_send_event(*this, 0, true); return;
    }
}

void SimEventSink::subscribe() { chain_insert2(kChainSimEvents, &SimEventSink::OnSimEvent, this, nullptr); }
bool SimEventSink::unsubscribe() {
    chain_delete2(kChainSimEvents, &SimEventSink::OnSimEvent, this, nullptr);
    return false;
}
void APPFRAME_CALL SimEventSink::OnSimEvent(unsigned code, void* pointer, void* context, void*) {
    auto* sink = static_cast<SimEventSink*>(context);
    if (code != sink->sim_event_code || !sink->enabled || !sink->session) return;
    sim_event_message(*sink, code, pointer);
}

// One chain entry per session however many of its mission sinks are subscribed.
void MissionEventSink::subscribe() {
    chain_delete2(kChainMission, &MissionEventSink::OnMissionEvent, session, nullptr);
    chain_insert2(kChainMission, &MissionEventSink::OnMissionEvent, session, nullptr);
}
bool MissionEventSink::unsubscribe() {
    for (int i = kFirstMissionSink; i < kFirstWorldSink; ++i) {
        const SystemEventSink& other = *session->sinks[i];
        if (&other != this && other.subscribed) return false;
    }
    chain_delete2(kChainMission, &MissionEventSink::OnMissionEvent, session, nullptr);
    return false;
}
void APPFRAME_CALL MissionEventSink::OnMissionEvent(unsigned code, void* pointer, void* owner, void*) {
    mission_event_message(*static_cast<SessionSystemEvents*>(owner), code, pointer);
}

SessionSystemEvents::SessionSystemEvents(ClientSession* owner) : client(owner) {
    for (int i = 0; i < kSystemEventCount; ++i) {
        const SystemEventEntry& e = kSystemEvents[i];
        switch (e.kind) {
        case Kind::chain: sinks[i] = std::make_unique<ChainEventSink>(static_cast<CHAINID>(e.source), e.getter); break;
        case Kind::sim: sinks[i] = std::make_unique<SimEventSink>(e.source); break;
        case Kind::mission: sinks[i] = std::make_unique<MissionEventSink>(); break;
        case Kind::world: sinks[i] = std::make_unique<WorldObjectEventSink>(e.source != 0); break;
        }
    }
}

SessionSystemEvents::~SessionSystemEvents() {
    for (auto& sink : sinks)
        if (sink->subscribed) {
            sink->unsubscribe();
            if (sink->enabled) sink->on_disable();
            sink->enabled = sink->subscribed = 0;
        }
}

// ---- sending

uint8_t* system_event_message(uint32_t size, uint32_t reply_id) {
    void* block = nullptr;
    if (memory_alloc(MEMORY_POOL_LIBRARY, size, &block, 1) != APPFRAME_OK || !block) return nullptr;
    memset(block, 0, size);
    static_cast<ReplyHeader*>(block)->id = reply_id;
    return static_cast<uint8_t*>(block);
}

void system_event_send(SessionSystemEvents& owner, void* message, uint32_t size, bool block_check) {
    const bool block = block_check && size > 24 && (static_cast<const uint8_t*>(message)[24] & 1) != 0;
    send_reply(owner.client->connection_index(), message, size);
    if (block && system_event_hooks().block_arm) system_event_hooks().block_arm(owner.client);
}

uint8_t* event_message(uint32_t position, uint32_t event_id, uint32_t data, uint32_t flags) {
    uint8_t* m = system_event_message(kEventMessageSize, REPLY_EVENT);
    if (!m) return nullptr;
    const uint32_t words[4] = {position, event_id, data, flags};
    memcpy(m + 12, words, sizeof words);
    return m;
}

void system_event_send_event(SystemEventSink& sink, uint32_t data, bool block_check, const char* trace) {
    uint8_t* m = event_message(kNoPosition, sink.client_event_id, data, sink.flags);
    if (!m) return;
    if (trace_level <= TRACE_LEVEL_VERBOSE)
        trace_print(sink.session->client->connection_index(), TRACE_SENT, trace,
                    static_cast<int>(sink.client_event_id));
    system_event_send(*sink.session, m, kEventMessageSize, block_check);
}

// ---- requests

int system_event_find(const char* name) {
    const auto range = name_map().equal_range(name_hash(name));
    for (auto it = range.first; it != range.second; ++it)
        if (_stricmp(kSystemEvents[it->second].name, name) == 0) return it->second;
    return -1;
}

bool system_event_bound(ClientSession* session, uint32_t event_id) {
    auto it = g_sessions.find(session->client_number());
    return it != g_sessions.end() && it->second->bindings.count(event_id) != 0;
}

void SubscribeToSystemEvent(ClientSession* session, uint32_t event_id, unpack::StringArg name) {
    SubscribeToSystemEventEx(session, event_id, name, 0);
}

void SubscribeToSystemEventEx(ClientSession* session, uint32_t event_id, unpack::StringArg name, uint32_t flags) {
    SessionSystemEvents& owner = events_of(session);
    const auto& hooks = system_event_hooks();
    if (owner.bindings.count(event_id) || (hooks.event_id_bound && hooks.event_id_bound(session, event_id)))
        return report_exception(EXCEPTION_EVENT_ID_DUPLICATE, 1);
    const int place = system_event_find(name.text);
    if (place < 0) return report_exception(EXCEPTION_NAME_UNRECOGNIZED, 2);
    SystemEventSink& sink = *owner.sinks[place];
    if (!sink.Claim(event_id, flags, &owner)) return report_exception(EXCEPTION_ALREADY_SUBSCRIBED, kNoParameter);
    owner.bindings[event_id] = place;  // before switching on, which may wait for the client
    sink.SwitchOn();
}

void UnsubscribeFromSystemEvent(ClientSession* session, uint32_t event_id) {
    SessionSystemEvents& owner = events_of(session);
    auto it = owner.bindings.find(event_id);
    if (it == owner.bindings.end()) {
        const auto& hooks = system_event_hooks();
        const bool other = hooks.event_id_bound && hooks.event_id_bound(session, event_id);
        return report_exception(other ? EXCEPTION_EVENT_ID_DUPLICATE : EXCEPTION_UNRECOGNIZED_ID, 1);
    }
    if (!owner.sinks[it->second]->Unsubscribe()) return report_exception(EXCEPTION_ERROR, kNoParameter);
    owner.bindings.erase(it);
}

void SetSystemEventState(ClientSession* session, uint32_t event_id, uint32_t state) {
    SessionSystemEvents& owner = events_of(session);
    auto it = owner.bindings.find(event_id);
    if (it == owner.bindings.end()) return report_exception(EXCEPTION_UNRECOGNIZED_ID, 1);
    if (!owner.sinks[it->second]->SetState(state)) report_exception(EXCEPTION_ERROR, kNoParameter);
}

void system_events_fill(SessionMethods& methods) {
    methods.SubscribeToSystemEvent = SubscribeToSystemEvent;
    methods.SubscribeToSystemEventEx = SubscribeToSystemEventEx;
    methods.UnsubscribeFromSystemEvent = UnsubscribeFromSystemEvent;
    methods.SetSystemEventState = SetSystemEventState;
}

void system_events_session_ended(int32_t client_number) { g_sessions.erase(client_number); }

void system_events_flight_unloaded() {
    for (auto& [client, owner] : g_sessions)
        for (int i = kFirstWorldSink; i < kSystemEventCount; ++i)
            static_cast<WorldObjectEventSink&>(*owner->sinks[i]).Unhook();
}

namespace {
const ServiceRegistrar g_registrar({"system events", system_events_fill, system_events_session_ended, nullptr,
                                    system_events_flight_unloaded});
}

}  // namespace velalink
