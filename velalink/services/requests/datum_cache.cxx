#include "velalink/services/requests/datum_cache.hxx"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/code/hot_path.hxx"
#include "platform/memory/prefetch.hxx"
#include "platform/threads/chains.hxx"
#include "velalink/services/datadefs/datum_accessors.hxx"
#include "velalink/services/requests/request_schedulers.hxx"
#include "velalink/services/requests/walk_phases.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/endpoints/comm_server.hxx"

namespace velalink {

namespace {

// What makes two reads the same read: the object and every field of the entry the accessor looks at.
constexpr int kKeyWords = 9;
constexpr int kReservedWord = 7;  // the bytes the read was given
// How many datums ahead of its read a definition's first read in a walk asks for the datum's lines.
constexpr int kReadAhead = 8;
// The largest datum of fixed size (a text of 260 bytes); a definition record takes none larger.
constexpr int32_t kLargestFixedDatum = 260;
struct Key {
    uint32_t words[kKeyWords];
};

struct Record {
    Key key;
    int result;
    int32_t size;     // what the getter left in *size
    uint32_t offset;  // of the value in the arena
};

struct Slot {
    uint32_t stamp;   // the cache's stamp when filled; any other stamp is an empty slot
    uint32_t record;
};

// The values of a definition's shape on one object, read in this walk.
struct ShapeRecord {
    const ISimObject* object;
    const DefinitionShape* shape;
    uint32_t values;  // offset in the arena
};

struct Cache {
    int depth = 0;             // walks open
    uint32_t stamp = 1;        // changed by every drop: the table's slots of other stamps are empty
    uint32_t serial = 0;       // dispatch_serial() when the records were read
    uint64_t drops = 1;        // drops so far: with an offset in the arena, the name of a block of values
    std::vector<Slot> slots;   // power of two, at least twice the records
    std::vector<Record> records;
    // The values read, arena[0, used): its size only grows, so that the walk's code never calls out to fill it.
    std::vector<uint8_t> arena;
    size_t used = 0;
    std::vector<uint8_t> scratch;  // a read outside the cache
    std::vector<Slot> shape_slots;  // as slots, for the shape records
    std::vector<ShapeRecord> shapes;
    // The walk's first read of a definition, when nothing was read before it, leaves its datums' records to be
    // made when a read may need them (index_pending): the block alone serves every equal definition, and in
    // most walks nothing else is read. What each datum read answered (result, size; a copy's is not set).
    const ISimObject* pending_object = nullptr;
    const DefinitionShape* pending_shape = nullptr;  // null: none
    uint32_t pending_values = 0;
    std::vector<std::pair<int, int32_t>> pending_reads;
    // datum_walk_lines, in the order the lookup and the read met them; whether this walk began the list, and
    // whether its first lookup and its first read of a definition have been noted.
    const void* lines[kDatumWalkMostLines];
    size_t line_count = 0;
    bool listing = false;
    bool lookup_noted = false;
    bool noted = false;
};

APPFRAME_HOT_PATH Cache& cache() {
    static Cache c;
    return c;
}

uint32_t word_of(const void* pointer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer)); }

Key key_of(ISimObject* object, const DataDefinitionEntry& entry, int32_t reserved, int size_query) {
    return Key{{word_of(object), word_of(reinterpret_cast<const void*>(entry.getter)), entry.variable_id,
                uint32_t(entry.index), uint32_t(entry.units), entry.type, uint32_t(entry.size),
                size_query ? 0u : uint32_t(reserved), uint32_t(entry.variable_size) | (size_query ? 0x100u : 0u)}};
}

uint32_t hash_of(const Key& key) {
    uint32_t h = 2166136261u;
    for (uint32_t w : key.words) h = (h ^ w) * 0x9E3779B1u, h ^= h >> 15;
    return h;
}

// A named property not yet looked up writes what it finds into the entry: such a read is its own.
bool cacheable(const DataDefinitionEntry& entry) {
    return entry.getter && !(entry.getter == named_property_get && entry.variable_id == 0);
}

}  // namespace

