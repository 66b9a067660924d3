// A client's data definitions: the datums it reads from and writes to simulated
// objects, kept per client number and define id, and the resolution of a datum
// name to the accessors that serve it (datum_accessors.hxx).
//
// Requests never own a definition: they keep the client and the define id and
// look the definition up each time they are evaluated, so a cleared definition
// is simply not found, and one defined again under the same id serves again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/aircraft.h"
#include "platform/containers/growable_array.hxx"
#include "platform/containers/sorted_array.hxx"
#include "velalink/transport/unpack/session_methods.hxx"

namespace velalink {

class ClientSession;

// The data type of a datum, as the client gives it.
enum DatumType : uint32_t {
    DATUM_TYPE_INT32 = 1,
    DATUM_TYPE_INT64 = 2,
    DATUM_TYPE_FLOAT32 = 3,
    DATUM_TYPE_FLOAT64 = 4,
    DATUM_TYPE_STRING8 = 5,
    DATUM_TYPE_STRING32 = 6,
    DATUM_TYPE_STRING64 = 7,
    DATUM_TYPE_STRING128 = 8,
    DATUM_TYPE_STRING256 = 9,
    DATUM_TYPE_STRING260 = 10,
    DATUM_TYPE_STRINGV = 11,  // variable length: size 0, measured at each read
    DATUM_TYPE_INITPOSITION = 12,
    DATUM_TYPE_MARKERSTATE = 13,
    DATUM_TYPE_WAYPOINT = 14,
    DATUM_TYPE_LATLONALT = 15,
    DATUM_TYPE_XYZ = 16,
    DATUM_TYPE_STRUCT24 = 17,  // types 17 to 19 pass as raw bytes
    DATUM_TYPE_STRUCT80 = 18,
    DATUM_TYPE_STRUCT12 = 19,
};

// The bytes a datum of the type occupies; 0 for type 11 (then *variable_size is
// set, when given) and for values that are no type.
int32_t datum_type_size(uint32_t type, bool* variable_size = nullptr);

struct DataDefinitionEntry;

// Reads the datum from the object into buffer (*size: the bytes reserved, the
// entry's current size), or with size_query set reports in *size the bytes the
// datum occupies now (buffer unused). After a read *size is the entry's size;
// for a variable-size datum it stays the bytes reserved. 1 success, 0 failure.
using DatumGetter = int (*)(ClientSession* session, ISimObject* object, DataDefinitionEntry* entry, void* buffer,
                            int32_t* size, int size_query);
// Writes the client's value into the object. *size holds on entry the bytes
// available and on return the bytes this datum consumed. element_count is the
// client's array count. 1 success, 0 failure.
using DatumSetter = int (*)(ClientSession* session, ISimObject* object, DataDefinitionEntry* entry, const void* data,
                            uint32_t element_count, int32_t* size);

constexpr uint32_t kNoDatumId = 0xFFFFFFFF;

// What a read looks at comes first and the name last: a frame's first read of a definition meets one line
// of each entry, not two.
struct DataDefinitionEntry {
    uint32_t variable_id;  // SIMVAR_ID, GLOBDATA, AI property or special name position, or 0 (named property)
    int32_t index;
    int32_t units;
    DatumGetter getter;
    DatumSetter setter;
    uint32_t type;  // DatumType
    uint32_t datum_id;  // kNoDatumId for none
    int32_t size;
    int32_t current_size;  // the size at the last read; rewritten before each read of a variable-size datum
    union {
        int32_t integer;  // types 1 and 2
        float real;       // types 3 and 4
    } epsilon;
    uint8_t variable_size;
    char name[64];
};
static_assert(offsetof(DataDefinitionEntry, variable_size) < 64);

// (datum id, entry index), ascending by datum id.
struct DatumIdPair {
    uint32_t datum_id;
    int32_t entry_index;
};
class DatumIdIndex : public platform::SortedArray<DatumIdPair> {
public:
    DatumIdIndex() = default;  // grow step 5, by doubling
    // The entry index of the datum id, or -1.
    int32_t Find(uint32_t datum_id) const;
    using platform::SortedArray<DatumIdPair>::Find;
};

// What the datum cache made of a definition's reads (datum_cache.cxx): one for all equal definitions.
struct DefinitionShape;
void definition_shape_release(DefinitionShape* shape);

struct DataDefinition {
    platform::GrowableArray<DataDefinitionEntry> entries{16};
    DatumIdIndex datum_ids;
    uint8_t any_variable = 0;
    int32_t total_size = 0;
    // The cache's shape of the first shape_entries datums (entries are only ever appended), and
    // whether the changed-only mode's test of every datum is a comparison of its bytes.
    DefinitionShape* shape = nullptr;
    int32_t shape_entries = 0;
    uint8_t shape_bytewise = 0;
    DataDefinition() { entries.flags |= entries.kGrowByDoubling; }  // wide definitions append in bounded time
    ~DataDefinition() { definition_shape_release(shape); }
    DataDefinition(const DataDefinition&) = delete;
    DataDefinition& operator=(const DataDefinition&) = delete;
};

constexpr size_t kMaxDataDefinitions = 1000;
// What the datums of one client may take (exception 11 past them): a definition's datums,
// the bytes of its answer (a text of variable length counted at its largest, 1024), and
// the datums of all the session's definitions.
constexpr int kMaxDefinitionDatums = 1000;
constexpr int64_t kMaxDefinitionBytes = 65536;
constexpr size_t kMaxSessionDatums = 10000;
// The datums of all sessions' definitions together: 1024 clients of 100 datums each fit.
constexpr size_t kMaxDatumsOfAllClients = 131072;
constexpr int32_t kVariableDatumLargest = 1024;

// The session's definition of the id, or null. With create, a missing id gets a
// new empty definition, unless the session holds 1000 already: then exception
// 11 (index 0xFFFFFFFF) to the client being served, and null.
DataDefinition* data_definition_get(ClientSession* session, uint32_t define_id, bool create);
// The same lookup by client number, without creating.
DataDefinition* data_definition_find(int32_t client_number, uint32_t define_id);
// Changes whenever a definition is made or removed: until it does, a lookup finds what it found before.
uint32_t data_definitions_edition();
// Empties and removes the definition; an unknown id sends exception 3 (index 0xFFFFFFFF).
void data_definition_remove(ClientSession* session, uint32_t define_id);
// Forgets every definition of the client.
void data_definitions_forget(int32_t client_number);
// Removes the definition when it holds no datum (one a refused request made).
void data_definition_forget_empty(int32_t client_number, uint32_t define_id);

// What a datum name resolved to.
struct ResolvedDatum {
    uint32_t variable_id;
    int32_t index;
    DatumGetter getter;
    DatumSetter setter;
};
// False only when the name is a simulation variable with an index above 1000.
bool resolve_datum(const char* name, ResolvedDatum* out);

// The session methods of the family.
void AddToDataDefinition(ClientSession* session, uint32_t define_id, unpack::StringArg datum_name,
                         unpack::StringArg units_name, uint32_t datum_type, float epsilon, uint32_t datum_id);
void ClearDataDefinition(ClientSession* session, uint32_t define_id);
// Sets the family's methods in the table (the family also registers itself).
void data_definitions_fill(SessionMethods& methods);

}  // namespace velalink
