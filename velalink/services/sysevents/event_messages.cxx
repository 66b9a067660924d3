// The messages of the simulator-event and mission sinks.
#include <windows.h>
#include <shlwapi.h>

#include <cstring>

#include "appframe/configuration.h"
#include "appframe/paths.h"
#include "modules/recording.h"
#include "velalink/services/sysevents/event_records.hxx"
#include "velalink/services/sysevents/race_messages.hxx"
#include "velalink/services/sysevents/system_event_hooks.hxx"
#include "velalink/services/sysevents/system_events.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"
#include "velalink/transport/trace/trace.hxx"

namespace velalink {
namespace {

constexpr FILETYPE kFileTypeAircraft = 15;
constexpr FILETYPE kFileTypeFlightPlan = 42;

void put32(uint8_t* m, uint32_t offset, uint32_t value) { memcpy(m + offset, &value, 4); }
void put64(uint8_t* m, uint32_t offset, double value) { memcpy(m + offset, &value, 8); }
// Copies text as plain text into a field, cut to the field less one byte (the message is zero-filled).
void put_text(uint8_t* m, uint32_t offset, uint32_t field, const char* text) {
    if (text) memcpy(m + offset, text, strnlen(text, field - 1));
}

void trace_sent(SystemEventSink& sink, const char* format) {
    if (trace_level <= TRACE_LEVEL_VERBOSE)
        trace_print(sink.session->client->connection_index(), TRACE_SENT, format,
                    static_cast<int>(sink.client_event_id));
}

// The words every sink message starts with: group id and client event id.
uint8_t* sink_message(SystemEventSink& sink, uint32_t size, uint32_t reply_id, uint32_t group_id = 0xFFFFFFFF) {
    uint8_t* m = system_event_message(size, reply_id);
    if (!m) return nullptr;
    put32(m, 12, group_id);
    put32(m, 16, sink.client_event_id);
    return m;
}

// Adds the file type's extension to a name that has none; false when the type has no extension.
bool add_extension(char* name, FILETYPE type) {
    char extension[MAX_PATH] = {};
    if (find_file_extension(type, extension, sizeof extension) != 0) return false;
    // An empty extension would make the system add ".exe".
    if (extension[0] && *PathFindExtensionA(name) == '\0') PathAddExtensionA(name, extension);
    return true;
}

void register_created_objects(SessionSystemEvents& owner) {
    if (!configuration_keyword_exists("VelaLink", "SaveCreatedAi")) return;
    DWORD save = 0;
    if (configuration_int_get("VelaLink", "SaveCreatedAi", &save) != 0 || save == 0) return;
    if (system_event_hooks().register_created_objects) system_event_hooks().register_created_objects(owner.client);
}

// Reply 6: an event with a file name, group id 0.
void send_file_name(SystemEventSink& sink, const char* name, const char* trace) {
    uint8_t* m = sink_message(sink, 288, REPLY_EVENT_FILENAME, 0);
    if (!m) return;
    memcpy(m + 24, name, strlen(name) + 1);
    put32(m, 284, sink.flags);
    trace_sent(sink, trace);
    system_event_send(*sink.session, m, 288, false);
}

void flight_file(SimEventSink& sink, const void* pointer) {
    register_created_objects(*sink.session);
    char name[MAX_PATH] = {};
    const auto* event = static_cast<const FlightFileEvent*>(pointer);
    if (event) {
        memcpy(name, event->name, strnlen(event->name, sizeof name - 1));
        add_extension(name, event->type);
    }
    send_file_name(sink, name, "Flight: %d");
}

void aircraft_loaded(SimEventSink& sink, const void* pointer) {
    char name[MAX_PATH] = {};
    if (!pointer || file_path_qualify(name, sizeof name, static_cast<const char*>(pointer), kFileTypeAircraft) != 0)
        return;
    send_file_name(sink, name, "AircraftLoaded: %d");
}

// The plan's path lies at byte 392 of the scenario module's flight plan.
void flight_plan_activated(SimEventSink& sink, const void* plan) {
    if (!plan) return;
    const char* path = static_cast<const char*>(plan) + 392;
    const size_t length = strnlen(path, MAX_PATH);
    if (length >= MAX_PATH) return;
    char name[MAX_PATH] = {};
    memcpy(name, path, length);
    if (!add_extension(name, kFileTypeFlightPlan)) return;
    send_file_name(sink, name, "FlightPlan: %d");
}

// Replies 17 and 22-24: a word of data, the sink flags at 24.
void send_word(SimEventSink& sink, uint32_t reply_id, uint32_t data, const char* trace) {
    uint8_t* m = sink_message(sink, 28, reply_id);
    if (!m) return;
    put32(m, 20, data);
    put32(m, 24, sink.flags);
    trace_sent(sink, trace);
    system_event_send(*sink.session, m, 28, true);
}

uint32_t weather_mode(const void* pointer) {
    const uint32_t mode = pointer ? *static_cast<const uint32_t*>(pointer) : 0;
    return mode == 0 ? 0 : mode == 2 ? 2 : mode == 4 ? 3 : 2;
}

void weapon(SimEventSink& sink, const void* pointer, const char* trace) {
    if (!pointer) return;
    const auto& r = *static_cast<const WeaponEventRecord*>(pointer);
    uint8_t* m = sink_message(sink, 592, REPLY_WEAPON);
    if (!m) return;
    put_text(m, 28, 260, r.text1);
    put_text(m, 288, 260, r.text2);
    put32(m, 548, r.word8);
    put32(m, 552, r.word12);
    put32(m, 556, r.word16);
    put64(m, 560, r.value36);
    put64(m, 568, r.value20);
    put64(m, 576, r.value28);
    put32(m, 584, r.word44);
    put32(m, 588, sink.flags);
    trace_sent(sink, trace);
    system_event_send(*sink.session, m, 592, false);
}

void countermeasure(SimEventSink& sink, const void* pointer) {
    if (!pointer) return;
    const auto& r = *static_cast<const CountermeasureEventRecord*>(pointer);
    uint8_t* m = sink_message(sink, 324, REPLY_COUNTERMEASURE);
    if (!m) return;
    put_text(m, 28, 260, r.text);
    put32(m, 288, r.word4);
    put32(m, 292, r.word8);
    put64(m, 296, r.value28);
    put64(m, 304, r.value12);
    put64(m, 312, r.value20);
    put32(m, 320, sink.flags);
    trace_sent(sink, "CountermeasureFired: %d");
    system_event_send(*sink.session, m, 324, false);
}

void damage(SimEventSink& sink, const void* pointer) {
    if (!pointer) return;
    const auto& r = *static_cast<const DamageEventRecord*>(pointer);
    uint8_t* m = sink_message(sink, 44, REPLY_OBJECT_DAMAGED_BY_WEAPON);
    if (!m) return;
    put32(m, 28, r.word0);
    put32(m, 32, r.word4);
    put32(m, 36, r.word8);
    put32(m, 40, sink.flags);
    trace_sent(sink, "ObjectDamagedByWeapon: %d");
    system_event_send(*sink.session, m, 44, false);
}

void recorder_state(SimEventSink& sink, const void* pointer) {
    uint8_t* m = sink_message(sink, 32, REPLY_RECORDER_STATE_CHANGED);
    if (!m) return;
    put32(m, 24, sink.flags);
    put32(m, 28, pointer && *static_cast<const uint32_t*>(pointer) == 1 ? 1 : 0);
    trace_sent(sink, "Recorder Mode Changed: %d");
    system_event_send(*sink.session, m, 32, true);
}

void playback_state(SimEventSink& sink, const void* pointer) {
    uint8_t* m = sink_message(sink, 292, REPLY_PLAYBACK_STATE_CHANGED);
    if (!m) return;
    put32(m, 24, sink.flags);
    put32(m, 28, pointer && *static_cast<const uint32_t*>(pointer) == 2 ? 1 : 0);
    if (RecordFileInterface* files = GetRecordFileInterface()) put_text(m, 32, 260, files->CurrentFile());
    trace_sent(sink, "Playback Mode Changed: %d");
    system_event_send(*sink.session, m, 292, true);
}

void analysis_diagrams(SimEventSink& sink, const void* pointer) {
    uint8_t* m = sink_message(sink, 29, REPLY_FLIGHT_ANALYSIS_DIAGRAMS);
    if (!m) return;
    put32(m, 24, sink.flags);
    m[28] = pointer ? *static_cast<const uint8_t*>(pointer) : 0;
    trace_sent(sink, "Flight Analysis Diagrams: %d");
    system_event_send(*sink.session, m, 29, true);
}

}  // namespace

void sim_event_message(SimEventSink& sink, unsigned code, void* pointer) {
    switch (code) {
    case 40:
    case 38: return flight_file(sink, pointer);
    case 44: return aircraft_loaded(sink, pointer);
    case 288: return flight_plan_activated(sink, pointer);
    case 312: return send_word(sink, REPLY_EVENT_WEATHER_MODE, weather_mode(pointer), "WeatherChanged: %d");
    case 357: return weapon(sink, pointer, "WeaponFired: %d");
    case 358: return weapon(sink, pointer, "WeaponDetonated: %d");
    case 359: return countermeasure(sink, pointer);
    case 360: return damage(sink, pointer);
    case 361: return playback_state(sink, pointer);
    case 368: return recorder_state(sink, pointer);
    case 402: return send_word(sink, REPLY_MULTIPLAYER_SERVER_STARTED, 0, "EventMultiplayerServerStarted: %d");
    case 403: return send_word(sink, REPLY_MULTIPLAYER_CLIENT_STARTED, 0, "EventMultiplayerClientStarted: %d");
    case 405: return send_word(sink, REPLY_MULTIPLAYER_SESSION_ENDED, 0, "EventMultiplayerSessionEnded: %d");
    case 608: return analysis_diagrams(sink, pointer);
    default: return system_event_send_event(sink, 0, true);
    }
}

namespace {

void mission_completed(SystemEventSink& sink, const void* pointer) {
    const uint32_t status = pointer ? *static_cast<const uint32_t*>(pointer) : 0;
    if (status < 2 || status > 4) return;
    system_event_send_event(sink, status - 2, true, "MissionCompleted  %d");
}

void custom_action(SystemEventSink& sink, const void* pointer) {
    if (!pointer) return;
    const auto& action = *static_cast<const CustomMissionAction*>(pointer);
    const char* text = action.text ? action.text : "";
    const uint32_t n = static_cast<uint32_t>(strlen(text));
    uint8_t* m = sink_message(sink, 45 + n, REPLY_CUSTOM_ACTION);
    if (!m) return;
    memcpy(m + 24, &action.guid, 16);
    put32(m, 40, action.word);
    memcpy(m + 44, text, n + 1);
    trace_sent(sink, "CustomActionExecuted  %d");
    system_event_send(*sink.session, m, 45 + n, false);
}

void segment_ready(SystemEventSink& sink, const void* pointer) {
    uint8_t* m = sink_message(sink, 40, REPLY_FLIGHT_SEGMENT_READY_FOR_GRADING);
    if (!m) return;
    if (pointer) memcpy(m + 24, pointer, 16);
    trace_sent(sink, "FlightSegmentReadyForGrading  %d");
    system_event_send(*sink.session, m, 40, false);
}

}  // namespace

void mission_event_message(SessionSystemEvents& owner, unsigned code, void* pointer) {
    int place;
    switch (code) {
    case 0x2C0002: place = kFirstMissionSink; break;
    case 0x2C0005: place = kFirstMissionSink + 1; break;
    case 0x2C0008: place = kFirstMissionSink + 2; break;
    case 0x2C0009: place = kFirstMissionSink + 3; break;
    case 0x2C000A: place = kFirstMissionSink + 4; break;
    default: return;
    }
    SystemEventSink& sink = *owner.sinks[place];
    if (!sink.enabled || !sink.session) return;
    switch (place - kFirstMissionSink) {
    case 0: return mission_completed(sink, pointer);
    case 1: return custom_action(sink, pointer);
    case 2: return race_end_message(sink);
    case 3: return race_lap_message(sink, pointer);
    default: return segment_ready(sink, pointer);
    }
}

}  // namespace velalink
