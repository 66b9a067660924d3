#include "tests/fuzz/test_support/fuzz_requests.hxx"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace fuzz {

namespace {

#define EXACT(n) n, n
#define RANGE(minimum, extra) minimum, (minimum) + (extra)
#define VL_REQUEST(id, name, rule, ...) {0xF0000000u + (id), #name, rule},
#define VL_SPECIAL(id, name, rule, ...) {0xF0000000u + (id), #name, rule},
#define VL_VARIANT(id, name, trace, rule, ...) {0xF0000000u + (id), #name, rule},
const RequestRow kRows[] = {
#include "velalink/transport/unpack/request_list.inc"
};
#undef EXACT
#undef RANGE
#undef VL_REQUEST
#undef VL_SPECIAL
#undef VL_VARIANT

// Loads or saves files, changes the flight or the user's vehicle, or drives
// missions and the recorder.
const char* const kForbidden[] = {
    "FlightLoad", "FlightSaveProto2", "FlightSaveProto3", "FlightSave", "FlightPlanLoad", "ChangeVehicle",
    "ChangeVehicleWithExternalSim", "AISetAircraftFlightPlan", "PlaybackRecording", "StartRecorder",
    "StopRecorderAndSaveRecording", "RequestRecordingInfo", "RequestBookmarkInfo", "GenerateFlightAnalysisDiagrams",
    "ExecuteMissionAction", "CompleteCustomMissionAction", "WeatherSetModeTheme", "SetSystemState",
    "SetTrafficSettings",
};
constexpr uint32_t kSetSynchronousTimeout = 0xF0000060;
constexpr uint32_t kClose = 0xF0000002;
constexpr uint32_t kFirstUnservedId = 0xF00000B9;  // refused before any table walk

bool forbidden_name(const char* name) {
    for (const char* f : kForbidden)
        if (std::strcmp(f, name) == 0) return true;
    return false;
}

bool forbidden_id(uint32_t id) {
    for (const RequestRow& row : kRows)
        if (row.id == id) return forbidden_name(row.name);
    return false;
}

void put32(vlwire::Bytes& m, size_t offset, uint32_t value) {
    if (offset + 4 <= m.size()) std::memcpy(&m[offset], &value, 4);
}

const char* const kWords[] = {"PLANE ALTITUDE", "feet", "PLANE LATITUDE", "degrees", "1sec", "Frame", "4sec",
                              "Sim", "Pause", "AXIS_ELEVATOR_SET", "", "x", "Fuzz area", "KSEA", "number",
                              "GENERAL ENG RPM:1", "bool", "radians"};

// A small integer, an id-like value or noise, as the fields of requests take them.
uint32_t field_value(Random& random) {
    switch (random.below(6)) {
        case 0: return random.below(4);
        case 1: return random.below(32);
        case 2: return 0xFFFFFFFFu - random.below(3);
        case 3: return 0x80000000u + random.below(3);
        case 4: return 1u << random.below(32);
        default: return static_cast<uint32_t>(random.next());
    }
}

void mutate_fields(Random& random, vlwire::Bytes& m) {
    const size_t body = m.size() > 16 ? m.size() - 16 : 0;
    if (body == 0) return;
    const uint32_t edits = 1 + random.below(6);
    for (uint32_t e = 0; e < edits; ++e) {
        const size_t at = 16 + random.below(static_cast<uint32_t>(body));
        switch (random.below(5)) {
            case 0: put32(m, at & ~size_t(3), field_value(random)); break;
            case 1: m[at] = static_cast<uint8_t>(random.next()); break;
            case 2: {  // a text, terminated or (sometimes) running to the field's end
                const char* word = kWords[random.below(sizeof kWords / sizeof *kWords)];
                const size_t start = random.chance(50) ? 20 : (16 + (at - 16) / 4 * 4);
                for (size_t i = 0; word[i] && start + i < m.size(); ++i) m[start + i] = static_cast<uint8_t>(word[i]);
                break;
            }
            case 3: {  // a run without any zero: an unterminated string
                const size_t length = 1 + random.below(300);
                for (size_t i = at; i < m.size() && i < at + length; ++i) m[i] = 'A' + random.below(26);
                break;
            }
            default: {  // a float or double field
                const float f = static_cast<float>(static_cast<int32_t>(random.next())) / (1 + random.below(1000));
                uint32_t bits;
                std::memcpy(&bits, &f, 4);
                put32(m, at & ~size_t(3), bits);
            }
        }
    }
}

vlwire::Bytes header_only(uint32_t size, uint32_t version, uint32_t id, uint32_t send_id) {
    vlwire::Bytes m(size < 16 ? 16 : size, 0);
    put32(m, 0, size), put32(m, 4, version), put32(m, 8, id), put32(m, 12, send_id);
    return m;
}

}  // namespace

