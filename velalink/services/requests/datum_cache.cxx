#include "velalink/services/requests/datum_cache.hxx"

#include <cstring>
#include <vector>

#include "platform/threads/chains.hxx"
#include "velalink/services/datadefs/datum_accessors.hxx"
#include "velalink/services/requests/request_schedulers.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/endpoints/comm_server.hxx"

namespace velalink {

namespace {

// What makes two reads the same read: the object and every field of the entry the accessor looks at.
constexpr int kKeyWords = 9;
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

struct Cache {
    int depth = 0;             // walks open
    uint32_t stamp = 1;        // changed by every drop: the table's slots of other stamps are empty
    uint32_t serial = 0;       // dispatch_serial() when the records were read
    std::vector<Slot> slots;   // power of two, at least twice the records
    std::vector<Record> records;
    std::vector<uint8_t> arena;
    std::vector<uint8_t> scratch;  // a read outside the cache
};

Cache& cache() {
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

void drop(Cache& c) {
    c.records.clear();
    c.arena.clear();
    if (++c.stamp == 0) {  // wrapped: no slot may look filled
        for (Slot& slot : c.slots) slot.stamp = 0;
        c.stamp = 1;
    }
}

// Anything dispatched since the records were read may have written an object.
void check_serial(Cache& c) {
    const uint32_t serial = dispatch_serial();
    if (serial == c.serial) return;
    c.serial = serial;
    if (!c.records.empty()) drop(c);
}

void place(Cache& c, uint32_t record) {
    const size_t mask = c.slots.size() - 1;
    for (size_t i = hash_of(c.records[record].key) & mask;; i = (i + 1) & mask) {
        if (c.slots[i].stamp != c.stamp) {
            c.slots[i] = Slot{c.stamp, record};
            return;
        }
    }
}

// Room for one more record: the table at most half full.
void make_room(Cache& c) {
    if ((c.records.size() + 1) * 2 <= c.slots.size()) return;
    c.slots.assign(c.slots.empty() ? 1024 : c.slots.size() * 2, Slot{0, 0});
    for (uint32_t i = 0; i < c.records.size(); ++i) place(c, i);
}

// The record of the read, or null when it is not held.
const Record* find(const Cache& c, const Key& key, uint32_t hash) {
    if (c.slots.empty()) return nullptr;
    const size_t mask = c.slots.size() - 1;
    for (size_t i = hash & mask; c.slots[i].stamp == c.stamp; i = (i + 1) & mask) {
        const Record& record = c.records[c.slots[i].record];
        if (std::memcmp(&record.key, &key, sizeof key) == 0) return &record;
    }
    return nullptr;
}

// The walk's record of the read, made by the accessor when missing; null when the cache is full.
const Record* record_of(Cache& c, ClientSession* session, ISimObject* object, DataDefinitionEntry* entry,
                        int32_t reserved, int size_query) {
    check_serial(c);
    const Key key = key_of(object, *entry, reserved, size_query);
    const uint32_t hash = hash_of(key);
    if (const Record* held = find(c, key, hash)) {
        return held;
    }
    const size_t length = size_query ? 0 : size_t(reserved);
    if (c.records.size() >= kDatumCacheMostRecords || c.arena.size() + length > kDatumCacheMostBytes) return nullptr;
    make_room(c);
    Record record{key, 0, reserved, uint32_t(c.arena.size())};
    c.arena.resize(c.arena.size() + length, 0);
    record.result = entry->getter(session, object, entry, length ? c.arena.data() + record.offset : nullptr,
                                  &record.size, size_query);
    c.records.push_back(record);
    place(c, uint32_t(c.records.size() - 1));
    return &c.records.back();
}

void walk_begin() {
    Cache& c = cache();
    if (c.depth++ == 0) {
        check_serial(c);
        drop(c);
        CommServer_HoldSends(true);  // the walk's answers go to the send threads at its end, together
    }
}

void walk_end() {
    Cache& c = cache();
    if (--c.depth == 0) {
        drop(c);
        CommServer_HoldSends(false);
    }
}

// A run of the frame chain or the one-second chain is one walk: every session's requests of it.
void on_chain_run(CHAINID id, bool begin) {
    if (id != kChainFrame && id != kChainOneSecond) return;
    static bool open = false;
    static CHAINID opened = 0;
    if (begin && !open) {
        open = true, opened = id;
        walk_begin();
    } else if (!begin && open && id == opened) {
        open = false;
        walk_end();
    }
}

}  // namespace

DatumWalk::DatumWalk() { walk_begin(); }

DatumWalk::~DatumWalk() { walk_end(); }

void datum_walks_on_chains_install() { platform::set_chain_run_observer(on_chain_run); }

void datum_cache_drop() {
    Cache& c = cache();
    if (!c.records.empty()) drop(c);
}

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
