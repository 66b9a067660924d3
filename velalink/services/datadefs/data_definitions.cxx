// The clients' data definitions and the requests that build and clear them.
#include <cmath>
#include <cstring>
#include <map>

#include "appframe/strings.h"
#include "modules/globaldata.h"
#include "modules/utility.h"
#include "modules/vehiclesim.h"
#include "platform/code/hot_path.hxx"
#include "velalink/services/datadefs/data_definition.hxx"
#include "velalink/services/datadefs/datum_accessors.hxx"
#include "velalink/services/leaving/leaving_work.hxx"
#include "velalink/services/services.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace velalink {
namespace {

constexpr uint32_t kMaxSimVarIndex = 1000;
constexpr DWORD kSimVarAboveGround = 142;
constexpr DWORD kSimVarInverted = 783;

// Client number -> (define id -> definition). Main thread only.
std::map<int32_t, std::map<uint32_t, DataDefinition>>& definitions() {
    static std::map<int32_t, std::map<uint32_t, DataDefinition>> all;
    return all;
}

// Changed whenever a definition is made or removed; never 0.
uint32_t g_edition = 1;
void changed() { g_edition = g_edition == UINT32_MAX ? 1 : g_edition + 1; }

// The datums of all sessions' definitions: counted as they are added and removed, not searched for.
size_t g_all_datums = 0;

// The datums of all the client's definitions.
size_t session_datums(int32_t client_number) {
    const auto client = definitions().find(client_number);
    if (client == definitions().end()) return 0;
    size_t n = 0;
    for (const auto& entry : client->second) n += size_t(entry.second.entries.count);
    return n;
}

// The bytes a definition's answer may take, a text of variable length at its largest.
int64_t definition_bytes(const DataDefinition& definition) {
    int64_t bytes = definition.total_size;
    for (int i = 0; i < definition.entries.count; ++i)
        if (definition.entries[i].variable_size) bytes += kVariableDatumLargest;
    return bytes;
}

int find_name(const char* name, const char* const* names, int count) {
    for (int i = 0; i < count; ++i)
        if (string_compare_ignore_case(names[i], name) == 0) return i;
    return -1;
}

// |trunc(epsilon)| as a 32-bit integer; beyond the range it stops at the largest value.
int32_t integer_epsilon(float epsilon) {
    const double magnitude = std::fabs(std::trunc(static_cast<double>(epsilon)));
    if (std::isnan(magnitude)) return 0;
    return magnitude >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(magnitude);
}

const RequestService kService{"data definitions", data_definitions_fill, data_definitions_forget};
const ServiceRegistrar kRegistrar(kService);

}  // namespace

int32_t datum_type_size(uint32_t type, bool* variable_size) {
    static const int32_t kSizes[] = {0, 4, 8, 4, 8, 8, 32, 64, 128, 256, 260, 0, 56, 68, 44, 24, 24, 24, 80, 12};
    if (type == DATUM_TYPE_STRINGV && variable_size) *variable_size = true;
    return type < sizeof kSizes / sizeof kSizes[0] ? kSizes[type] : 0;
}

int32_t DatumIdIndex::Find(uint32_t datum_id) const {
    const DWORD key = datum_id;
    DatumIdPair* place = nullptr;
    if (!platform::SortedArray<DatumIdPair>::Find(&key, &place)) return -1;
    return place->entry_index;
}

DataDefinition* data_definition_get(ClientSession* session, uint32_t define_id, bool create) {
    if (!session) return nullptr;
    if (DataDefinition* found = data_definition_find(session->client_number(), define_id)) return found;
    if (!create) return nullptr;
    auto& mine = definitions()[session->client_number()];
    if (mine.size() >= kMaxDataDefinitions) {
        report_exception(EXCEPTION_TOO_MANY_OBJECTS, kNoParameter);
        return nullptr;
    }
    changed();
    return &mine.try_emplace(define_id).first->second;
}

APPFRAME_HOT_PATH uint32_t data_definitions_edition() { return g_edition; }

DataDefinition* data_definition_find(int32_t client_number, uint32_t define_id) {
    const auto client = definitions().find(client_number);
    if (client == definitions().end()) return nullptr;
    const auto it = client->second.find(define_id);
    return it == client->second.end() ? nullptr : &it->second;
}

void data_definition_remove(ClientSession* session, uint32_t define_id) {
    const auto client = session ? definitions().find(session->client_number()) : definitions().end();
    const auto it = client == definitions().end() ? decltype(client->second.end()){} : client->second.find(define_id);
    if (client == definitions().end() || it == client->second.end()) {
        report_exception(EXCEPTION_UNRECOGNIZED_ID, kNoParameter);
        return;
    }
    g_all_datums -= size_t(it->second.entries.count);
    client->second.erase(it);
    changed();
    if (client->second.empty()) definitions().erase(client);
}

void data_definitions_forget(int32_t client_number) {
    const auto client = definitions().find(client_number);
    if (client == definitions().end()) return;
    g_all_datums -= session_datums(client_number);
    leave_nodes(client->second);  // freeing a session's 1000 definitions of 10000 datums took about 1 ms
    definitions().erase(client);
    changed();
}

void data_definition_forget_empty(int32_t client_number, uint32_t define_id) {
    const auto client = definitions().find(client_number);
    if (client == definitions().end()) return;
    const auto it = client->second.find(define_id);
    if (it != client->second.end() && it->second.entries.count == 0) client->second.erase(it), changed();
    if (client->second.empty()) definitions().erase(client);
}