// The reads of a definition's datums on any object, each entry's key but its object's word; made once for a
// definition's datums (their list only grows) and shared by every equal definition, so that a walk tells
// equal definitions by one pointer.
struct DefinitionShape {
    // Where a datum's value lies in the block of all of them, its size, and the first datum of the same read
    // before it (-1: none), whose bytes it copies.
    struct Place {
        uint32_t offset;
        uint32_t size;
        int32_t same_as;
    };
    uint32_t hash;
    uint32_t refs;    // definitions that hold it
    uint32_t bytes;   // of all its values
    std::vector<Key> keys;  // word 0 (the object) zero
    std::vector<Place> places;
    // The datums read (the first of each read), and those that copy one: a copy's entry is never looked at.
    std::vector<uint32_t> reads, copies;
};

namespace {

struct ShapeTable {
    std::unordered_multimap<uint32_t, DefinitionShape*> by_hash;
    bool alive = true;  // the definitions may outlive it at the end of the process
    ~ShapeTable() { alive = false; }
};

ShapeTable& shape_table() {
    static ShapeTable table;
    return table;
}

// Whether the changed-only mode's test of the datum (datum_unchanged) is whether its bytes are equal.
bool bytewise(const DataDefinitionEntry& entry) {
    const uint32_t type = entry.type;
    if (type >= DATUM_TYPE_INT32 && type <= DATUM_TYPE_FLOAT64) return entry.epsilon.integer == 0;
    return type == DATUM_TYPE_LATLONALT || type == DATUM_TYPE_XYZ;
}

// Each datum's place in the block of a definition's values, and the first datum of the same read before it.
std::vector<DefinitionShape::Place> places_of(const std::vector<Key>& keys, const std::vector<uint32_t>& hashes) {
    std::vector<DefinitionShape::Place> places(keys.size());
    std::unordered_multimap<uint32_t, int32_t> seen;
    uint32_t offset = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        int32_t same_as = -1;
        for (auto [at, end] = seen.equal_range(hashes[i]); at != end && same_as < 0; ++at)
            if (std::memcmp(&keys[size_t(at->second)], &keys[i], sizeof(Key)) == 0) same_as = at->second;
        if (same_as < 0) seen.emplace(hashes[i], int32_t(i));
        const uint32_t size = keys[i].words[kReservedWord];  // the bytes the read is given: the datum's size
        places[i] = DefinitionShape::Place{offset, size, same_as};
        offset += size;
    }
    return places;
}

// The definition's shape, made when its datums changed; null for a definition of other reads (datums of
// variable size, named properties not yet looked up).
APPFRAME_HOT_PATH const DefinitionShape* shape_of(DataDefinition& definition) {
    const int n = definition.entries.count;
    if (definition.shape && definition.shape_entries == n) return definition.shape;
    definition_shape_release(definition.shape);
    definition.shape = nullptr;
    definition.shape_entries = 0;
    if (definition.any_variable || n == 0) return nullptr;
    std::vector<Key> keys(static_cast<size_t>(n));
    std::vector<uint32_t> keys_hashes(static_cast<size_t>(n));
    uint32_t bytes = 0, hash = uint32_t(n) * 0x85EBCA6Bu;
    bool all_bytewise = true;
    for (int i = 0; i < n; ++i) {
        const DataDefinitionEntry& entry = definition.entries[i];
        if (!cacheable(entry) || entry.current_size < 0 || entry.current_size > kLargestFixedDatum) return nullptr;
        keys[size_t(i)] = key_of(nullptr, entry, entry.current_size, 0);
        keys_hashes[size_t(i)] = hash_of(keys[size_t(i)]);
        hash = (hash ^ keys_hashes[size_t(i)]) * 0x9E3779B1u;
        bytes += uint32_t(entry.current_size);
        all_bytewise = all_bytewise && bytewise(entry);
    }
    ShapeTable& table = shape_table();
    DefinitionShape* shape = nullptr;
    for (auto [at, end] = table.by_hash.equal_range(hash); at != end && !shape; ++at)
        if (at->second->keys.size() == keys.size() &&
            std::memcmp(at->second->keys.data(), keys.data(), keys.size() * sizeof(Key)) == 0)
            shape = at->second;
    if (!shape) {
        std::vector<DefinitionShape::Place> places = places_of(keys, keys_hashes);
        std::vector<uint32_t> reads, copies;
        for (uint32_t i = 0; i < places.size(); ++i) (places[i].same_as < 0 ? reads : copies).push_back(i);
        shape = new DefinitionShape{hash, 0, bytes, std::move(keys), std::move(places), std::move(reads),
                                    std::move(copies)};
        table.by_hash.emplace(hash, shape);
    }
    ++shape->refs;
    definition.shape = shape;
    definition.shape_entries = n;
    definition.shape_bytewise = all_bytewise ? 1 : 0;
    return shape;
}

