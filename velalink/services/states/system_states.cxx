// The server's header brings winsock2, which must come before windows.h.
#include <winsock2.h>

#include "velalink/services/states/system_states.hxx"

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "appframe/main_window.h"
#include "appframe/memory.h"
#include "appframe/paths.h"
#include "modules/scenario.h"
#include "modules/viewwindow.h"
#include "velalink/services/services.hxx"
#include "velalink/services/states/sim_running.hxx"
#include "velalink/services/states/system_state_toggle.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"
#include "velalink/transport/server/velalink_server.hxx"

namespace velalink {

void DialogModeStateToggle::SetState(bool value) {
    if (IMainWindow* window = GetMainWindow()) window->SetModal(value ? TRUE : FALSE);
}
bool DialogModeStateToggle::GetState() {
    IMainWindow* window = GetMainWindow();
    return window && window->IsModal();
}

namespace {

#pragma pack(push, 4)
struct SystemStateReply {
    ReplyHeader header;
    uint32_t request_id;
    uint32_t integer;
    float real;
    char text[260];
};
#pragma pack(pop)
static_assert(sizeof(SystemStateReply) == 284);

struct SessionToggles {
    AtcStateToggle atc;
    DialogModeStateToggle dialog_mode;
};
std::map<int32_t, std::unique_ptr<SessionToggles>> g_toggles;

SessionToggles& toggles_of(ClientSession* session) {
    auto& slot = g_toggles[session->client_number()];
    if (!slot) slot = std::make_unique<SessionToggles>();
    return *slot;
}

// Copies a path into the reply's text and adds the file type's extension when it has none.
bool path_with_extension(char* out, const char* path, FILETYPE type) {
    const size_t length = strlen(path);
    if (length >= sizeof SystemStateReply::text) return false;
    memcpy(out, path, length + 1);
    char extension[MAX_PATH] = {};
    // An empty extension would make the system add ".exe".
    if (find_file_extension(type, extension, sizeof extension) == 0 && extension[0] &&
        *PathFindExtensionA(out) == '\0')
        PathAddExtensionA(out, extension);
    return true;
}

using Getter = bool (*)(ClientSession*, SystemStateReply&);
using Setter = void (*)(ClientSession*, uint32_t integer, float real, const char* text);

bool flight_loaded(ClientSession*, SystemStateReply& reply) {
    SCENARIO_FILE_INFO info{};
    scenario_get(&info);
    // No flight: an empty name, so that a client waiting for the answer gets one.
    if (info.path[0] == '\0') return true;
    return path_with_extension(reply.text, info.path, info.type);
}
bool aircraft_loaded(ClientSession*, SystemStateReply& reply) {
    const char* path = server_loaded_aircraft_path();
    strncpy(reply.text, path, sizeof reply.text - 1);
    return true;
}
bool flight_plan(ClientSession*, SystemStateReply& reply) {
    constexpr FILETYPE kFileTypeFlightPlan = 42;
    IATCFlightPlan* plan = get_active_flight_plan();
    if (!plan) return true;
    const char* path = plan->Name();
    if (path && strnlen(path, sizeof reply.text) < sizeof reply.text) path_with_extension(reply.text, path, kFileTypeFlightPlan);
    plan->Release();
    return true;
}
bool atc_get(ClientSession* session, SystemStateReply& reply) {
    reply.integer = toggles_of(session).atc.GetState() ? 1 : 0;
    return true;
}
bool sim_get(ClientSession*, SystemStateReply& reply) {
    reply.integer = sim_running_get();
    return true;
}
bool dialog_mode_get(ClientSession* session, SystemStateReply& reply) {
    reply.integer = toggles_of(session).dialog_mode.GetState() ? 1 : 0;
    return true;
}
bool full_screen_get(ClientSession*, SystemStateReply& reply) {
    reply.integer = GetFullScreen() ? 1 : 0;
    return true;
}
void atc_set(ClientSession* session, uint32_t integer, float, const char*) {
    toggles_of(session).atc.Set(integer != 0);
}
void dialog_mode_set(ClientSession* session, uint32_t integer, float, const char*) {
    toggles_of(session).dialog_mode.Set(integer != 0);
}

struct SystemStateRow {
    const char* name;
    Getter getter;
    Setter setter;
};
const SystemStateRow kRows[] = {
    {"FlightLoaded", flight_loaded, nullptr},         {"AircraftLoaded", aircraft_loaded, nullptr},
    {"ATC", atc_get, atc_set},                        {"Sim", sim_get, nullptr},
    {"DialogMode", dialog_mode_get, dialog_mode_set}, {"FlightPlan", flight_plan, nullptr},
    {"FullScreenMode", full_screen_get, nullptr},
};

// The rows ordered by name without regard to case, for binary search.
const std::vector<const SystemStateRow*>& sorted_rows() {
    static const std::vector<const SystemStateRow*> rows = [] {
        std::vector<const SystemStateRow*> v;
        for (const SystemStateRow& row : kRows) v.push_back(&row);
        std::sort(v.begin(), v.end(), [](auto* a, auto* b) { return _stricmp(a->name, b->name) < 0; });
        return v;
    }();
    return rows;
}

const SystemStateRow* find_row(const char* name) {
    const auto& rows = sorted_rows();
    auto it = std::lower_bound(rows.begin(), rows.end(), name,
                               [](const SystemStateRow* row, const char* n) { return _stricmp(row->name, n) < 0; });
    return it != rows.end() && _stricmp((*it)->name, name) == 0 ? *it : nullptr;
}

}  // namespace

void RequestSystemState(ClientSession* session, uint32_t request_id, unpack::StringArg state) {
    const SystemStateRow* row = find_row(state.text);
    if (!row) return report_exception(EXCEPTION_NAME_UNRECOGNIZED, 2);
    if (!row->getter) return report_exception(EXCEPTION_ILLEGAL_OPERATION, 2);
    void* block = nullptr;
    if (memory_alloc(MEMORY_POOL_LIBRARY, sizeof(SystemStateReply), &block, 1) != APPFRAME_OK || !block) return;
    auto* reply = static_cast<SystemStateReply*>(block);
    memset(reply, 0, sizeof *reply);
    reply->header.id = REPLY_SYSTEM_STATE;
    reply->request_id = request_id;
    if (row->getter(session, *reply))
        send_reply(session->connection_index(), reply, sizeof *reply);
    else
        memory_free(&block);
}

void SetSystemState(ClientSession* session, unpack::StringArg state, uint32_t integer, float real,
                    unpack::StringArg text) {
    const SystemStateRow* row = find_row(state.text);
    if (!row) return report_exception(EXCEPTION_NAME_UNRECOGNIZED, 1);
    if (!row->setter) return report_exception(EXCEPTION_ILLEGAL_OPERATION, 1);
    row->setter(session, integer, real, text.text);
}

bool system_state_dialog_mode_held(int32_t client_number) {
    auto it = g_toggles.find(client_number);
    return it != g_toggles.end() && it->second->dialog_mode.mode() == SystemStateToggle<DialogMode>::kOn;
}

void system_states_fill(SessionMethods& methods) {
    methods.RequestSystemState = RequestSystemState;
    methods.SetSystemState = SetSystemState;
    sim_running_install();  // the server fills the table at every start; the tracker installs once
}

void system_states_session_ended(int32_t client_number) { g_toggles.erase(client_number); }

namespace {
const ServiceRegistrar g_registrar({"system states", system_states_fill, system_states_session_ended});
}

}  // namespace velalink