const std::vector<RequestRow>& request_rows() {
    static const std::vector<RequestRow> rows(std::begin(kRows), std::end(kRows));
    return rows;
}

const std::vector<RequestRow>& safe_rows() {
    static const std::vector<RequestRow> rows = [] {
        std::vector<RequestRow> out;
        for (const RequestRow& row : kRows)
            if (row.id < kFirstUnservedId && !forbidden_name(row.name)) out.push_back(row);
        return out;
    }();
    return rows;
}

bool reaches_forbidden(uint32_t id, uint32_t version) {
    // Only versions of accepted clients walk the table; any other is a version mismatch.
    if (version < 2 || version > 21 || id >= kFirstUnservedId) return false;
    uint32_t n = id + (version - 2) * 185u;
    for (;;) {
        if (n < 0xF0000000u) return false;
        if (forbidden_id(n)) return true;
        n -= 185u;
    }
}

vlwire::Bytes mutated_request(Random& random, uint32_t send_id) {
    const std::vector<RequestRow>& rows = safe_rows();
    // FUZZ_ROWS=first-last narrows the rows drawn (indexes into the safe rows), to find which one a fault needs.
    static const std::pair<uint32_t, uint32_t> range = [&] {
        const char* text = std::getenv("FUZZ_ROWS");
        uint32_t first = 0, last = static_cast<uint32_t>(rows.size()) - 1;
        if (text && std::sscanf(text, "%u-%u", &first, &last) >= 1 && last < rows.size() && first <= last) {
        } else {
            first = 0, last = static_cast<uint32_t>(rows.size()) - 1;
        }
        return std::make_pair(first, last);
    }();
    const RequestRow& row = rows[range.first + random.below(range.second - range.first + 1)];
    uint32_t size = row.min_size + random.below(row.max_size - row.min_size + 1);
    if (row.max_size > row.min_size && random.chance(50)) size = row.min_size + random.below(64);
    if (random.chance(10)) size += static_cast<uint32_t>(static_cast<int32_t>(random.below(9)) - 4);  // off the rule
    if (size < 16) size = 16;
    if (size > 41088) size = 41088;
    uint32_t version = vlwire::kProtocolVersion, id = row.id;
    if (random.chance(5)) version = field_value(random);
    if (random.chance(5)) {
        const uint32_t other = random.chance(50) ? 0xF0000000u + random.below(0x200) : field_value(random);
        if (!reaches_forbidden(other, version)) id = other;
    }
    if (reaches_forbidden(id, version)) id = row.id, version = vlwire::kProtocolVersion;
    vlwire::Bytes m = header_only(size, version, id, send_id);
    if (random.chance(85)) mutate_fields(random, m);
    if (id == kSetSynchronousTimeout) {
        // Bounded, or refused: never a timeout that holds the main thread.
        const float seconds = random.chance(20) ? -1.0f : 0.01f * (1 + random.below(20));
        uint32_t bits;
        std::memcpy(&bits, &seconds, 4);
        put32(m, 16, bits);
    }
    return m;
}

uint32_t size_refusals(uint32_t id, uint32_t size) {
    uint32_t refused = 0;
    for (int older = int(vlwire::kProtocolVersion) - 2; older >= 0; --older) {
        for (const RequestRow& row : kRows) {
            if (row.id != id + uint32_t(older) * 185u) continue;
            if (size >= row.min_size && size <= row.max_size) return refused;
            ++refused;
        }
    }
    return refused;
}

