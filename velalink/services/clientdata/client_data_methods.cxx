// The client-data requests: binding ids to areas, creating areas, describing
// and clearing definitions, requesting and writing data.
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "velalink/services/clientdata/client_data.hxx"
#include "velalink/services/leaving/leaving_work.hxx"
#include "velalink/services/requests/request_registry.hxx"
#include "velalink/services/requests/request_schedulers.hxx"
#include "velalink/services/requests/work_clock.hxx"
#include "velalink/services/services.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/client_session.hxx"

namespace velalink {

namespace {

// Raised whenever a definition is made, grows or goes, of any session: a revision is taken from it.
uint64_t g_revisions = 0;

using unpack::DataArg;
using unpack::StringArg;

struct ClientDataState {
    const ClientSession* session = nullptr;
    std::map<uint32_t, ClientDataArea*> areas;  // by client-data id
    std::map<uint32_t, ClientDataDefinition> definitions;
    size_t pieces = 0;  // of all the definitions
};

std::map<int32_t, ClientDataState>& states() {
    static std::map<int32_t, ClientDataState> by_client;
    return by_client;
}

// The pieces of every session's definitions, those of ended sessions still leaving too: counted as pieces are
// added and freed, so that an add costs the same however many sessions there are.
size_t g_pieces_of_all = 0;

void pieces_taken_off(size_t n) { g_pieces_of_all = n < g_pieces_of_all ? g_pieces_of_all - n : 0; }

// Whether one more piece fits the session's bound and all sessions' bound.
bool pieces_fit(size_t mine) {
    return mine < kMaxClientDataSessionPieces && g_pieces_of_all < kMaxClientDataPiecesOfAllClients;
}

ClientDataState& state_of(ClientSession* session) {
    ClientDataState& state = states()[session->client_number()];
    state.session = session;
    return state;
}

ClientDataArea* bound_area(ClientSession* session, uint32_t client_data_id) {
    ClientDataState& state = state_of(session);
    const auto found = state.areas.find(client_data_id);
    return found == state.areas.end() ? nullptr : found->second;
}

ClientDataDefinition* definition_of(ClientSession* session, uint32_t define_id) {
    return client_data_definition_find(session->client_number(), define_id);
}

void MapClientDataNameToID(ClientSession* session, StringArg name, uint32_t client_data_id) {
    if (name.length == 0) {
        report_exception(EXCEPTION_UNRECOGNIZED_ID, 1);
        return;
    }
    ClientDataState& state = state_of(session);
    if (state.areas.count(client_data_id)) {
        report_exception(EXCEPTION_DEFINITION_ERROR, 2);
        return;
    }
    bool too_many = false;
    ClientDataArea* area =
        state.areas.size() < kMaxClientDataBindings ? client_data_area_get(name.text, name.length, &too_many) : nullptr;
    if (!area) {  // this session's ids, or the server's areas, are at their bound
        report_exception(EXCEPTION_TOO_MANY_OBJECTS, kNoParameter);
        return;
    }
    ++area->bindings;
    state.areas[client_data_id] = area;
}

void CreateClientData(ClientSession* session, uint32_t client_data_id, uint32_t size, uint32_t flags) {
    ClientDataArea* area = bound_area(session, client_data_id);
    if (!area) {
        report_exception(EXCEPTION_UNRECOGNIZED_ID, 1);
        return;
    }
    if (size < 1 || size > kClientDataMaxSize) {
        report_exception(EXCEPTION_INVALID_DATA_SIZE, 2);
        return;
    }
    if (area->owner) {
        report_exception(EXCEPTION_ALREADY_CREATED, 1);
        return;
    }
    const uint32_t have = uint32_t(area->buffer.count);
    const uint32_t growth = size > have ? size - have : 0;
    if (growth > 0 && uint64_t(client_data_total) + growth > kClientDataTotalLimit) {
        report_exception(EXCEPTION_OUT_OF_BOUNDS, 2);
        return;
    }
    area->owner = session;
    area->read_only = flags & 1;
    if (growth > 0) {
        on_set_area_changing(area);
        area->buffer.SetSize(int(size));
        std::memset(area->buffer.data + have, 0, growth);  // an area is never shrunk
        client_data_total += growth;
    }
}

// The bytes of a size-or-type code; 0 for a value that is neither.
uint32_t code_size(int64_t size_or_code) {
    if (size_or_code > 0) return size_or_code > 0xFFFFFFFF ? 0xFFFFFFFF : uint32_t(size_or_code);
    static constexpr uint32_t kSizes[] = {1, 2, 4, 8, 4, 8};
    return size_or_code >= -6 && size_or_code <= -1 ? kSizes[-size_or_code - 1] : 0;
}

// |trunc(epsilon)| in 32 bits, saturated; NaN gives 0.
uint32_t integer_epsilon(float epsilon) {
    const double a = std::fabs(std::trunc(double(epsilon)));
    if (!(a == a)) return 0;
    return a >= 4294967295.0 ? 0xFFFFFFFF : uint32_t(a);
}

// size_or_code: a size as a 64-bit number (a protocol-2 size is unsigned) or a code.
void add_to_definition(ClientSession* session, uint32_t define_id, uint32_t offset, int64_t size_or_code,
                       float epsilon, uint32_t datum_id) {
    const uint32_t size = code_size(size_or_code);
    if (size == 0) {
        report_exception(EXCEPTION_INVALID_DATA_SIZE, 3);
        return;
    }
    ClientDataState& state = state_of(session);
    auto found = state.definitions.find(define_id);
    const bool created = found == state.definitions.end();
    if (created) {
        if (state.definitions.size() >= kMaxClientDataDefinitions) {
            report_exception(EXCEPTION_TOO_MANY_OBJECTS, kNoParameter);
            report_exception(EXCEPTION_UNRECOGNIZED_ID, 1);
            return;
        }
        found = state.definitions.try_emplace(define_id).first;
    }
    ClientDataDefinition& definition = found->second;
    if (datum_id != kNoDatumId && definition.datum_ids.Find(datum_id) >= 0) {
        report_exception(EXCEPTION_DEFINITION_ERROR, 5);
        return;
    }
    const uint32_t at = offset == 0xFFFFFFFF ? definition.next_offset : offset;
    if (at >= kClientDataMaxSize || uint64_t(at) + size > kClientDataMaxSize) {
        report_exception(EXCEPTION_INVALID_DATA_SIZE, 2);
        if (created) state.definitions.erase(found);
        return;
    }
    // A definition answers at most an area's bytes; a session has a bound on pieces in all.
    if (uint64_t(definition.total_size) + size > kClientDataMaxSize || !pieces_fit(state.pieces)) {
        report_exception(EXCEPTION_TOO_MANY_OBJECTS, kNoParameter);
        if (created) state.definitions.erase(found);
        return;
    }
    ClientDataEntry entry{};
    entry.offset = at;
    entry.size = size;
    entry.size_or_code = int32_t(size_or_code > 0 ? int64_t(size) : size_or_code);
    entry.datum_id = datum_id;
    if (size_or_code >= CLIENT_DATA_INT64 && size_or_code <= CLIENT_DATA_INT8)
        entry.epsilon.integer = integer_epsilon(epsilon);
    else
        entry.epsilon.real = epsilon == epsilon ? std::fabs(epsilon) : 0.0f;  // NaN compares as 0
    definition.entries.Append(entry);
    ++state.pieces;
    ++g_pieces_of_all;
    definition.total_size += size;
    if (at < definition.lowest_offset) definition.lowest_offset = at;
    if (at + size - 1 > definition.highest_byte) definition.highest_byte = at + size - 1;
    if (datum_id != kNoDatumId) definition.datum_ids.Add(datum_id, definition.entries.count - 1);
    definition.next_offset = at + size;
    definition.Changed();
}

void AddToClientDataDefinitionProto2(ClientSession* session, uint32_t define_id, uint32_t offset, uint32_t size,
                                     uint32_t reserved) {
    if (reserved != 0xFFFFFFFF) {
        report_exception(EXCEPTION_OUT_OF_RANGE, 4);
        return;
    }
    if (size == 0) {
        report_exception(EXCEPTION_INVALID_DATA_SIZE, 3);
        return;
    }
    add_to_definition(session, define_id, offset, int64_t(size), 0.0f, kNoDatumId);
}

void AddToClientDataDefinition(ClientSession* session, uint32_t define_id, uint32_t offset, int32_t size_or_code,
                               float epsilon, uint32_t datum_id) {
    add_to_definition(session, define_id, offset, size_or_code, epsilon, datum_id);
}

void ClearClientDataDefinition(ClientSession* session, uint32_t define_id) {
    ClientDataState& state = state_of(session);
    const auto found = state.definitions.find(define_id);
    if (found == state.definitions.end()) {
        report_exception(EXCEPTION_UNRECOGNIZED_ID, 0);
        return;
    }
    state.pieces -= size_t(found->second.entries.count);
    pieces_taken_off(size_t(found->second.entries.count));
    state.definitions.erase(found);
    ++g_revisions;
}

// The area a request reads: its definition must exist (exception 3 on field 3), its id be bound (field 1).
ClientDataArea* requested_area(ClientSession* session, uint32_t client_data_id, uint32_t define_id) {
    if (!definition_of(session, define_id)) {
        report_exception(EXCEPTION_UNRECOGNIZED_ID, 3);
        return nullptr;
    }
    ClientDataArea* area = bound_area(session, client_data_id);
    if (!area) report_exception(EXCEPTION_UNRECOGNIZED_ID, 1);
    return area;
}

void RequestClientData(ClientSession* session, uint32_t client_data_id, uint32_t request_id, uint32_t define_id,
                       uint32_t period, uint32_t flags, uint32_t origin, uint32_t interval, uint32_t limit) {
    ClientDataArea* area = requested_area(session, client_data_id, define_id);
    if (!area) return;
    request_registry(session).Add(
        new ClientDataRequest(session, request_id, define_id, area, period, flags, origin, interval, limit));
}

void RequestClientDataProto2(ClientSession* session, uint32_t client_data_id, uint32_t request_id,
                             uint32_t define_id, uint32_t reserved1, uint32_t reserved2) {
    if (reserved1 != 0xFFFFFFFF) {
        report_exception(EXCEPTION_OUT_OF_RANGE, 4);
        return;
    }
    if (reserved2 != 0) {
        report_exception(EXCEPTION_OUT_OF_RANGE, 5);
        return;
    }
    ClientDataArea* area = requested_area(session, client_data_id, define_id);
    if (!area) return;
    // Answered once outside the registry: a registered request of the same id stays.
    ClientDataRequest once(session, request_id, define_id, area, PERIOD_ONCE, 0, 0, 0, 0);
    once.Evaluate();
}

// Copies a piece to the area; bytes at or beyond the area's end are not written.
void write_piece(ClientDataArea& area, const ClientDataEntry& entry, const uint8_t* bytes) {
    const uint64_t area_size = uint32_t(area.buffer.count);
    const uint64_t end = uint64_t(entry.offset) + entry.size;
    if (entry.offset < area_size) {
        uint8_t* place = area.buffer.data + entry.offset;
        const size_t length = size_t((end < area_size ? end : area_size) - entry.offset);
        if (std::memcmp(place, bytes, length) != 0) {
            on_set_area_changing(&area);  // the answers still owed to the last write see it as it was
            std::memcpy(place, bytes, length);
            ++area.content_changes;
        }
    }
    if (end > area_size) report_exception(EXCEPTION_OUT_OF_BOUNDS, 5);
}

void write_fixed(ClientDataArea& area, const ClientDataDefinition& definition, uint32_t unit_size, DataArg data) {
    if (unit_size != definition.total_size) {
        report_exception(EXCEPTION_INVALID_DATA_SIZE, 5);
        return;
    }
    ++area.write_counter;
    uint64_t position = 0;
    for (int i = 0; i < definition.entries.count; ++i) {
        const ClientDataEntry& entry = definition.entries[i];
        if (position + entry.size > unit_size) return;  // the data ends (a total that wrapped)
        write_piece(area, entry, data.data + position);
        position += entry.size;
    }
}

void write_tagged(ClientDataArea& area, const ClientDataDefinition& definition, uint32_t unit_size, DataArg data) {
    if (unit_size < 5) {
        report_exception(EXCEPTION_INVALID_DATA_SIZE, 5);
        return;
    }
    ++area.write_counter;
    uint32_t position = 0, remaining = unit_size;
    while (remaining > 4) {
        uint32_t datum_id;
        std::memcpy(&datum_id, data.data + position, 4);
        const int32_t index = definition.datum_ids.Find(datum_id);
        if (index < 0) {
            report_exception(EXCEPTION_DATUM_ID, datum_id);
            return;
        }
        const ClientDataEntry& entry = definition.entries[index];
        if (entry.size > remaining - 4) {  // the piece would run past the data sent
            report_exception(EXCEPTION_INVALID_DATA_SIZE, 5);
            return;
        }
        write_piece(area, entry, data.data + position + 4);
        position += 4 + entry.size;
        remaining -= 4 + entry.size;
    }
}

void SetClientData(ClientSession* session, uint32_t client_data_id, uint32_t define_id, uint32_t flags, uint32_t,
                   uint32_t unit_size, DataArg data) {
    const LONGLONG began = work_clock_now();  // the write's own copying counts towards its run of answers
    if (flags > 1) {
        report_exception(EXCEPTION_OUT_OF_RANGE, 3);
        return;
    }
    const ClientDataDefinition* definition = definition_of(session, define_id);
    if (!definition) {
        report_exception(EXCEPTION_UNRECOGNIZED_ID, 2);
        return;
    }
    ClientDataArea* area = bound_area(session, client_data_id);
    if (!area) {
        report_exception(EXCEPTION_UNRECOGNIZED_ID, 1);
        return;
    }
    if ((area->read_only & 1) && area->owner && area->owner != session) {
        report_exception(EXCEPTION_ILLEGAL_OPERATION, 1);
        return;
    }
    if (unit_size > data.length) {  // the data must lie within the message
        report_exception(EXCEPTION_INVALID_DATA_SIZE, 5);
        return;
    }
    if (flags == 1)
        write_tagged(*area, *definition, unit_size, data);
    else
        write_fixed(*area, *definition, unit_size, data);
    on_set_requests_tick(area, began);
}

const ServiceRegistrar g_registrar({"client data", client_data_fill, client_data_session_ended,
                                    client_data_server_stopped});

// An ended session's bindings and definitions, a piece at a time: unbinding its 1000 ids and freeing its 1000
// definitions took about 1 ms. An area only mapped counts towards the server's areas until its last binding goes.
class LeavingClientData : public LeavingWork {
public:
    explicit LeavingClientData(ClientDataState&& state)
        : areas_(std::move(state.areas)), definitions_(std::move(state.definitions)), pieces_(state.pieces) {}
    ~LeavingClientData() override { pieces_taken_off(pieces_); }
    void LeavePiece() override {
        size_t n = 0;
        for (; n < kNodesLeavingAPiece && !areas_.empty(); ++n) {
            client_data_area_unbind(areas_.begin()->second);
            areas_.erase(areas_.begin());
        }
        for (; n < kNodesLeavingAPiece && !definitions_.empty(); ++n) {
            const size_t pieces = size_t(definitions_.begin()->second.entries.count);
            definitions_.erase(definitions_.begin());
            pieces_ -= pieces;
            pieces_taken_off(pieces);
        }
    }
    void LeaveAll() override {
        for (const auto& binding : areas_) client_data_area_unbind(binding.second);
        areas_.clear();
        definitions_.clear();
        pieces_taken_off(pieces_);
        pieces_ = 0;
    }
    size_t size() const override { return areas_.size() + definitions_.size(); }

private:
    std::map<uint32_t, ClientDataArea*> areas_;
    std::map<uint32_t, ClientDataDefinition> definitions_;
    size_t pieces_;  // of the definitions still here: they count towards all sessions' bound until freed
};

}  // namespace

ClientDataDefinition::ClientDataDefinition() : revision(++g_revisions) {
    entries.flags |= entries.kGrowByDoubling;  // wide definitions append in bounded time
}

void ClientDataDefinition::Changed() { revision = ++g_revisions; }

uint64_t client_data_definitions_changes() { return g_revisions; }

ClientDataDefinition* client_data_definition_find(int32_t client_number, uint32_t define_id) {
    const auto state = states().find(client_number);
    if (state == states().end()) return nullptr;
    const auto found = state->second.definitions.find(define_id);
    return found == state->second.definitions.end() ? nullptr : &found->second;
}

void client_data_fill(SessionMethods& m) {
    m.MapClientDataNameToID = MapClientDataNameToID;
    m.CreateClientData = CreateClientData;
    m.AddToClientDataDefinitionProto2 = AddToClientDataDefinitionProto2;
    m.AddToClientDataDefinitionProto3 = AddToClientDataDefinition;
    m.AddToClientDataDefinition = AddToClientDataDefinition;
    m.ClearClientDataDefinition = ClearClientDataDefinition;
    m.RequestClientDataProto2 = RequestClientDataProto2;
    m.RequestClientDataProto3 = RequestClientData;
    m.RequestClientData = RequestClientData;
    m.SetClientData = SetClientData;
}

void client_data_session_ended(int32_t client_number) {
    const auto state = states().find(client_number);
    if (state == states().end()) return;
    client_data_areas_disown(state->second.session);
    leaving_add(LeavingKind::ClientData, std::make_unique<LeavingClientData>(std::move(state->second)));
    states().erase(state);
    ++g_revisions;
}

size_t client_data_pieces_of_all() { return g_pieces_of_all; }

void client_data_server_stopped() {
    leaving_all(LeavingKind::ClientData);  // their bindings first: the areas go next
    for (const auto& [client, state] : states()) pieces_taken_off(state.pieces);
    states().clear();
    ++g_revisions;
    client_data_areas_free();
}

}  // namespace velalink
