#include "velalink/services/events/client_events.hxx"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "appframe/application.h"
#include "appframe/memory.h"
#include "modules/aircraft.h"
#include "velalink/services/events/event_message.hxx"
#include "velalink/services/leaving/leaving_work.hxx"
#include "velalink/services/services.hxx"
#include "velalink/services/states/system_states.hxx"
#include "velalink/services/sysevents/system_event_hooks.hxx"
#include "velalink/services/sysevents/system_events.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"
#include "velalink/transport/trace/trace.hxx"

namespace velalink {
namespace {

constexpr size_t kMaxGroups = 20;
// What one client may make, and the custom event names of all of them (exception 11 past them).
constexpr size_t kMaxClientEvents = 4096;        // client event ids a session maps
constexpr size_t kMaxInputMappings = 4096;       // input definitions of all a session's input groups
// The same of all sessions together: the controls module matches each input against every mapping.
constexpr size_t kMaxClientEventsOfAllClients = 32768;
constexpr size_t kMaxInputMappingsOfAllClients = 16384;
constexpr size_t kMaxCustomEventNames = kMaxClientEventsOfAllClients;  // names (and unnamed events) sessions hold
// A session may map every one of its client events to a name of its own.
constexpr size_t kMaxCustomEventNamesOfSession = kMaxClientEvents;
constexpr size_t kMaxBatch = 63;  // one more flushes the batch
constexpr uint32_t kEventBatchBegin = 0x1000A;
constexpr uint32_t kEventBatchEnd = 0x1000B;
constexpr uint32_t kLowestPriority = 4000000000u;
constexpr uint32_t kNumberedEventFirst = 0x11000;
constexpr uint32_t kNumberedEventLast = 0x1FFFF;
constexpr uint32_t kFlagDelayNone = 0x1, kFlagDelayLong = 0x2, kFlagPriorityGiven = 0x10;

struct BatchEntry {
    uint32_t object_id, event, data, group_id, flags;
};
static_assert(sizeof(BatchEntry) == 20);

struct EventState {
    ClientSession* session = nullptr;
    std::map<uint32_t, ClientEventBinding> events;
    std::map<uint32_t, uint32_t> reverse;  // simulator event id -> client event id
    std::map<uint32_t, IControlsActions*> notification_groups;
    std::map<uint32_t, IControlsMap*> input_groups;
    bool batching = false;
    std::vector<BatchEntry> batch;
    std::string reserved_key;  // the accepted choice; empty: none held
    // The session's own custom events: the controls module keeps a name while a table that registered it
    // lives, so the names go with the session unless another one holds them too.
    IControlsData* custom_events = nullptr;
    std::set<std::string> custom_names;  // upper case
    size_t anonymous_events = 0;
    size_t input_mappings = 0;  // of all its input groups, as last counted (input_mappings_recount)
};

// By client number. A session's state is made by its first request of the family.
std::map<int32_t, EventState>& states() {
    static std::map<int32_t, EventState> all;
    return all;
}
std::map<std::string, size_t> g_custom_names;  // upper case: the names live sessions hold, with how many hold each
size_t g_anonymous_events = 0;                  // and the events they registered without a name
// The client events and the input definitions of all live sessions: kept as they change, so that a request's
// check costs the same however many sessions there are.
size_t g_client_events = 0;
size_t g_input_mappings = 0;

// The reserved-key controls.
struct ReservedKeySlot {
    uint32_t action_id = 0;
    void (*callback)(uint32_t value, ClientSession* session, uint32_t event_id) = nullptr;
    uint32_t value = 0;
    ClientSession* session = nullptr;
    uint32_t event_id = 0;
};
IControlsData* g_key_data = nullptr;
IControlsMap* g_key_map = nullptr;
IControlsActions* g_key_actions = nullptr;
ReservedKeySlot g_slots[256];

EventState& state_of(ClientSession* session) {
    auto [it, made] = states().try_emplace(session->client_number());
    if (made) it->second.session = session;
    return it->second;
}
const EventState* find_state(const ClientSession* session) {
    auto it = states().find(session->client_number());
    return it == states().end() ? nullptr : &it->second;
}

// The simulator event of an event id bound to one; 0 otherwise.
uint32_t simulator_event(const EventState& s, uint32_t event_id) {
    auto it = s.events.find(event_id);
    return it != s.events.end() && it->second.kind == kClientEventSimulator ? it->second.value : 0;
}
bool bound_to_simulator(const EventState& s, uint32_t event_id) {
    auto it = s.events.find(event_id);
    return it != s.events.end() && it->second.kind == kClientEventSimulator;
}

void exception(uint32_t code, uint32_t index) { report_exception(code, index); }

// "#" and a number, decimal or "0x" hexadecimal, in the numbered range; 0 otherwise.
uint32_t numbered_event(const char* name) {
    if (name[0] != '#' || !name[1]) return 0;
    const char* digits = name + 1;
    int base = 10;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits += 2;
        base = 16;
    }
    if (!*digits || *digits == '-' || *digits == '+' || *digits == ' ') return 0;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(digits, &end, base);
    if (*end || n < kNumberedEventFirst || n > kNumberedEventLast) return 0;
    return static_cast<uint32_t>(n);
}

std::string upper_case(const char* name) {
    std::string key(name);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

// Whether a custom name may be registered: the names one session holds are bounded, and so are those of all.
bool custom_name_room(const EventState& s, const char* name) {
    const std::string key = name ? upper_case(name) : std::string();
    if (name && s.custom_names.count(key)) return true;
    if (s.custom_names.size() + s.anonymous_events >= kMaxCustomEventNamesOfSession) return false;
    if (name && g_custom_names.count(key)) return true;
    return g_custom_names.size() + g_anonymous_events < kMaxCustomEventNames;
}

uint32_t register_custom_event(EventState& s, const char* name) {
    if (!s.custom_events && IControlsData_New(&s.custom_events, 0) < 0) s.custom_events = nullptr;
    if (!s.custom_events) return 0;
    ControlsNewEvent record{0, 0, name, 0};
    if (s.custom_events->NewEvent(&record, 1) < 0) return 0;
    if (!name) {
        ++s.anonymous_events;
        ++g_anonymous_events;
    } else if (s.custom_names.insert(upper_case(name)).second) {
        ++g_custom_names[upper_case(name)];
    }
    return record.id;
}

// The session's table goes, and with it the names no other session holds.
void release_custom_events(EventState& s) {
    if (s.custom_events) s.custom_events->Release();
    s.custom_events = nullptr;
    for (const std::string& name : s.custom_names) {
        auto held = g_custom_names.find(name);
        if (held != g_custom_names.end() && --held->second == 0) g_custom_names.erase(held);
    }
    leave_nodes(s.custom_names);
    g_anonymous_events -= s.anonymous_events;
    s.anonymous_events = 0;
}

void MODULE_CALL notification_event_callback(const ControlsEvent* event) {
    auto* session = static_cast<ClientSession*>(event->context);
    if (!session) return;
    const EventState* s = find_state(session);
    if (!s) return;
    auto it = s->reverse.find(event->event);
    if (it == s->reverse.end()) return;
    if (trace_level <= TRACE_LEVEL_VERBOSE)
        trace_print(session->connection_index(), 0, "Event:  Group=%d  EventID=%d  Data=%d",
                    static_cast<int>(event->group_id), static_cast<int>(it->second), static_cast<int>(event->data));
    send_event_message(session->connection_index(), event->group_id, it->second, event->data, 0);
}

void TransmitMappedEvent(EventState& s, uint32_t object_id, uint32_t e, uint32_t data, uint32_t group_id,
                         uint32_t flags) {
    if ((flags & (kFlagDelayNone | kFlagDelayLong)) == (kFlagDelayNone | kFlagDelayLong)) {
        exception(EXCEPTION_ERROR, 5);
        return;
    }
    if (flags & kFlagDelayNone) g_ApplicationGlobals.client_event_delay = 0.0f;
    if (flags & kFlagDelayLong) g_ApplicationGlobals.client_event_delay = 5.0f;
    if (object_id != 0) {
        IAircraftContainer* container = ContainerByIdGet(object_id);
        ISim* sim = container ? container->GetSim() : nullptr;
        if (!sim) {
            exception(EXCEPTION_UNRECOGNIZED_ID, 1);
            return;
        }
        sim->DeliverEvent(e, data, 0);
        return;
    }
    const ControlsEvent event{e, 1, 0, data, 0, 0, nullptr, 0};
    if (flags & kFlagPriorityGiven) {
        IControlsActions_Process(&event, group_id ? group_id : 1, kLowestPriority, nullptr);
        return;
    }
    auto group = s.notification_groups.find(group_id);
    if (group == s.notification_groups.end()) {
        exception(EXCEPTION_UNRECOGNIZED_ID, 4);
        return;
    }
    IControlsActions_Process(&event, group->second->GetPriority() + 1, kLowestPriority, nullptr);
}

void flush_batch(EventState& s) {
    std::vector<BatchEntry> entries;
    entries.swap(s.batch);
    for (const BatchEntry& b : entries) TransmitMappedEvent(s, b.object_id, b.event, b.data, b.group_id, b.flags);
}

void release_groups(EventState& s) {
    for (auto& [id, group] : s.notification_groups) group->Release();
    s.notification_groups.clear();
    for (auto& [id, group] : s.input_groups) {
        group->Clear();
        group->Release();
    }
    s.input_groups.clear();
}

// The key definition of a choice: "Tab+" and the key's name; false when the choice names no key.
bool reserved_key_definition(const char* choice, uint32_t* code, char* definition, size_t size) {
    uint32_t full = 0;
    if (KeyTokens_StringToCode(choice, &full) < 0) return false;
    *code = full & 0xFF;  // the modifiers are dropped
    if (*code == 0) return false;
    char name[32] = {};
    if (KeyTokens_KeyModToString(*code, 0, name, sizeof name) < 0) return false;
    name[sizeof name - 1] = 0;
    std::strcpy(definition, "Tab+");
    std::strncat(definition, name, size - 1 - std::strlen(definition));
    return true;
}

void MODULE_CALL reserved_key_action(const ControlsEvent* event) {
    const uint32_t code = event->data;
    if (code >= 256 || !g_slots[code].callback) return;
    const ReservedKeySlot& slot = g_slots[code];
    slot.callback(slot.value, slot.session, slot.event_id);
}

void reserved_key_fire(uint32_t, ClientSession* session, uint32_t event_id) {
    if (!session) return;
    if (trace_level <= TRACE_LEVEL_VERBOSE)
        trace_print(session->connection_index(), 0, "Event: EventID=%d", static_cast<int>(event_id));
    send_event_message(session->connection_index(), kEventNoGroup, event_id, 0, 0);
}

bool register_reserved_key(const char* choice, char* key_text, size_t key_size,
                           void (*callback)(uint32_t, ClientSession*, uint32_t), uint32_t value,
                           ClientSession* session, uint32_t event_id) {
    controls_open();
    if (!g_key_map || !g_key_actions) return false;
    uint32_t code = 0;
    char definition[36] = {};
    if (!reserved_key_definition(choice, &code, definition, sizeof definition)) return false;
    ReservedKeySlot& slot = g_slots[code];
    if (slot.callback || slot.action_id == 0) return false;  // another session holds this key, or it has no event
    const uint32_t length = static_cast<uint32_t>(std::strlen(definition));
    if (g_key_map->AddMappingMaskable(definition, length, slot.action_id, code, CONTROLS_NO_EVENT, 0) < 0)
        return false;
    const ControlsAction action{slot.action_id, reserved_key_action};
    if (g_key_actions->AddAction(&action, 1) < 0) {
        g_key_map->RemoveMapping(definition, length);
        return false;
    }
    slot.callback = callback;
    slot.value = value;
    slot.session = session;
    slot.event_id = event_id;
    std::strncpy(key_text, definition, key_size - 1);
    key_text[key_size - 1] = 0;
    return true;
}

void unregister_reserved_key(const char* choice) {
    uint32_t code = 0;
    char definition[36] = {};
    if (!g_key_map || !g_key_actions || !reserved_key_definition(choice, &code, definition, sizeof definition))
        return;
    ReservedKeySlot& slot = g_slots[code];
    g_key_map->RemoveMapping(definition, static_cast<uint32_t>(std::strlen(definition)));
    slot.callback = nullptr;
    slot.value = 0;
    slot.session = nullptr;
    slot.event_id = 0;
    const ControlsAction action{slot.action_id, reserved_key_action};
    g_key_actions->RemoveAction(&action, 1);
}

struct ReservedKeyReply {
    ReplyHeader header;
    char choice[30];
    char key[50];
};
static_assert(sizeof(ReservedKeyReply) == 92);

// The input definitions of all the session's input groups, counted afresh (at most kMaxGroups of them) after
// a request that may have changed them, and all sessions' count moved by the difference.
void input_mappings_recount(EventState& s) {
    size_t mappings = 0;
    for (const auto& [id, input] : s.input_groups) {
        uint32_t count = 0;
        if (input->Count(&count) >= 0) mappings += count;
    }
    g_input_mappings = g_input_mappings - s.input_mappings + mappings;
    s.input_mappings = mappings;
}

// The session methods.

void MapClientEventToSimEvent(ClientSession* session, uint32_t event_id, unpack::StringArg name) {
    EventState& s = state_of(session);
    const bool fresh = !s.events.count(event_id);
    if (fresh && (s.events.size() >= kMaxClientEvents || g_client_events >= kMaxClientEventsOfAllClients)) {
        exception(EXCEPTION_TOO_MANY_OBJECTS, kNoParameter);
        return;
    }
    uint32_t e = IControlsQueryGet()->EventByName(name.text, 0);
    if (e == 0) {
        const bool custom = name.length == 0 || std::strchr(name.text, '.');
        if (custom && !custom_name_room(s, name.length ? name.text : nullptr)) {
            exception(EXCEPTION_TOO_MANY_OBJECTS, kNoParameter);
            return;
        }
        if (custom) {
            e = register_custom_event(s, name.length ? name.text : nullptr);
            if (e == 0) {
                exception(EXCEPTION_EVENT_NAME_UNRECOGNIZED, 2);
                return;
            }
        } else if ((e = numbered_event(name.text)) == 0) {
            exception(EXCEPTION_NAME_UNRECOGNIZED, 2);
            return;
        }
    }
    if (s.events.count(event_id) || system_event_bound(session, event_id)) {
        exception(EXCEPTION_EVENT_ID_DUPLICATE, 1);
        return;
    }
    s.events[event_id] = {e, kClientEventSimulator};
    ++g_client_events;
    s.reverse[e] = event_id;
}

void TransmitClientEvent(ClientSession* session, uint32_t object_id, uint32_t event_id, uint32_t data,
                         uint32_t group_id, uint32_t flags) {
    EventState& s = state_of(session);
    if (!bound_to_simulator(s, event_id)) {
        exception(EXCEPTION_ERROR, 2);
        return;
    }
    const uint32_t e = simulator_event(s, event_id);
    const bool overflow = s.batch.size() > kMaxBatch;
    if (e == kEventBatchBegin || e == kEventBatchEnd || overflow) {
        flush_batch(s);
        if (e == kEventBatchBegin || e == kEventBatchEnd) {
            s.batching = e == kEventBatchBegin;
            return;
        }
        s.batching = false;
        TransmitMappedEvent(s, object_id, e, data, group_id, flags);
        return;
    }
    if (s.batching) {
        s.batch.push_back({object_id, e, data, group_id, flags});
        return;
    }
    TransmitMappedEvent(s, object_id, e, data, group_id, flags);
}

void AddClientEventToNotificationGroup(ClientSession* session, uint32_t group_id, uint32_t event_id,
                                       uint32_t maskable) {
    IControlsActions* group = GetNotificationGroup(session, group_id, true);
    if (!group) {
        exception(EXCEPTION_UNRECOGNIZED_ID, 1);
        return;
    }
    EventState& s = state_of(session);
    if (!bound_to_simulator(s, event_id)) {
        exception(EXCEPTION_UNRECOGNIZED_ID, 2);
        return;
    }
    const uint32_t e = simulator_event(s, event_id);
    const ControlsAction action{e, notification_event_callback};
    if (group->AddAction(&action, 1) < 0) {
        exception(EXCEPTION_DEFINITION_ERROR, 2);
        return;
    }
    if (maskable && group->SetMaskable(e, 1) < 0) exception(EXCEPTION_ERROR, 2);
}

void RemoveClientEvent(ClientSession* session, uint32_t group_id, uint32_t event_id) {
    EventState& s = state_of(session);
    auto group = s.notification_groups.find(group_id);
    if (group == s.notification_groups.end()) {
        exception(EXCEPTION_UNRECOGNIZED_ID, 1);
        return;
    }
    if (!bound_to_simulator(s, event_id)) {
        exception(EXCEPTION_UNRECOGNIZED_ID, 2);
        return;
    }
    const ControlsAction action{simulator_event(s, event_id), notification_event_callback};
    if (group->second->RemoveAction(&action, 1) < 0) {
        exception(EXCEPTION_ERROR, kNoParameter);
        return;
    }
    if (group->second->ActionCount() == 0) {
        group->second->Release();
        s.notification_groups.erase(group);
    }
}

void SetNotificationGroupPriority(ClientSession* session, uint32_t group_id, uint32_t priority) {
    IControlsActions* group = GetNotificationGroup(session, group_id, false);
    if (!group) {
        exception(EXCEPTION_UNRECOGNIZED_ID, 1);
        return;
    }
    group->SetPriority(priority);
}

void ClearNotificationGroup(ClientSession* session, uint32_t group_id) {
    EventState& s = state_of(session);
    auto group = s.notification_groups.find(group_id);
    if (group == s.notification_groups.end()) {
        exception(EXCEPTION_UNRECOGNIZED_ID, 1);
        return;
    }
    group->second->Release();
    s.notification_groups.erase(group);
}

void RequestNotificationGroup(ClientSession* session, uint32_t group_id, uint32_t reserved, uint32_t flags) {
    if (reserved != 0) {
        exception(EXCEPTION_OUT_OF_RANGE, 2);
        return;
    }
    if (flags != 0) {
        exception(EXCEPTION_OUT_OF_RANGE, 3);
        return;
    }
    IControlsActions* group = GetNotificationGroup(session, group_id, false);
    if (!group) {
        exception(EXCEPTION_UNRECOGNIZED_ID, 1);
        return;
    }
    if (system_state_dialog_mode_held(session->client_number())) {
        joysticks_map_velalink(group);
        return;
    }
    exception(EXCEPTION_ILLEGAL_OPERATION, kNoParameter);
}

void MapInputEventToClientEvent(ClientSession* session, uint32_t group_id, unpack::StringArg definition,
                                uint32_t down_id, uint32_t down_value, uint32_t up_id, uint32_t up_value,
                                uint32_t maskable) {
    IControlsMap* group = GetInputGroup(session, group_id, true);
    if (!group) {
        exception(EXCEPTION_UNRECOGNIZED_ID, 1);
        return;
    }
    EventState& s = state_of(session);
    auto event_of = [&](uint32_t id) {
        if (id == CONTROLS_NO_EVENT) return CONTROLS_NO_EVENT;
        if (!bound_to_simulator(s, id)) {
            exception(EXCEPTION_ERROR, kNoParameter);
            return CONTROLS_NO_EVENT;
        }
        return simulator_event(s, id);
    };
    if (s.input_mappings >= kMaxInputMappings || g_input_mappings >= kMaxInputMappingsOfAllClients) {
        exception(EXCEPTION_TOO_MANY_OBJECTS, kNoParameter);
        return;
    }
    const uint32_t down = event_of(down_id);
    const uint32_t up = event_of(up_id);
    if (down == CONTROLS_NO_EVENT && up == CONTROLS_NO_EVENT) {
        exception(EXCEPTION_ERROR, kNoParameter);
        return;
    }
    const int result = maskable ? group->AddMappingMaskable(definition.text, definition.length, down, down_value, up,
                                                            up_value)
                                : group->AddMapping(definition.text, definition.length, down, down_value, up, up_value);
    input_mappings_recount(s);
    if (result < 0) exception(EXCEPTION_ERROR, kNoParameter);
}

void SetInputGroupPriority(ClientSession* session, uint32_t group_id, uint32_t priority) {
    IControlsMap* group = GetInputGroup(session, group_id, false);
    if (!group) {
        exception(EXCEPTION_UNRECOGNIZED_ID, 1);
        return;
    }
    group->SetPriority(priority ? priority : 1);
}

void RemoveInputEvent(ClientSession* session, uint32_t group_id, unpack::StringArg definition) {
    EventState& s = state_of(session);
    auto group = s.input_groups.find(group_id);
    if (group == s.input_groups.end()) {
        exception(EXCEPTION_UNRECOGNIZED_ID, 1);
        return;
    }
    if (group->second->RemoveMapping(definition.text, definition.length) < 0) {
        exception(EXCEPTION_ERROR, 2);
        return;
    }
    uint32_t count = 1;
    if (group->second->Count(&count) >= 0 && count == 0) {
        group->second->Release();
        s.input_groups.erase(group);
    }
    input_mappings_recount(s);
}

void ClearInputGroup(ClientSession* session, uint32_t group_id) {
    EventState& s = state_of(session);
    auto group = s.input_groups.find(group_id);
    if (group == s.input_groups.end()) {
        exception(EXCEPTION_UNRECOGNIZED_ID, 1);
        return;
    }
    group->second->Clear();
    group->second->Release();
    s.input_groups.erase(group);
    input_mappings_recount(s);
}

void SetInputGroupState(ClientSession* session, uint32_t group_id, uint32_t state) {
    IControlsMap* group = GetInputGroup(session, group_id, false);
    if (!group) {
        exception(EXCEPTION_UNRECOGNIZED_ID, 1);
        return;
    }
    if (state == 0)
        group->SwitchOff();
    else if (state == 1)
        group->SwitchOn();
    else
        exception(EXCEPTION_ERROR, kNoParameter);
}

void RequestReservedKey(ClientSession* session, uint32_t event_id, unpack::StringArg choice1,
                        unpack::StringArg choice2, unpack::StringArg choice3) {
    EventState& s = state_of(session);
    if (!bound_to_simulator(s, event_id)) {
        exception(EXCEPTION_UNRECOGNIZED_ID, 1);
        return;
    }
    if ((choice1.length == 0 && choice2.length == 0 && choice3.length == 0) || !s.reserved_key.empty()) {
        exception(EXCEPTION_ERROR, kNoParameter);
        return;
    }
    const uint32_t e = simulator_event(s, event_id);
    char key_text[50] = {};
    const char* accepted = nullptr;
    for (const unpack::StringArg& choice : {choice1, choice2, choice3}) {
        if (choice.length == 0) continue;
        if (register_reserved_key(choice.text, key_text, sizeof key_text, reserved_key_fire, e, session, event_id)) {
            accepted = choice.text;
            s.reserved_key = choice.text;
            break;
        }
    }
    void* block = nullptr;
    if (memory_alloc(MEMORY_POOL_LIBRARY, sizeof(ReservedKeyReply), &block, 1) != APPFRAME_OK || !block) return;
    auto* reply = static_cast<ReservedKeyReply*>(block);
    std::memset(reply, 0, sizeof *reply);
    reply->header.id = REPLY_RESERVED_KEY;
    if (accepted) {
        std::snprintf(reply->choice, sizeof reply->choice, "%s", accepted);
        std::snprintf(reply->key, sizeof reply->key, "%s", key_text);
    }
    if (trace_level <= TRACE_LEVEL_VERBOSE)
        trace_print(session->connection_index(), 0, "ReservedKey:  \"%s\" \"%s\"", reply->choice, reply->key);
    send_reply(session->connection_index(), reply, sizeof *reply);
}

const ServiceRegistrar g_registrar({"client events", client_events_fill, client_events_session_ended});

// The system events refuse ids that are bound here.
bool event_id_bound(ClientSession* session, uint32_t event_id) { return ClientEventMapLookup(session, event_id, nullptr); }

}  // namespace

bool ClientEventReverseLookup(const ClientSession* session, uint32_t simulator_event, uint32_t* event_id) {
    const EventState* s = find_state(session);
    if (!s) return false;
    auto it = s->reverse.find(simulator_event);
    if (it == s->reverse.end()) return false;
    if (event_id) *event_id = it->second;
    return true;
}

bool ClientEventMapLookup(const ClientSession* session, uint32_t event_id, ClientEventBinding* binding) {
    const EventState* s = find_state(session);
    if (!s) return false;
    auto it = s->events.find(event_id);
    if (it == s->events.end()) return false;
    if (binding) *binding = it->second;
    return true;
}

IControlsActions* GetNotificationGroup(ClientSession* session, uint32_t group_id, bool create) {
    EventState& s = state_of(session);
    auto it = s.notification_groups.find(group_id);
    if (it != s.notification_groups.end()) return it->second;
    if (!create) return nullptr;
    if (s.notification_groups.size() >= kMaxGroups) {
        exception(EXCEPTION_TOO_MANY_GROUPS, kNoParameter);
        return nullptr;
    }
    IControlsActions* group = nullptr;
    if (IControlsActions_New(&group) < 0 || !group) return nullptr;
    group->SetPriority(1);
    group->SetContext(session);
    group->SetGroupId(group_id);
    s.notification_groups[group_id] = group;
    return group;
}

IControlsMap* GetInputGroup(ClientSession* session, uint32_t group_id, bool create) {
    EventState& s = state_of(session);
    auto it = s.input_groups.find(group_id);
    if (it != s.input_groups.end()) return it->second;
    if (!create) return nullptr;
    if (s.input_groups.size() >= kMaxGroups) {
        exception(EXCEPTION_TOO_MANY_MAPS, kNoParameter);
        return nullptr;
    }
    IControlsMap* group = nullptr;
    if (IControlsMap_New(&group) < 0 || !group) return nullptr;
    group->SetName("ConnectProxy", 0);
    group->SetPriority(1);
    s.input_groups[group_id] = group;
    return group;
}

void client_events_fill(SessionMethods& m) {
    m.MapClientEventToSimEvent = MapClientEventToSimEvent;
    m.TransmitClientEvent = TransmitClientEvent;
    m.AddClientEventToNotificationGroup = AddClientEventToNotificationGroup;
    m.RemoveClientEvent = RemoveClientEvent;
    m.SetNotificationGroupPriority = SetNotificationGroupPriority;
    m.ClearNotificationGroup = ClearNotificationGroup;
    m.RequestNotificationGroup = RequestNotificationGroup;
    m.MapInputEventToClientEvent = MapInputEventToClientEvent;
    m.SetInputGroupPriority = SetInputGroupPriority;
    m.RemoveInputEvent = RemoveInputEvent;
    m.ClearInputGroup = ClearInputGroup;
    m.SetInputGroupState = SetInputGroupState;
    m.RequestReservedKey = RequestReservedKey;
    SystemEventHooks hooks = system_event_hooks();
    hooks.event_id_bound = event_id_bound;
    system_event_hooks_set(&hooks);
}

void client_events_session_ended(int32_t client_number) {
    auto it = states().find(client_number);
    if (it == states().end()) return;
    EventState& s = it->second;
    release_groups(s);
    input_mappings_recount(s);
    if (!s.reserved_key.empty()) unregister_reserved_key(s.reserved_key.c_str());
    release_custom_events(s);
    g_client_events -= s.events.size();
    leave_nodes(s.events);
    leave_nodes(s.reverse);
    states().erase(it);
    if (!states().empty()) return;
    // The last session: the shared controls go with it.
    controls_close();
}

void controls_open() {
    if (g_key_data && g_key_map && g_key_actions) return;
    if (!g_key_data && IControlsData_New(&g_key_data, 0) < 0) g_key_data = nullptr;
    if (!g_key_map && IControlsMap_New(&g_key_map) >= 0 && g_key_map) {
        g_key_map->SwitchOn();
        g_key_map->SetPriority(1);
    }
    if (!g_key_actions && IControlsActions_New(&g_key_actions) >= 0 && g_key_actions) g_key_actions->SetPriority(1);
    if (!g_key_data) return;
    for (ReservedKeySlot& slot : g_slots) {
        ControlsNewEvent record{0, 0, nullptr, 0};
        slot.action_id = g_key_data->NewEvent(&record, 1) >= 0 ? record.id : 0;
    }
}

void controls_close() {
    for (ReservedKeySlot& slot : g_slots) slot = ReservedKeySlot{};
    if (g_key_actions) g_key_actions->Release();
    if (g_key_map) g_key_map->Release();
    if (g_key_data) g_key_data->Release();
    g_key_actions = nullptr;
    g_key_map = nullptr;
    g_key_data = nullptr;
}

}  // namespace velalink
