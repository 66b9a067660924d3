// The client-data request: reads the pieces of its definition from its area
// and answers them as reply 16, whole or (changed-only) when a piece moved.
#include <cmath>
#include <cstring>

#include "velalink/services/clientdata/client_data.hxx"
#include "velalink/services/requests/request_registry.hxx"
#include "velalink/services/requests/object_data_request.hxx"
#include "velalink/transport/connections/message_buffer.hxx"
#include "velalink/transport/connections/reply_pool.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"
#include "velalink/transport/trace/trace.hxx"

namespace velalink {

namespace {

static_assert(kClientDataHeaderSize == kObjectDataHeaderSize, "the layout of replies 8 and 9");

// Whether the piece's bytes count as the last value, by its code and epsilon.
bool piece_unchanged(const ClientDataEntry& entry, const uint8_t* value, const uint8_t* last) {
    return client_data_piece_unchanged(entry.size_or_code, entry.size, entry.epsilon.integer, value, last);
}

// The contents an on-set walk answers an earlier write with (main thread).
const ClientDataArea* g_read_area = nullptr;
const ClientDataContents* g_read_contents = nullptr;

}  // namespace

std::shared_ptr<const ClientDataContents> client_data_contents_now(const ClientDataArea& area) {
    auto kept = std::make_shared<ClientDataContents>();
    kept->bytes.assign(area.buffer.data, area.buffer.data + area.buffer.count);
    kept->changes = area.content_changes;
    return kept;
}

void client_data_read_as(const ClientDataArea* area, const ClientDataContents* contents) {
    g_read_area = contents ? area : nullptr;
    g_read_contents = contents;
}

const uint8_t* ClientDataRequest::LastValue(uint32_t at, uint32_t size) const {
    if (uint64_t(at) + size <= last_->size) return last_->bytes() + at;
    // A definition changed to pieces reaching past the last values (an answer of the same length): the rest
    // compares as zeros.
    static uint8_t padded[kClientDataMaxSize];
    std::memset(padded, 0, size);
    if (at < last_->size) std::memcpy(padded, last_->bytes() + at, last_->size - at);
    return padded;
}

bool ClientDataRequest::AnyPieceChanged(const ClientDataDefinition& definition, const ClientDataLayout& layout,
                                        const uint8_t* bytes, uint64_t changes) {
    // Values taken through these pieces: the first holder to compare them with these contents answers for
    // every holder.
    if (last_->layout == &layout) return client_data_snapshot_moved(last_, changes, bytes);
    bool moved = false;
    uint32_t last = 0;
    for (int i = 0; i < definition.entries.count && !moved; ++i) {
        const ClientDataEntry& entry = definition.entries[i];
        moved = !piece_unchanged(entry, bytes + entry.offset, LastValue(last, entry.size));
        last += entry.size;
    }
    return moved;
}

bool ClientDataRequest::CountLast(uint32_t length) {
    const size_t count = length == 0 ? 0 : counted_ > length ? counted_ : size_t(length);
    if (count != counted_ && !last_values_recount(session, counted_, count)) return false;
    counted_ = count;
    last_length_ = length;
    if (length == 0) HoldLast(nullptr);
    return true;
}

bool ClientDataRequest::KeepValues(const ClientDataDefinition& definition, const ClientDataLayout& layout,
                                   const uint8_t* bytes, uint64_t changes, bool all_now) {
    ClientDataSnapshot* values = nullptr;
    bool fill = false;
    if (all_now) {
        values = client_data_snapshot_shared(area->serial, changes, &layout, bytes);
    } else if ((values = client_data_snapshot_derived(last_, changes, &layout, &fill)) && fill) {
        uint32_t last = 0;
        for (int i = 0; i < definition.entries.count; ++i) {
            const ClientDataEntry& entry = definition.entries[i];
            const uint8_t* value = bytes + entry.offset;
            const uint8_t* last_value = LastValue(last, entry.size);
            std::memcpy(values->bytes() + last, piece_unchanged(entry, value, last_value) ? last_value : value,
                        entry.size);
            last += entry.size;
        }
    }
    if (!values) {
        CountLast(0);
        return false;
    }
    HoldLast(values);
    return true;
}

void ClientDataRequest::HoldLast(ClientDataSnapshot* values) {
    client_data_snapshot_release(last_);
    last_ = values;
}

ClientDataRequest::ClientDataRequest(ClientSession* session_, uint32_t request_id_, uint32_t define_id_,
                                     ClientDataArea* area_, uint32_t period_, uint32_t flags_, uint32_t origin_,
                                     uint32_t interval_, uint32_t limit)
    : PeriodicRequest(session_, request_id_, period_ == PERIOD_SIM_FRAME ? PERIOD_ON_SET : period_, flags_, origin_,
                      interval_, limit),
      define_id(define_id_),
      area(area_) {}

void ClientDataRequest::NoteCompared(const ClientDataDefinition& definition, const ClientDataLayout& layout,
                                     uint64_t changes, int32_t area_size) {
    compared_ = {changes, area_size, definition.revision};
    through_ = last_ && last_->layout == &layout ? last_ : nullptr;
}

ClientDataRequest::~ClientDataRequest() { CountLast(0); }

uint64_t ClientDataRequest::QuietRoundsLeft() const {
    if (unlimited) return UINT64_MAX;
    if (remaining == 0) return 0;
    const uint64_t every = interval > 1 ? interval : 1;
    return uint64_t(countdown > 0 ? countdown : 0) + (remaining - 1) * every;
}

void ClientDataRequest::CountQuietTicks(uint64_t ticks) {
    if (Finished() || ticks == 0) return;
    const uint64_t down = countdown > 0 ? uint64_t(countdown) : 0;
    if (ticks <= down) {
        countdown = int32_t(down - ticks);
        return;
    }
    const uint64_t every = interval > 1 ? interval : 1, after = ticks - down - 1;  // ticks after the first answer
    remaining -= uint32_t(1 + after / every);  // wraps harmlessly for an unlimited request, as Tick's does
    countdown = int32_t(every - 1 - after % every);
}

void ClientDataRequest::Evaluate() {
    quiet_ = false;
    const int32_t connection = session->connection_index();
    const ClientDataDefinition* definition = client_data_definition_find(session->client_number(), define_id);
    if (!definition || !area) {
        send_exception(connection, EXCEPTION_ERROR, current_send_id(), kNoParameter);
        return;
    }
    // An area never written is not read by changed-only requests.
    if ((flags & DATA_REQUEST_FLAG_CHANGED) && area->write_counter == last_write_counter && period != PERIOD_ONCE)
        return;
    // The area as the write being answered left it: an on-set walk owed from an earlier write reads the bytes
    // kept for that write.
    const bool kept = g_read_area == area;
    const uint8_t* const bytes = kept ? g_read_contents->bytes.data() : area->buffer.data;
    const int32_t area_count = kept ? int32_t(g_read_contents->bytes.size()) : area->buffer.count;
    const uint64_t changes = kept ? g_read_contents->changes : area->content_changes;
    // Neither the area's bytes changed or the area grown nor the definition changed since the last values
    // were compared with it: nothing can have moved, and the checks below passed then.
    if ((flags & DATA_REQUEST_FLAG_CHANGED) && flags == last_flags && compared_.revision == definition->revision &&
        compared_.contents == changes && compared_.area_size == area_count) {
        quiet_ = true;
        return;
    }

    const uint32_t n = uint32_t(definition->entries.count);
    const bool tagged = (flags & DATA_REQUEST_FLAG_TAGGED) != 0;
    uint64_t sum = 0;  // the definition's total size, summed afresh in 64 bits
    for (uint32_t i = 0; i < n; ++i) sum += definition->entries[int(i)].size;
    const uint64_t wide_length = sum + kClientDataHeaderSize + (tagged ? 4 * uint64_t(n) : 0);
    if (wide_length > 0x7FFFFFFF) {
        send_exception(connection, EXCEPTION_ERROR, current_send_id(), kNoParameter);
        return;
    }
    const uint32_t length = uint32_t(wide_length);

    // Checked before the last values change: an answer that fails leaves the next one new.
    if (area_count == 0) {
        send_exception(connection, EXCEPTION_ILLEGAL_OPERATION, current_send_id(), kNoParameter);
        return;
    }
    const uint64_t area_size = uint32_t(area_count);
    for (uint32_t i = 0; i < n; ++i) {
        const ClientDataEntry& entry = definition->entries[int(i)];
        if (uint64_t(entry.offset) + entry.size > area_size) {
            send_exception(connection, EXCEPTION_OUT_OF_BOUNDS, current_send_id(), kNoParameter);
            return;
        }
    }

    const bool changed_only = (flags & DATA_REQUEST_FLAG_CHANGED) && n != 0;
    const bool is_new = !changed_only || length != last_length_ || flags != last_flags || !last_;
    const ClientDataLayout* layout = changed_only ? definition->layout.Of(*definition) : nullptr;
    if ((changed_only && !layout) || !CountLast(changed_only ? length : 0)) {
        send_exception(connection, EXCEPTION_TOO_MANY_OBJECTS, current_send_id(), kNoParameter);
        return;  // the session keeps as much of its last answers as it may
    }
    last_flags = flags;
    // Changed-only: nothing is built, zeroed or sent while the pieces hold their last values.
    if (changed_only && !is_new && !AnyPieceChanged(*definition, *layout, bytes, changes)) {
        NoteCompared(*definition, *layout, changes, area_count);
        quiet_ = true;
        return;
    }

    // The client chose the definition's size: a reply that cannot be had is refused, not fatal. Built in the
    // session's reply blocks, used again write after write: a heap call per answer took the heap's lock that the
    // send threads take too, and a walk of many answers waited for them milliseconds at a time.
    const uint32_t allocated = length < kClientDataMinimumReply ? kClientDataMinimumReply : length;
    if (!pool_) pool_ = client_requests(session).pool();
    void* block = reply_block_take(pool_, allocated);
    if (!block) {
        CountLast(0);  // the next answer is new
        send_exception(connection, EXCEPTION_ERROR, current_send_id(), kNoParameter);
        return;
    }
    auto* reply = static_cast<uint8_t*>(block);
    std::memset(reply, 0, allocated);
    ObjectDataHeader header{};
    header.header.id = REPLY_CLIENT_DATA;
    header.request_id = request_id;
    header.define_id = define_id;
    header.flags = flags;
    header.entry_number = 1;
    header.out_of = 1;
    header.datum_count = tagged ? 0 : n;

    uint32_t position = kClientDataHeaderSize, last = 0;
    bool kept_any = false;
    bool all_now = true;  // every last value is the piece's bytes now
    for (uint32_t i = 0; i < n; ++i) {
        const ClientDataEntry& entry = definition->entries[int(i)];
        const uint8_t* value = bytes + entry.offset;
        const uint8_t* last_value = is_new ? nullptr : LastValue(last, entry.size);
        const bool keep = is_new || !piece_unchanged(entry, value, last_value);
        if (keep) {
            kept_any = true;
            if (tagged) {
                ++header.datum_count;
                std::memcpy(reply + position, &entry.datum_id, 4);
                position += 4;
            }
        } else if (all_now && std::memcmp(value, last_value, entry.size) != 0) {
            all_now = false;  // held back by its epsilon: its last value stays
        }
        if (keep || !tagged) {
            std::memcpy(reply + position, value, entry.size);
            position += entry.size;
        }
        last += entry.size;
    }
    if (changed_only && kept_any && !KeepValues(*definition, *layout, bytes, changes, is_new || all_now)) {
        free_send_block(block);
        send_exception(connection, EXCEPTION_TOO_MANY_OBJECTS, current_send_id(), kNoParameter);
        return;  // past the server's bound on kept values: the next answer is new
    }
    if (changed_only) NoteCompared(*definition, *layout, changes, area_count);
    if (!kept_any && !is_new) {
        free_send_block(block);
        return;
    }
    std::memcpy(reply, &header, sizeof header);
    const uint32_t used = position < kClientDataMinimumReply ? kClientDataMinimumReply : position;
    const uint32_t id = request_id, define = define_id;
    send_reply_block(connection, reply, used);  // bit 2 of the flags does not block for client data
    if (trace_level <= TRACE_LEVEL_VERBOSE)
        trace_print(connection, TRACE_SENT, "ClientData: RequestID=%d  DefineID=%d  dwSize=%d", int(id), int(define),
                    int(used));
}

}  // namespace velalink