bool resolve_datum(const char* name, ResolvedDatum* out) {
    SIMVAR_ID simvar = 0;
    DWORD index = 0;
    if (DecodeSimVar(name, &simvar, &index)) {
        if (index > kMaxSimVarIndex) return false;
        out->variable_id = simvar;
        out->index = static_cast<int32_t>(index);
        out->getter = simvar_get;
        out->setter = simvar == kSimVarAboveGround ? simvar_set_above_ground
                      : simvar == kSimVarInverted  ? simvar_set_inverted
                                                   : simvar_set;
        return true;
    }
    out->index = 0;
    if (const GLOBDATA value = String2GLOBDATA(name)) {
        *out = {value, 0, globdata_get, globdata_set};
        return true;
    }
    if (const int ai = find_name(name, kAIPropertyNames, kAIPropertyCount); ai >= 0) {
        *out = {static_cast<uint32_t>(ai), 0, ai_property_get, ai_property_set};
        return true;
    }
    if (const int special = find_name(name, kSpecialNames, kSpecialNameCount); special >= 0) {
        *out = {static_cast<uint32_t>(special), 0, special_datum_get,
                special == SPECIAL_ALT_ABOVE_GROUND ? alt_above_ground_set : special_datum_set};
        return true;
    }
    *out = {0, 0, named_property_get, named_property_set};
    return true;
}

void AddToDataDefinition(ClientSession* session, uint32_t define_id, unpack::StringArg datum_name,
                         unpack::StringArg units_name, uint32_t datum_type, float epsilon, uint32_t datum_id) {
    ResolvedDatum resolved{};
    if (!resolve_datum(datum_name.text, &resolved)) {
        report_exception(EXCEPTION_NAME_UNRECOGNIZED, 2);
        return;
    }
    int32_t units;
    if (units_name.length > 0) {
        units = GetUnitsEnum(units_name.text);
        if (units == -1) {
            report_exception(EXCEPTION_NAME_UNRECOGNIZED, 3);
            return;
        }
    } else {
        units = datum_type >= DATUM_TYPE_STRING8 && datum_type <= DATUM_TYPE_STRINGV ? UNITS_TEXT : UNITS_NUMBER;
    }
    // A type outside the table has no size: the datum would take 0 bytes and every later value would be read out of place.
    if (datum_type < DATUM_TYPE_INT32 || datum_type > DATUM_TYPE_STRUCT12) {
        report_exception(EXCEPTION_INVALID_ENUM, 4);
        return;
    }
    const bool existed = data_definition_find(session->client_number(), define_id) != nullptr;
    DataDefinition* definition = data_definition_get(session, define_id, true);
    if (!definition) {
        report_exception(EXCEPTION_UNRECOGNIZED_ID, 1);
        return;
    }
    if (datum_id != kNoDatumId && definition->datum_ids.Find(datum_id) >= 0) {
        report_exception(EXCEPTION_DEFINITION_ERROR, 6);
        return;
    }
    bool variable = false;
    const int32_t size = datum_type_size(datum_type, &variable);
    if (definition->entries.count >= kMaxDefinitionDatums ||
        definition_bytes(*definition) + (variable ? kVariableDatumLargest : size) > kMaxDefinitionBytes ||
        session_datums(session->client_number()) >= kMaxSessionDatums || g_all_datums >= kMaxDatumsOfAllClients) {
        report_exception(EXCEPTION_TOO_MANY_OBJECTS, kNoParameter);
        if (!existed) data_definition_forget_empty(session->client_number(), define_id);
        return;
    }

    DataDefinitionEntry entry{};
    entry.variable_id = resolved.variable_id;
    const size_t kept = datum_name.length < sizeof entry.name - 1 ? datum_name.length : sizeof entry.name - 1;
    std::memcpy(entry.name, datum_name.text, kept);
    entry.name[kept] = 0;
    entry.index = resolved.index;
    entry.units = units;
    entry.getter = resolved.getter;
    entry.setter = resolved.setter;
    entry.type = datum_type;
    entry.datum_id = datum_id;
    entry.size = size;
    entry.current_size = entry.size;
    entry.variable_size = variable ? 1 : 0;
    if (datum_type == DATUM_TYPE_INT32 || datum_type == DATUM_TYPE_INT64)
        entry.epsilon.integer = integer_epsilon(epsilon);
    else if (datum_type == DATUM_TYPE_FLOAT32 || datum_type == DATUM_TYPE_FLOAT64)
        entry.epsilon.real = std::fabs(epsilon);
    else
        entry.epsilon.integer = 0;

    DataDefinitionEntry* slot = definition->entries.AppendNew();
    if (!slot) {
        report_exception(EXCEPTION_ERROR, kNoParameter);
        return;
    }
    *slot = entry;
    ++g_all_datums;
    definition->total_size += entry.size;
    if (variable) definition->any_variable = 1;
    if (datum_id != kNoDatumId) definition->datum_ids.Add(datum_id, definition->entries.count - 1);
}

void ClearDataDefinition(ClientSession* session, uint32_t define_id) { data_definition_remove(session, define_id); }

void data_definitions_fill(SessionMethods& methods) {
    methods.AddToDataDefinition = AddToDataDefinition;
    methods.ClearDataDefinition = ClearDataDefinition;
}

}  // namespace velalink
