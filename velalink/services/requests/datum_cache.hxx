// What one walk of the periodic engine read: while a walk is open (a frame's
// requests of every session, a second's, a simulation frame's, the requests of
// one client-data write), each datum of an object (accessor, variable, index,
// units, type, size) is read through its accessor once, and every request that
// asks for it in that walk copies the bytes that read left. Whatever may write
// an object drops it all: any message dispatched (SetDataOnSimObject, a client
// event, everything an in-process client does), and the end of the walk (the
// simulation steps between walks). Outside a walk every read goes to the
// accessor. The walk also holds the main thread's sends and hands them to the
// send threads at its end, in one batch. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "velalink/services/datadefs/data_definition.hxx"

namespace velalink {

// What one walk may keep; past either bound a datum is read through its accessor at each request.
constexpr size_t kDatumCacheMostRecords = 65536;
constexpr size_t kDatumCacheMostBytes = 4 * 1024 * 1024;

// Opens a walk for its lifetime (walks nest: the outermost one counts).
class DatumWalk {
public:
    DatumWalk();
    ~DatumWalk();
    DatumWalk(const DatumWalk&) = delete;
    DatumWalk& operator=(const DatumWalk&) = delete;
};

// The walks of the frame chain and the one-second chain: one a run of the chain,
// all sessions' requests in it (installed with the request services).
void datum_walks_on_chains_install();

// The lines the last walk's first object lookup and first read of a definition met (the container and the
// object with their interfaces' tables, its entries, the keys of its reads, the cache's own records and
// slots), to be asked for before the next walk reaches them: a walk's first lookup and read meet them one
// after another, each a miss (a prefetch never faults: a line freed since costs nothing). Only addresses are
// kept: nothing is read through them after the walk.
constexpr size_t kDatumWalkMostLines = 48;
const void* const* datum_walk_lines(size_t* count);
// Notes the lines a lookup in a walk met, the first one of the walk only: the container and the object it gave,
// both live.
void datum_walk_note_lookup(const void* container, const void* object);

// Forgets what the walk has read (an object was written).
void datum_cache_drop();

// The entry's getter (size_query as there), through the walk's cache while one is open.
int datum_read(ClientSession* session, ISimObject* object, DataDefinitionEntry* entry, void* buffer, int32_t* size,
               int size_query);
// The bytes a read of the entry with `reserved` bytes leaves in a zeroed buffer, and in *result the
// getter's answer; valid until the next read. In a walk it is the shared record, read once.
const uint8_t* datum_value(ClientSession* session, ISimObject* object, DataDefinitionEntry* entry, int32_t reserved,
                           int* result);
// In a walk, for a definition of datums of fixed size (every named property looked up): the values of all its
// datums in order, each its entry's current size, as reads into zeroed bytes leave them; the same block for
// every request of an equal definition on the object. Null outside a walk, for other definitions, or when full.
// With bytewise given: whether the changed-only test of every datum is a comparison of its bytes.
const uint8_t* definition_values(ClientSession* session, ISimObject* object, DataDefinition& definition,
                                 bool* bytewise = nullptr);
// A block definition_values gave, named for as long as the process runs: the same for the same block of one walk
// (until a drop), another for any other block; never 0.
uint64_t definition_values_key(const uint8_t* values);

}  // namespace velalink