uintptr_t line_of(const void* address) { return reinterpret_cast<uintptr_t>(address) & ~uintptr_t(63); }

// This walk's list of lines, begun afresh by its first note.
APPFRAME_HOT_PATH void begin_list(Cache& c) {
    if (!c.listing) c.listing = true, c.line_count = 0;
}

// Notes a line of the walk's first read of a definition (the one before it again is not noted).
APPFRAME_HOT_PATH void note_line(Cache& c, const void* address) {
    const void* line = reinterpret_cast<const void*>(line_of(address));
    if (c.line_count < kDatumWalkMostLines && (c.line_count == 0 || c.lines[c.line_count - 1] != line))
        c.lines[c.line_count++] = line;
}

APPFRAME_HOT_PATH void drop(Cache& c) {
    ++c.drops;
    c.pending_shape = nullptr;
    c.records.clear();
    c.used = 0;
    c.shapes.clear();
    if (++c.stamp == 0) {  // wrapped: no slot may look filled
        for (Slot& slot : c.slots) slot.stamp = 0;
        for (Slot& slot : c.shape_slots) slot.stamp = 0;
        c.stamp = 1;
    }
}

// Anything dispatched since the records were read may have written an object.
APPFRAME_HOT_PATH void check_serial(Cache& c) {
    const uint32_t serial = dispatch_serial();
    if (serial == c.serial) return;
    c.serial = serial;
    if (!c.records.empty() || !c.shapes.empty()) drop(c);
}

APPFRAME_HOT_PATH void place(Cache& c, uint32_t record) {
    const size_t mask = c.slots.size() - 1;
    for (size_t i = hash_of(c.records[record].key) & mask;; i = (i + 1) & mask) {
        if (c.slots[i].stamp != c.stamp) {
            c.slots[i] = Slot{c.stamp, record};
            return;
        }
    }
}

// The slot table made larger for `more` records (rare: once a size, off the walk's path).
void grow_slots(Cache& c, size_t more) {
    size_t size = c.slots.empty() ? 1024 : c.slots.size() * 2;
    while ((c.records.size() + more) * 2 > size) size *= 2;
    c.slots.assign(size, Slot{0, 0});
    for (uint32_t i = 0; i < c.records.size(); ++i) place(c, i);
}

// Room for `more` records: the table at most half full.
APPFRAME_HOT_PATH void make_room(Cache& c, size_t more = 1) {
    if ((c.records.size() + more) * 2 > c.slots.size()) grow_slots(c, more);
}

// The records of the first definition's reads, made now that another read may look for them.
void index_pending(Cache& c) {
    const DefinitionShape* shape = c.pending_shape;
    if (!shape) return;
    c.pending_shape = nullptr;
    const size_t n = shape->keys.size();
    make_room(c, n);
    for (size_t i = 0; i < n; ++i) {
        if (shape->places[i].same_as >= 0) continue;
        Key key = shape->keys[i];
        key.words[0] = word_of(c.pending_object);
        const auto [result, size] = c.pending_reads[i];
        c.records.push_back(Record{key, result, size, c.pending_values + shape->places[i].offset});
        place(c, uint32_t(c.records.size() - 1));
    }
}

