#include "velalink/services/requests/object_data_request.hxx"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

#include "appframe/memory.h"
#include "platform/code/hot_path.hxx"
#include "platform/memory/prefetch.hxx"
#include "velalink/services/requests/datum_cache.hxx"
#include "velalink/services/requests/request_registry.hxx"
#include "velalink/services/requests/synchronous_block.hxx"
#include "velalink/services/requests/walk_phases.hxx"
#include "velalink/services/requests/work_share.hxx"
#include "velalink/transport/connections/message_buffer.hxx"
#include "velalink/transport/connections/reply_pool.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/endpoints/comm_server.hxx"
#include "velalink/transport/endpoints/comm_server_connection.hxx"
#include "velalink/transport/server/client_session.hxx"
#include "velalink/transport/trace/trace.hxx"

namespace velalink {

namespace {

// An empty text: its NUL and three bytes of padding.
constexpr int32_t kUnreadableTextSize = 4;

template <typename T>
T load(const uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The simulation interface of an object, or null when the object or its simulation is missing.
APPFRAME_HOT_PATH ISimObject* object_simulation(OBJID object_id) {
    IAircraftContainer* container = ContainerByIdGet(object_id);
    ISimObject* object = container ? container->GetSimObject() : nullptr;
    if (object) datum_walk_note_lookup(container, object);
    return object;
}

}  // namespace

APPFRAME_HOT_PATH bool datum_unchanged(const DataDefinitionEntry& entry, const uint8_t* value, const uint8_t* last) {
    const uint32_t type = entry.type;
    if (type >= DATUM_TYPE_INT32 && type <= DATUM_TYPE_FLOAT64) {
        const bool wide = type == DATUM_TYPE_INT64 || type == DATUM_TYPE_FLOAT64;
        if (entry.epsilon.integer == 0) return std::memcmp(value, last, wide ? 8 : 4) == 0;
        switch (type) {
            case DATUM_TYPE_INT32: {
                const int64_t d = int64_t(load<int32_t>(value)) - int64_t(load<int32_t>(last));
                return (d < 0 ? -d : d) <= entry.epsilon.integer;
            }
            case DATUM_TYPE_INT64: {
                const int64_t a = load<int64_t>(value), b = load<int64_t>(last);
                const uint64_t d = a > b ? uint64_t(a) - uint64_t(b) : uint64_t(b) - uint64_t(a);
                return d <= uint64_t(int64_t(entry.epsilon.integer));
            }
            case DATUM_TYPE_FLOAT32:
                return entry.epsilon.real >= std::fabs(load<float>(value) - load<float>(last));
            default:
                return double(entry.epsilon.real) >= std::fabs(load<double>(value) - load<double>(last));
        }
    }
    if (type >= DATUM_TYPE_STRING8 && type <= DATUM_TYPE_STRING260)
        return entry.size < 1 || std::strncmp(reinterpret_cast<const char*>(value), reinterpret_cast<const char*>(last),
                                              size_t(entry.size - 1)) == 0;
    if (type == DATUM_TYPE_LATLONALT || type == DATUM_TYPE_XYZ) return std::memcmp(value, last, 24) == 0;
    return false;
}

// A walk's hint for a request held alone asks for its first two lines (request_schedulers.cxx): all of this one.
static_assert(sizeof(ObjectDataRequest) <= 128 && alignof(ObjectDataRequest) == 64);

ObjectDataRequest::ObjectDataRequest(ClientSession* session_, uint32_t request_id_, uint32_t define_id_,
                                     OBJID object_id_, uint32_t period_, uint32_t flags_, uint32_t origin_,
                                     uint32_t interval_, uint32_t limit, uint32_t reply_id_, uint32_t entry_number_,
                                     uint32_t out_of_)
    : PeriodicRequest(session_, request_id_, period_, flags_, origin_, interval_, limit),
      object_id(object_id_),
      define_id(define_id_),
      reply_id(reply_id_),
      entry_number(entry_number_),
      out_of(out_of_) {}

ObjectDataRequest::~ObjectDataRequest() { last_values.free(session); }

uint64_t ObjectDataRequest::AnswerSize() const {
    const DataDefinition* definition = data_definition_find(session->client_number(), define_id);
    if (!definition) return 0;
    const bool tagged = (flags & DATA_REQUEST_FLAG_TAGGED) != 0;
    return uint64_t(definition->total_size) + kObjectDataHeaderSize +
           (tagged ? 4 * uint64_t(definition->entries.count) : 0);
}

namespace {

// Asks for the first lines of a record (at most kPrefetchedLines of them): a prefetch never faults, so a
// record that may have gone since (a definition looked up again at the answer) costs nothing.
constexpr size_t kPrefetchedLines = 4;
void prefetch_lines(const void* record, size_t size) { platform::prefetch_lines(record, size, false, kPrefetchedLines); }

}  // namespace

APPFRAME_HOT_PATH void ObjectDataRequest::Prefetch() const {
    if (definition_) prefetch_lines(definition_, sizeof(DataDefinition));
    if (pool_) prefetch_lines(pool_, 64);
    // The changed-only mode compares with the last values, and keeps the new ones there.
    if (const uint8_t* last = last_values.data()) prefetch_lines(last, last_values.bytes());
}

APPFRAME_HOT_PATH void ObjectDataRequest::hint_next_answer(int32_t connection, const DataDefinition* definition) const {
    // Its datums' count, and the fields after them an answer reads (up to the shape's).
    const auto* first = reinterpret_cast<const char*>(definition);
    work_hint(first, uint32_t(reinterpret_cast<const char*>(&definition->shape_bytewise) + 1 - first));
    if (const uint8_t* last = last_values.data()) work_hint(last, last_values.bytes(), true);
    work_hint_pool(pool_);
    // The slot's lines its send reads (its state, what its client has not read yet) and writes (the walk's
    // gathering): the send threads write some of them at every write.
    if (const CommServerConnection* slot = CommServer_FindConnection(connection)) {
        work_hint(const_cast<const LONG*>(&slot->state), 4);
        work_hint(const_cast<const LONG*>(&slot->held_bytes), 4);
        work_hint(&slot->handed.staged_count, 24, true);
        work_hint(&slot->inproc_receive, 4);
    }
}

APPFRAME_HOT_PATH DataDefinition* ObjectDataRequest::definition() {
    const uint32_t edition = data_definitions_edition();
    if (edition != definition_edition_) {
        definition_ = data_definition_find(session->client_number(), define_id);
        definition_edition_ = edition;
    }
    return definition_;
}

APPFRAME_HOT_PATH void ObjectDataRequest::Evaluate() {
    ISimObject* object = object_simulation(object_id);
    if (!object) {
        send_exception(connection, EXCEPTION_UNRECOGNIZED_ID, current_send_id(), 3);
        return;
    }
    DataDefinition* definition = this->definition();
    if (!definition) {
        send_exception(connection, EXCEPTION_UNRECOGNIZED_ID, current_send_id(), 2);
        return;
    }
    const int n = definition->entries.count;
    std::vector<int> unreadable;  // variable-size datums whose size query failed: left as zeros
    const bool tagged = (flags & DATA_REQUEST_FLAG_TAGGED) != 0;
    int64_t length = int64_t(definition->total_size) + kObjectDataHeaderSize + (tagged ? 4 * int64_t(n) : 0);
    if (definition->any_variable) {
        for (int i = 0; i < n; ++i) {
            DataDefinitionEntry& entry = definition->entries[i];
            if (!entry.variable_size) {
                entry.current_size = entry.size;
                continue;
            }
            int32_t size = 0;
            const int ok = datum_read(session, object, &entry, nullptr, &size, 1);
            // A text that cannot be read is an empty one, its NUL padded to 4 zero bytes, so
            // that every datum after it stays where the client looks for it.
            entry.current_size = ok && size > 0 ? size : kUnreadableTextSize;
            if (!ok || size <= 0) unreadable.push_back(i);
            length += entry.current_size;
        }
    }

    const bool changed_only = (flags & DATA_REQUEST_FLAG_CHANGED) && !definition->any_variable && n != 0;
    const bool is_new = !changed_only || length != last_values.length() || !last_values.data() || flags != last_flags;
    const uint32_t value_bytes = uint32_t(definition->total_size);
    // Outside the changed-only mode there is nothing to keep (and nothing to free once freed).
    if ((changed_only || last_values.length() != 0) &&
        !last_values.resize(session, changed_only ? int32_t(length) : 0, value_bytes)) {
        // the session keeps as much of its last answers as it may
        send_exception(connection, EXCEPTION_TOO_MANY_OBJECTS, current_send_id(), kNoParameter);
        return;
    }
    last_flags = flags;

    // In a walk, the values of the whole definition as the walk read them (null: each datum on its own).
    bool bytewise = false;
    const uint8_t* shared = definition_values(session, object, *definition, &bytewise);
    // Not new: only a datum that differs from its last value makes an answer. The values are the
    // walk's shared records, compared with the last ones before anything is built.
    bool differs = false;
    const uint64_t shared_key = shared ? definition_values_key(shared) : 0;
    if (!is_new) {
        if (shared && bytewise) {
            // Untagged, the values are kept whole whenever they differ: both in one look at the record.
            differs = tagged ? last_values.differs_from(shared, shared_key)
                             : last_values.differs_then_keep(shared, shared_key);
        } else {
            const uint8_t* kept = last_values.data();
            uint32_t last = 0;
            for (int i = 0; i < n && !differs; ++i) {
                DataDefinitionEntry& entry = definition->entries[i];
                int result = 0;
                const uint8_t* value =
                    shared ? shared + last : datum_value(session, object, &entry, entry.current_size, &result);
                differs = !datum_unchanged(entry, value, kept + last);
                last += uint32_t(entry.current_size);
            }
        }
        if (!differs) return;
    }

    const uint32_t allocated = uint32_t(length < kObjectDataMinimumSize ? kObjectDataMinimumSize : length);
    if (!pool_) pool_ = client_requests(session).pool();
    // The session's block of the answer's size, used again frame after frame: every byte sent is written.
    void* block = length > 0x7FFFFFFF ? nullptr : reply_block_take(pool_, allocated);
    if (!block) {
        // The next answer is new again (whole): what was kept was never sent.
        if (changed_only && (is_new || (shared && bytewise && !tagged))) last_values.free(session);
        send_exception(connection, EXCEPTION_ERROR, current_send_id(), kNoParameter);
        return;
    }
    auto* reply = static_cast<uint8_t*>(block);
    ObjectDataHeader header{};
    header.header.id = reply_id;
    header.request_id = request_id;
    header.object_id = object_id;
    header.define_id = define_id;
    header.flags = flags;
    header.entry_number = entry_number;
    header.out_of = out_of;
    header.datum_count = tagged ? 0 : uint32_t(n);

    uint32_t position = kObjectDataHeaderSize, last = 0, read_at = 0;
    bool kept_any = false;
    int n_done = 0;
    const uint8_t* kept = last_values.data();  // what the datums are compared with
    uint8_t* keep_into = nullptr;               // the request's own copy, once a datum is kept
    bool keep_failed = false;                   // memory was short for that copy
    // Every datum as read, in order: a new answer, or one whose every datum is compared by its bytes (the
    // fixed layout sends them all once one differs, and each one kept is then its value as read).
    if (shared && !tagged && (is_new || bytewise)) {
        std::memcpy(reply + position, shared, value_bytes);
        if (changed_only && is_new) last_values.keep(shared, shared_key);
        position += value_bytes;
        kept_any = n != 0;
        n_done = n;
    } else {
        std::memset(reply + position, 0, allocated - position);
    }
    for (int i = n_done; i < n; ++i) {
        DataDefinitionEntry& entry = definition->entries[i];
        const uint32_t start = position;
        if (tagged) {
            std::memcpy(reply + position, &entry.datum_id, 4);
            position += 4;
        }
        const uint32_t value_at = position;
        int32_t size = entry.current_size;
        if (shared)
            std::memcpy(reply + value_at, shared + read_at, size_t(entry.current_size));
        else if (unreadable.empty() || std::find(unreadable.begin(), unreadable.end(), i) == unreadable.end())
            datum_read(session, object, &entry, reply + value_at, &size, 0);
        read_at += uint32_t(entry.current_size);
        const uint32_t value_size = uint32_t(entry.current_size);
        position += value_size;
        bool keep = true, copy = changed_only;
        if (!is_new) {
            const bool unchanged = datum_unchanged(entry, reply + value_at, kept + last);
            if (unchanged) {
                copy = false;
                keep = !tagged;  // the fixed layout sends every datum once one differs
            }
        }
        if (keep) {
            kept_any = true;
            if (tagged) ++header.datum_count;
            if (copy && !keep_failed) {
                if (!keep_into) {
                    keep_into = last_values.writable();
                    keep_failed = !keep_into;
                    if (keep_into) kept = keep_into;
                }
                if (keep_into) std::memcpy(keep_into + last, reply + value_at, value_size);
            }
        } else {
            std::memset(reply + start, 0, position - start);
            position = start;
        }
        if (changed_only) last += value_size;
    }

    if (keep_failed) last_values.forget();  // nothing kept: the next answer goes whole
    if (!kept_any && !is_new) {
        free_send_block(block);
        return;
    }
    std::memcpy(reply, &header, sizeof header);
    const uint32_t used = position < kObjectDataMinimumSize ? kObjectDataMinimumSize : position;
    ClientSession* const client = session;
    const uint32_t id = request_id, traced_object = object_id, define = define_id;
    const bool block_after = (flags & DATA_REQUEST_FLAG_BLOCK) != 0;
    hint_next_answer(connection, definition);
    if (g_walk_phases_on) {
        const WalkPhase left = walk_phases_switch(PHASE_SENDS);
        if (left == PHASE_WALK) walk_phases_answer();
        send_reply_block(connection, reply, used);
        walk_phases_switch(left);
    } else {
        send_reply_block(connection, reply, used);
    }
    if (block_after) synchronous_block_arm(client);
    if (trace_level <= TRACE_LEVEL_VERBOSE)
        trace_print(connection, TRACE_SENT, "ObjectData: RequestID=%d  ObjectID=%d  DefineID=%d  dwSize=%d", int(id),
                    int(traced_object), int(define), int(used));
}

void RequestDataOnSimObject(ClientSession* session, uint32_t request_id, uint32_t define_id, uint32_t object_id,
                            uint32_t period, uint32_t flags, uint32_t origin, uint32_t interval, uint32_t limit) {
    if (!data_definition_get(session, define_id, false)) {
        report_exception(EXCEPTION_UNRECOGNIZED_ID, 2);
        return;
    }
    const OBJID object = object_id == 0 ? UserContainerIdGet() : object_id;
    request_registry(session).Add(new ObjectDataRequest(session, request_id, define_id, object, period, flags, origin,
                                                        interval, limit, REPLY_OBJECT_DATA, 1, 1));
}

namespace {

// Whether a variable-length text of the entry ends within the bytes available.
bool text_fits(const DataDefinitionEntry& entry, const uint8_t* data, int64_t available) {
    return !entry.variable_size || (available > 0 && std::memchr(data, 0, size_t(available)) != nullptr);
}

void set_fixed(ClientSession* session, ISimObject* object, DataDefinition& definition, uint32_t count,
               uint32_t unit_size, unpack::DataArg data) {
    const uint64_t need = uint64_t(uint32_t(definition.total_size)) * count;
    const bool fits = definition.any_variable ? need <= unit_size && unit_size <= data.length : need == data.length;
    if (!fits) {
        report_exception(EXCEPTION_INVALID_DATA_SIZE, 5);
        return;
    }
    if (count > 1 && definition.entries.count != 1) {
        report_exception(EXCEPTION_ARRAY_DATA_FOR_MANY_DATUMS, 4);
        return;
    }
    // The client's data: cbUnitSize bytes when the definition holds texts of variable length.
    const uint32_t length = definition.any_variable ? unit_size : data.length;
    uint32_t position = 0;
    for (int i = 0; i < definition.entries.count; ++i) {
        DataDefinitionEntry& entry = definition.entries[i];
        const int64_t available = int64_t(length) - position;
        if (!text_fits(entry, data.data + position, available)) {
            report_exception(EXCEPTION_OUT_OF_RANGE, uint32_t(i + 1));
            return;  // the rest of the data cannot be placed
        }
        // The setter's bound is what is left of the data: a waypoint list of several
        // elements and a text of variable length reach beyond the entry's own size.
        int32_t size = int32_t(available);
        if (!entry.setter(session, object, &entry, data.data + position, count, &size))
            report_exception(EXCEPTION_OUT_OF_RANGE, uint32_t(i + 1));
        if (size < 0 || size > available) return;
        position += uint32_t(size);
    }
}

void set_tagged(ClientSession* session, ISimObject* object, DataDefinition& definition, uint32_t count,
                uint32_t unit_size, unpack::DataArg data) {
    if (unit_size > data.length) {
        report_exception(EXCEPTION_INVALID_DATA_SIZE, 5);
        return;
    }
    uint32_t position = 0, remaining = unit_size, k = 0;
    while (remaining > 4) {
        const uint32_t datum_id = load<uint32_t>(data.data + position);
        ++k;
        const int32_t index = definition.datum_ids.Find(datum_id);
        if (index < 0) {
            report_exception(EXCEPTION_DATUM_ID, datum_id);
            return;
        }
        DataDefinitionEntry& entry = definition.entries[index];
        const uint8_t* value = data.data + position + 4;
        int32_t size = int32_t(remaining - 4);
        if (!text_fits(entry, value, size) || !entry.setter(session, object, &entry, value, count, &size) ||
            size < 0 || uint32_t(size) > remaining - 4) {
            report_exception(EXCEPTION_OUT_OF_RANGE, k);
            return;
        }
        position += 4 + uint32_t(size);
        remaining -= 4 + uint32_t(size);
    }
    if (remaining > 0) report_exception(EXCEPTION_OUT_OF_RANGE, k + 1);
}

}  // namespace

void SetDataOnSimObject(ClientSession* session, uint32_t define_id, uint32_t object_id, uint32_t flags,
                        uint32_t array_count, uint32_t unit_size, unpack::DataArg data) {
    datum_cache_drop();  // what a walk read of the object may be about to change
    const uint32_t count = array_count == 0 ? 1 : array_count;
    const OBJID object_of = object_id == 0 ? UserContainerIdGet() : object_id;
    DataDefinition* definition = data_definition_get(session, define_id, false);
    ISimObject* object = definition ? object_simulation(object_of) : nullptr;
    if (!definition)
        report_exception(EXCEPTION_UNRECOGNIZED_ID, 1);
    else if (!object)
        report_exception(EXCEPTION_UNRECOGNIZED_ID, 2);
    else if (flags & 1)
        set_tagged(session, object, *definition, count, unit_size, data);
    else
        set_fixed(session, object, *definition, count, unit_size, data);
    if (flags & 2) synchronous_block_release(session);
}

}  // namespace velalink
