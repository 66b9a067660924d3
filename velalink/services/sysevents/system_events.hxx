// System events: a client subscribes a client event id of its own to one of 40
// named system events and is sent a message whenever that event happens. Each
// session has one sink per system event; a sink hooks itself to its source (a
// framework chain, the simulator-event chain, the mission chain or the scene
// world), switches on and off, and knows which message to send.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "appframe/chains.h"
#include "modules/sim_objects.h"
#include "velalink/transport/unpack/session_methods.hxx"

namespace velalink {

struct SessionSystemEvents;

class SystemEventSink {
public:
    virtual ~SystemEventSink() = default;
    virtual void subscribe() = 0;    // hooks to the source
    virtual bool unsubscribe() = 0;  // unhooks; false
    virtual bool on_enable() = 0;    // true on failure
    virtual bool on_disable() = 0;   // true on failure

    // Subscribing, in two steps so that the binding is stored in between: Claim
    // takes the event id, flags and owner (false, nothing changed, when already
    // subscribed); SwitchOn enables the sink and hooks it to its source. Switching
    // on may send a message that blocks the client, and the wait dispatches the
    // client's next requests, which may unsubscribe or subscribe again: a sink
    // claimed anew or unsubscribed meanwhile is left as those requests left it.
    bool Claim(uint32_t event_id, uint32_t sink_flags, SessionSystemEvents* owner);
    void SwitchOn();
    // False when switching off failed; the sink then stays bound.
    bool Unsubscribe();
    // False for a state other than 0 and 1 or a failed switch.
    bool SetState(uint32_t state);

    SessionSystemEvents* session = nullptr;
    uint8_t subscribed = 0;
    uint8_t enabled = 0;
    uint32_t client_event_id = 0;
    uint32_t flags = 0;  // bit 0: block the client after sending (messages that honour it)
    uint32_t tenure = 0;  // counts the claims
};

using StateGetter = uint32_t (*)();

class ChainEventSink : public SystemEventSink {
public:
    ChainEventSink(CHAINID chain, StateGetter getter) : chain_id(chain), state_getter(getter) {}
    void subscribe() override;
    bool unsubscribe() override;
    bool on_enable() override;
    bool on_disable() override { return false; }
    static void APPFRAME_CALL OnChain(unsigned code, void* pointer, void* sink, void*);
    void OnChain(unsigned code);

    CHAINID chain_id;
    StateGetter state_getter;
};

class SimEventSink : public SystemEventSink {
public:
    explicit SimEventSink(uint32_t code) : sim_event_code(code) {}
    void subscribe() override;
    bool unsubscribe() override;
    bool on_enable() override { return false; }
    bool on_disable() override { return false; }
    static void APPFRAME_CALL OnSimEvent(unsigned code, void* pointer, void* sink, void*);

    uint32_t sim_event_code;
};

class MissionEventSink : public SystemEventSink {
public:
    void subscribe() override;
    bool unsubscribe() override;
    bool on_enable() override { return false; }
    bool on_disable() override { return false; }
    static void APPFRAME_CALL OnMissionEvent(unsigned code, void* pointer, void* session, void*);
};

// Object added to or removed from the scene world: switched on, its listener
// is registered with the world for the one kind of event (world_sinks.cxx).
class WorldObjectEventSink : public SystemEventSink {
public:
    explicit WorldObjectEventSink(bool is_added) : listener(this), added(is_added) {}
    void subscribe() override {}
    bool unsubscribe() override { return false; }
    bool on_enable() override;
    bool on_disable() override;
    void OnObjectEvent(IUnknown* event);
    // The flight is unloading: a hooked sink lets go of the world and stays subscribed, switched off.
    void Unhook();

    struct Listener final : IWorldObjectEventListener {
        explicit Listener(WorldObjectEventSink* owner) : sink(owner) {}
        void __stdcall OnObjectEvent(IUnknown* event) override { sink->OnObjectEvent(event); }
        WorldObjectEventSink* sink;
    } listener;
    uint8_t added;
};

constexpr int kSystemEventCount = 40;
constexpr int kFirstSimSink = 10, kFirstMissionSink = 33, kFirstWorldSink = 38;

// One session's sinks and the states its chain sinks last sent.
struct SessionSystemEvents {
    explicit SessionSystemEvents(ClientSession* owner);
    ~SessionSystemEvents();  // unhooks every sink from its source
    SessionSystemEvents(const SessionSystemEvents&) = delete;
    SessionSystemEvents& operator=(const SessionSystemEvents&) = delete;

    ClientSession* client;
    std::array<std::unique_ptr<SystemEventSink>, kSystemEventCount> sinks;
    uint32_t last_view_state = 0;
    uint32_t last_sound_state = 0;
    std::map<uint32_t, int> bindings;  // client event id -> place of its sink
};

// The place of a system event's sink (name compared without regard to case), -1 when unknown.
int system_event_find(const char* name);
// Whether the client-event id is bound to a system event of the session.
bool system_event_bound(ClientSession* session, uint32_t event_id);

// Sends a message (from memory_alloc, header id and body written) to the session's client.
// With block_check, bit 0 of byte 24 arms a synchronous block after sending.
void system_event_send(SessionSystemEvents& owner, void* message, uint32_t size, bool block_check);
// A zero-filled message of size bytes with its reply id, or null.
uint8_t* system_event_message(uint32_t size, uint32_t reply_id);
// The event message (reply 4, 28 bytes): a position word (kNoPosition or a
// queue position), the client's event id, a data word and the flags; null when
// it cannot be allocated.
constexpr uint32_t kEventMessageSize = 28;
constexpr uint32_t kNoPosition = 0xFFFFFFFF;
uint8_t* event_message(uint32_t position, uint32_t event_id, uint32_t data, uint32_t flags);
// Reply 4: the event message of a sink.
void system_event_send_event(SystemEventSink& sink, uint32_t data, bool block_check,
                             const char* trace = "Event: %d");

// Messages of the simulator-event and mission sinks.
void sim_event_message(SimEventSink& sink, unsigned code, void* pointer);
void mission_event_message(SessionSystemEvents& owner, unsigned code, void* pointer);

void system_events_fill(SessionMethods& methods);
void system_events_session_ended(int32_t client_number);
// Every session's world-object sinks are unhooked.
void system_events_flight_unloaded();

// Request methods.
void SubscribeToSystemEvent(ClientSession* session, uint32_t event_id, unpack::StringArg name);
void SubscribeToSystemEventEx(ClientSession* session, uint32_t event_id, unpack::StringArg name, uint32_t flags);
void UnsubscribeFromSystemEvent(ClientSession* session, uint32_t event_id);
void SetSystemEventState(ClientSession* session, uint32_t event_id, uint32_t state);

}  // namespace velalink