// Past the cache's bound a read goes to its accessor: the arena never grows beyond it.
void grow_arena(Cache& c, size_t need) {
    c.arena.resize(std::max(need, std::min(2 * c.arena.size(), kDatumCacheMostBytes)));
}

// The arena's next `length` bytes, zeroed: their offset.
APPFRAME_HOT_PATH uint32_t take_values(Cache& c, size_t length) {
    const size_t at = c.used;
    if (at + length > c.arena.size()) grow_arena(c, at + length);
    std::memset(c.arena.data() + at, 0, length);
    c.used = at + length;
    return uint32_t(at);
}

// The record of the read, or null when it is not held.
APPFRAME_HOT_PATH const Record* find(const Cache& c, const Key& key, uint32_t hash) {
    if (c.slots.empty()) return nullptr;
    const size_t mask = c.slots.size() - 1;
    for (size_t i = hash & mask; c.slots[i].stamp == c.stamp; i = (i + 1) & mask) {
        const Record& record = c.records[c.slots[i].record];
        if (std::memcmp(&record.key, &key, sizeof key) == 0) return &record;
    }
    return nullptr;
}

// The walk's record of the read, made by the accessor when missing; null when the cache is full.
APPFRAME_HOT_PATH
const Record* record_of(Cache& c, ClientSession* session, ISimObject* object, DataDefinitionEntry* entry,
                        int32_t reserved, int size_query) {
    check_serial(c);
    index_pending(c);
    const Key key = key_of(object, *entry, reserved, size_query);
    const uint32_t hash = hash_of(key);
    if (const Record* held = find(c, key, hash)) {
        return held;
    }
    const size_t length = size_query ? 0 : size_t(reserved);
    if (c.records.size() >= kDatumCacheMostRecords || c.used + length > kDatumCacheMostBytes) return nullptr;
    make_room(c);
    Record record{key, 0, reserved, take_values(c, length)};
    record.result = entry->getter(session, object, entry, length ? c.arena.data() + record.offset : nullptr,
                                  &record.size, size_query);
    c.records.push_back(record);
    place(c, uint32_t(c.records.size() - 1));
    return &c.records.back();
}

// The slot table's index for the hash (open addressing, at most half full).
template <typename Match>
APPFRAME_HOT_PATH size_t probe(const std::vector<Slot>& slots, uint32_t stamp, uint32_t hash, Match match) {
    const size_t mask = slots.size() - 1;
    size_t i = hash & mask;
    for (; slots[i].stamp == stamp && !match(slots[i].record); i = (i + 1) & mask) {
    }
    return i;
}

APPFRAME_HOT_PATH uint32_t shape_hash(const ISimObject* object, const DefinitionShape* shape) {
    uint32_t h = (word_of(object) * 0x9E3779B1u) ^ (word_of(shape) * 0x85EBCA6Bu);
    return h ^ (h >> 16);
}

void grow_shapes(Cache& c) {
    if ((c.shapes.size() + 1) * 2 <= c.shape_slots.size()) return;
    c.shape_slots.assign(c.shape_slots.empty() ? 256 : c.shape_slots.size() * 2, Slot{0, 0});
    for (uint32_t i = 0; i < c.shapes.size(); ++i) {
        const uint32_t hash = shape_hash(c.shapes[i].object, c.shapes[i].shape);
        const size_t at = probe(c.shape_slots, c.stamp, hash, [](uint32_t) { return false; });
        c.shape_slots[at] = Slot{c.stamp, i};
    }
}

APPFRAME_HOT_PATH void walk_begin() {
    Cache& c = cache();
    if (c.depth++ == 0) {
        // What the last walk's first lookup and read met comes while the chain runs up to this walk's first read.
        for (size_t i = 0; i < c.line_count; ++i) platform::prefetch_read(c.lines[i]);
        c.listing = c.lookup_noted = c.noted = false;
        check_serial(c);
        drop(c);
        CommServer_GatherSends(true);  // the walk's answers go to the send threads at its end, together
    }
}