std::vector<vlwire::Bytes> sized_requests(const RequestRow& row, Random& random, uint32_t* send_id) {
    std::vector<uint32_t> sizes;
    const bool variable = row.max_size > row.min_size;
    for (uint32_t size = 16; size <= row.min_size + (variable ? 64 : 4); ++size) sizes.push_back(size);
    if (variable) {
        const uint32_t greatest = row.max_size < kReceiveLimit ? row.max_size : kReceiveLimit;
        for (uint32_t size = greatest - 4; size <= greatest + 4 && size <= kReceiveLimit; ++size) sizes.push_back(size);
    }
    std::vector<vlwire::Bytes> out;
    for (uint32_t size : sizes) {
        if (row.id == kClose && size == 16) continue;
        vlwire::Bytes m = header_only(size, vlwire::kProtocolVersion, row.id, ++*send_id);
        switch ((size + row.id) % 3) {
            case 0: break;
            case 1: std::fill(m.begin() + 16, m.end(), uint8_t(0xFF)); break;
            default:
                for (size_t i = 16; i < m.size(); ++i) m[i] = static_cast<uint8_t>(random.next());
        }
        if (row.id == kSetSynchronousTimeout) {
            const float seconds = 0.05f;
            uint32_t bits;
            std::memcpy(&bits, &seconds, 4);
            put32(m, 16, bits);
        }
        out.push_back(std::move(m));
    }
    return out;
}

vlwire::Bytes broken_framing(Random& random) {
    vlwire::Bytes m(4 + random.below(64), 0);
    for (auto& b : m) b = static_cast<uint8_t>(random.next());
    uint32_t word;
    switch (random.below(4)) {
        case 0: word = random.below(16); break;                  // 0 to 15
        case 1: word = 41089 + random.below(0x100000); break;    // above the receive limit
        case 2: word = 0x80000000u | static_cast<uint32_t>(random.next()); break;  // negative
        default: word = static_cast<uint32_t>(random.next());
    }
    put32(m, 0, word);
    return m;
}

vlwire::Bytes mutated_open(Random& random, uint32_t send_id) {
    vlwire::ClientVersion version;
    if (random.chance(30)) version.protocol = random.chance(50) ? random.below(25) : field_value(random);
    if (random.chance(20)) version.product_tag = field_value(random);
    if (random.chance(20)) version.major = random.below(4), version.minor = random.below(8);
    if (random.chance(10)) version.build_major = field_value(random);
    vlwire::Bytes m = vlwire::open_request(send_id, "fuzz", version);
    if (random.chance(15)) std::memset(&m[16], 'n', 256);  // no terminating zero
    if (random.chance(15)) put32(m, 272, field_value(random));
    if (random.chance(15)) {
        const uint32_t size = random.chance(50) ? 16 + random.below(290) : 297 + random.below(100);
        m.resize(size, 0);
        put32(m, 0, size);
    }
    // A session of an older protocol walks the table from other variants: keep its requests clear of them.
    return m;
}

std::vector<vlwire::Bytes> valid_script(Random& random, uint32_t* send_id) {
    std::vector<vlwire::Bytes> out;
    const uint32_t define = 1 + random.below(4), request = 1 + random.below(8);
    switch (random.below(5)) {
        case 0:
            out.push_back(vlwire::add_to_data_definition(++*send_id, define, "PLANE ALTITUDE", "feet", vlwire::kFloat64));
            out.push_back(vlwire::add_to_data_definition(++*send_id, define, "PLANE LATITUDE", "degrees",
                                                         vlwire::kFloat64, 0.0f, random.below(3)));
            out.push_back(vlwire::request_data_on_sim_object(++*send_id, request, define, vlwire::kUserObject,
                                                             random.below(5), random.below(8), random.below(3),
                                                             random.below(3), random.below(4)));
            break;
        case 1:
            out.push_back(vlwire::subscribe_to_system_event(++*send_id, request, random.chance(50) ? "1sec" : "Frame"));
            if (random.chance(50)) out.push_back(vlwire::unsubscribe_from_system_event(++*send_id, request));
            break;
        case 2:
            out.push_back(vlwire::map_client_event_to_sim_event(++*send_id, request, "AXIS_ELEVATOR_SET"));
            out.push_back(vlwire::add_client_event_to_notification_group(++*send_id, define, request));
            out.push_back(vlwire::set_notification_group_priority(++*send_id, define, random.below(3)));
            out.push_back(vlwire::transmit_client_event(++*send_id, 0, request, random.below(100), define));
            break;
        case 3: {  // a ground grid: at most 100 points, or refused
            vlwire::RequestBuilder b(0xF0000054, ++*send_id);
            b.u32(request).f64(47).f64(-122).f64(0).f64(47.1).f64(-121.9).f64(0);
            b.u32(random.below(12)).u32(random.below(12)).u32(random.below(3)).u32(random.below(2)).u32(0);
            out.push_back(b.finish());
            break;
        }
        default:
            out.push_back(vlwire::test_request(++*send_id, random.below(3)));
    }
    return out;
}

}  // namespace fuzz