APPFRAME_HOT_PATH void walk_end() {
    Cache& c = cache();
    if (--c.depth == 0) {
        drop(c);
        if (!c.listing) c.line_count = 0;  // a walk that read nothing: the next has nothing to ask for
        const InPhase handing_over(PHASE_HANDOVER);
        CommServer_GatherSends(false);
    }
}

// A run of the frame chain or the one-second chain is one walk: every session's requests of it.
APPFRAME_HOT_PATH void on_chain_run(CHAINID id, bool begin) {
    if (id != kChainFrame && id != kChainOneSecond) return;
    if (id == kChainFrame && begin) walk_phases_frame(true);
    static bool open = false;
    static CHAINID opened = 0;
    if (begin && !open) {
        open = true, opened = id;
        walk_begin();
    } else if (!begin && open && id == opened) {
        open = false;
        walk_end();
    }
    if (id == kChainFrame && !begin) walk_phases_frame(false);
}

// Whether this is the walk's first read of a definition, which notes the lines it meets: the first of them.
APPFRAME_HOT_PATH bool begin_noting(Cache& c, const ISimObject* object, const DefinitionShape* shape, uint32_t hash) {
    if (c.noted) return false;
    c.noted = true;
    begin_list(c);
    note_line(c, object);
    if (!c.shape_slots.empty()) note_line(c, &c.shape_slots[hash & (c.shape_slots.size() - 1)]);
    note_line(c, shape);
    return true;
}

// The block of values of the definition's shape on the object, found again by later reads of the walk.
APPFRAME_HOT_PATH const uint8_t* add_shape(Cache& c, const ISimObject* object, const DefinitionShape* shape,
                                           uint32_t hash, uint32_t values) {
    grow_shapes(c);
    c.shapes.push_back(ShapeRecord{object, shape, values});
    const size_t at = probe(c.shape_slots, c.stamp, hash, [](uint32_t) { return false; });
    c.shape_slots[at] = Slot{c.stamp, uint32_t(c.shapes.size() - 1)};
    return c.arena.data() + values;
}

// The walk's first read (no record held): each datum read into its place, or copied from the same read before
// it in the definition; the records wait for index_pending. Its lines are noted as definition_values notes them.
APPFRAME_HOT_PATH
const uint8_t* first_values(Cache& c, ClientSession* session, ISimObject* object, DataDefinition& definition,
                            const DefinitionShape* shape, uint32_t hash) {
    const int n = definition.entries.count;
    const uint32_t values = take_values(c, shape->bytes);
    const DefinitionShape::Place* places = shape->places.data();
    if (c.pending_reads.size() < size_t(n)) c.pending_reads.resize(size_t(n));
    const bool noting = begin_noting(c, object, shape, hash);
    // The reads in order, each entry asked for kReadAhead reads before it; then the copies of what they read.
    const uint32_t* reads = shape->reads.data();
    const size_t read_count = shape->reads.size();
    const auto ask = [&](size_t k) {
        if (k < read_count) platform::prefetch_read(&definition.entries[int(reads[k])]);
    };
    for (size_t k = 0; k < kReadAhead - 1; ++k) ask(k);
    uint8_t* const block = c.arena.data() + values;
    if (noting) note_line(c, block);
    for (size_t k = 0; k < read_count; ++k) {
        ask(k + kReadAhead - 1);
        const int i = int(reads[k]);
        DataDefinitionEntry& entry = definition.entries[i];
        if (noting) note_line(c, &entry);
        const int32_t bytes = entry.current_size;
        int32_t size = bytes;
        const int result = entry.getter(session, object, &entry, bytes ? block + places[i].offset : nullptr, &size, 0);
        c.pending_reads[size_t(i)] = {result, size};
    }
    for (const uint32_t i : shape->copies)
        std::memcpy(block + places[i].offset, block + places[places[i].same_as].offset, places[i].size);
    if (noting) {  // the places (every line: the sessions share them), the lists and the first answers kept
        const auto* first = reinterpret_cast<const char*>(places);
        for (uintptr_t line = line_of(first); line < uintptr_t(first + size_t(n) * sizeof *places); line += 64)
            note_line(c, reinterpret_cast<const void*>(line));
        note_line(c, reads);
        if (!shape->copies.empty()) note_line(c, shape->copies.data());
        note_line(c, c.pending_reads.data());
    }
    c.pending_object = object;
    c.pending_shape = shape;
    c.pending_values = values;
    return add_shape(c, object, shape, hash, values);
}

}  // namespace

APPFRAME_HOT_PATH
const uint8_t* definition_values(ClientSession* session, ISimObject* object, DataDefinition& definition,
                                 bool* bytewise) {
    Cache& c = cache();
    if (c.depth == 0) return nullptr;
    const DefinitionShape* shape = shape_of(definition);
    if (!shape) return nullptr;
    check_serial(c);
    const uint32_t hash = shape_hash(object, shape);
    auto same = [&c, object, shape](uint32_t record) {
        return c.shapes[record].object == object && c.shapes[record].shape == shape;
    };
    if (bytewise) *bytewise = definition.shape_bytewise != 0;
    if (!c.shape_slots.empty()) {
        const size_t at = probe(c.shape_slots, c.stamp, hash, same);
        if (c.shape_slots[at].stamp == c.stamp) return c.arena.data() + c.shapes[c.shape_slots[at].record].values;
    }
    const int n = definition.entries.count;
    const size_t length = shape->bytes;
    index_pending(c);
    if (c.records.size() + size_t(n) > kDatumCacheMostRecords || c.used + length > kDatumCacheMostBytes)
        return nullptr;
    if (c.records.empty()) return first_values(c, session, object, definition, shape, hash);
    // The whole block and the records' room at once; a datum not read yet in the walk is read into its place in
    // the block, which its record then names, and one read already is copied from its record: definitions that
    // overlap in part share their reads, and the first walk of a frame touches one run of the arena, not two.
    const uint32_t values = take_values(c, length);
    make_room(c, size_t(n));
    // The walk's first read of a definition notes the lines it meets, for the next walk to ask for at its start.
    const bool noting = begin_noting(c, object, shape, hash);
    const size_t first_record = c.records.size();
    // Each datum's entry and slot are asked for kReadAhead datums before its read: read one after another,
    // each getter's call waited for its entry's line, and the next entry's miss came only after that getter.
    uint32_t hashes[kReadAhead];  // of the keys asked for, at their position modulo kReadAhead
    const size_t mask = c.slots.size() - 1;
    auto ask = [&](int i) {
        if (i >= n) return;
        Key key = shape->keys[size_t(i)];
        key.words[0] = word_of(object);
        const uint32_t key_hash = hash_of(key);
        hashes[i % kReadAhead] = key_hash;
        platform::prefetch_read(&definition.entries[i]);
        platform::prefetch_read(&c.slots[key_hash & mask]);
    };
    for (int i = 0; i < kReadAhead - 1; ++i) ask(i);
    uint32_t position = values;
    for (int i = 0; i < n; ++i) {
        ask(i + kReadAhead - 1);
        const int32_t bytes = definition.entries[i].current_size;
        Key key = shape->keys[size_t(i)];
        key.words[0] = word_of(object);
        const uint32_t key_hash = hashes[i % kReadAhead];
        if (noting) {  // each datum's entry and slot (the runs of keys, values and records: their first lines)
            note_line(c, &definition.entries[i]);
            note_line(c, &c.slots[key_hash & mask]);
            if (i == 0) note_line(c, c.arena.data() + position);
        }
        if (const Record* held = find(c, key, key_hash)) {
            std::memcpy(c.arena.data() + position, c.arena.data() + held->offset, size_t(bytes));
        } else {
            DataDefinitionEntry& entry = definition.entries[i];
            Record record{key, 0, bytes, position};
            record.result = entry.getter(session, object, &entry, bytes ? c.arena.data() + position : nullptr,
                                         &record.size, 0);
            c.records.push_back(record);
            place(c, uint32_t(c.records.size() - 1));
        }
        position += uint32_t(bytes);
    }
    if (noting) {
        note_line(c, c.records.data() + first_record);  // the run the hardware follows from its first line
        // The keys, which the reads ahead look at before any entry: every line of them, shared by the sessions.
        const auto* keys = reinterpret_cast<const char*>(shape->keys.data());
        for (uintptr_t line = line_of(keys); line < uintptr_t(keys + size_t(n) * sizeof(Key)); line += 64)
            note_line(c, reinterpret_cast<const void*>(line));
    }
    return add_shape(c, object, shape, hash, values);
}

APPFRAME_HOT_PATH uint64_t definition_values_key(const uint8_t* values) {
    const Cache& c = cache();
    static_assert(kDatumCacheMostBytes < (size_t(1) << 23));
    return (c.drops << 23) | uint64_t(values - c.arena.data());
}

void definition_shape_release(DefinitionShape* shape) {
    if (!shape || --shape->refs != 0) return;
    ShapeTable& table = shape_table();
    if (table.alive)  // at the end of the process the table may have gone before the definitions
        for (auto [at, end] = table.by_hash.equal_range(shape->hash); at != end; ++at)
            if (at->second == shape) {
                table.by_hash.erase(at);
                break;
            }
    delete shape;
}

APPFRAME_HOT_PATH DatumWalk::DatumWalk() { walk_begin(); }

APPFRAME_HOT_PATH DatumWalk::~DatumWalk() { walk_end(); }

void datum_walks_on_chains_install() { platform::set_chain_run_observer(on_chain_run); }

APPFRAME_HOT_PATH const void* const* datum_walk_lines(size_t* count) {
    const Cache& c = cache();
    *count = c.line_count;
    return c.lines;
}

APPFRAME_HOT_PATH void datum_walk_note_lookup(const void* container, const void* object) {
    Cache& c = cache();
    if (c.depth == 0 || c.lookup_noted) return;
    c.lookup_noted = true;
    begin_list(c);
    note_line(c, container);
    note_line(c, *static_cast<const void* const*>(container));
    note_line(c, object);
    note_line(c, *static_cast<const void* const*>(object));
}

void datum_cache_drop() {
    Cache& c = cache();
    if (!c.records.empty() || !c.shapes.empty()) drop(c);
}

APPFRAME_HOT_PATH
int datum_read(ClientSession* session, ISimObject* object, DataDefinitionEntry* entry, void* buffer, int32_t* size,
               int size_query) {
    Cache& c = cache();
    if (c.depth == 0 || !cacheable(*entry)) return entry->getter(session, object, entry, buffer, size, size_query);
    const Record* record = record_of(c, session, object, entry, *size, size_query);
    if (!record) return entry->getter(session, object, entry, buffer, size, size_query);
    if (!size_query && *size > 0) std::memcpy(buffer, c.arena.data() + record->offset, size_t(*size));
    *size = record->size;
    return record->result;
}

APPFRAME_HOT_PATH
const uint8_t* datum_value(ClientSession* session, ISimObject* object, DataDefinitionEntry* entry, int32_t reserved,
                           int* result) {
    Cache& c = cache();
    if (c.depth != 0 && cacheable(*entry)) {
        if (const Record* record = record_of(c, session, object, entry, reserved, 0)) {
            *result = record->result;
            return c.arena.data() + record->offset;
        }
    }
    c.scratch.assign(size_t(reserved > 0 ? reserved : 0) + 1, 0);
    int32_t size = reserved;
    *result = entry->getter(session, object, entry, c.scratch.data(), &size, 0);
    return c.scratch.data();
}

}  // namespace velalink
