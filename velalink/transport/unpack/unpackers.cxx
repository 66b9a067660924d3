// The unpackers of every request, made from their records, and the dispatch table.
#include <array>

#include "appframe/memory.h"
#include "modules/managedui.h"
#include "modules/weather.h"
#include "velalink/transport/unpack/request_table.hxx"
#include "velalink/transport/unpack/session_methods.hxx"

namespace velalink {

namespace {

SessionMethods g_methods{};

template <typename R, typename R::Method SessionMethods::*Member>
void handle(int32_t connection_index, ClientSession* session, const uint8_t* message, uint32_t variable) {
    unpack::unpack_record<R>(connection_index, session, message, variable, g_methods.*Member);
}

// The session itself: Close ends nothing here, the session ends when its connection closes.
void special_Close(int32_t, ClientSession*, const uint8_t*, uint32_t) {
    if (trace_level <= TRACE_LEVEL_NORMAL) trace_print(0, TRACE_CONTINUE, "Close: ");
}

// Test: echoes the type with the message's receive time and the time of the echo.
void special_Test(int32_t connection_index, ClientSession*, const uint8_t* message, uint32_t) {
    const uint32_t type = unpack::read_at<uint32_t>(message, 16);
    if (trace_level <= TRACE_LEVEL_NORMAL) trace_print(0, TRACE_CONTINUE, "Test: type=%d", static_cast<int>(type));
    if (type == 0) return;
    constexpr uint32_t kEchoSize = 48;
    void* block = nullptr;
    if (memory_alloc(MEMORY_POOL_LIBRARY, kEchoSize, &block, 1) != APPFRAME_OK || !block) return;
    auto* echo = static_cast<uint8_t*>(block);
    std::memset(echo, 0, kEchoSize);
    const uint32_t id = REPLY_TEST_ECHO;
    std::memcpy(echo + 8, &id, 4);
    std::memcpy(echo + 28, &type, 4);
    const int64_t received = current_receive_time();
    std::memcpy(echo + 32, &received, 8);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    std::memcpy(echo + 40, &now.QuadPart, 8);
    send_reply(connection_index, echo, kEchoSize);
}

void special_WeatherSetDynamicUpdateRate(int32_t, ClientSession*, const uint8_t* message, uint32_t variable) {
    const auto args = records::WeatherSetDynamicUpdateRate::read(message, variable);
    if (trace_level <= TRACE_LEVEL_NORMAL) records::WeatherSetDynamicUpdateRate::trace(args);
    SetDynamicWeather(std::get<0>(args));
}

void special_GenerateFlightAnalysisDiagrams(int32_t, ClientSession*, const uint8_t* message, uint32_t variable) {
    const auto args = records::GenerateFlightAnalysisDiagrams::read(message, variable);
    if (trace_level <= TRACE_LEVEL_NORMAL) records::GenerateFlightAnalysisDiagrams::trace(args);
    GenerateFlightAnalysisDiagrams();
}

#define EXACT(size) (SizeRule{size, 0, true})
#define RANGE(minimum, extra) (SizeRule{minimum, extra, false})

// Each record fills its fixed size exactly; a variable part starts where the minimum's last byte lies.
constexpr bool record_fits(uint32_t end, SizeRule rule) {
    return rule.exact ? end == rule.minimum : end == rule.minimum - 1;
}
#define VL_REQUEST(id, name, rule, ...) static_assert(record_fits(records::name::end, rule), #name);
#define VL_VARIANT(id, name, trace_name, rule, ...) VL_REQUEST(id, name, rule)
#define VL_SPECIAL(id, name, rule, ...) VL_REQUEST(id, name, rule)
#include "velalink/transport/unpack/request_list.inc"
#undef VL_REQUEST
#undef VL_VARIANT
#undef VL_SPECIAL

constexpr RequestCase kCases[] = {
#define VL_REQUEST(id, request, rule, ...) \
    {0xF0000000u + id, rule, &handle<records::request, &SessionMethods::request>, records::request::name},
#define VL_VARIANT(id, request, trace_name, rule, ...) VL_REQUEST(id, request, rule)
#define VL_SPECIAL(id, request, rule, ...) {0xF0000000u + id, rule, &special_##request, records::request::name},
#include "velalink/transport/unpack/request_list.inc"
#undef VL_REQUEST
#undef VL_VARIANT
#undef VL_SPECIAL
};
constexpr uint32_t kCaseCount = sizeof kCases / sizeof kCases[0];
static_assert(kCaseCount == 189);

constexpr uint32_t kFirstVariantId = 0xF0000002;
constexpr uint32_t kSlots = kHighestVariantId - kFirstVariantId + 1;  // 431

// Slot of each variant id: the row's index + 1, 0 when the id has no row.
constexpr std::array<uint8_t, kSlots> kSlotRows = [] {
    std::array<uint8_t, kSlots> slots{};
    for (uint32_t i = 0; i < kCaseCount; ++i) slots[kCases[i].id - kFirstVariantId] = static_cast<uint8_t>(i + 1);
    return slots;
}();

}  // namespace

void session_methods_set(const SessionMethods* methods) { g_methods = methods ? *methods : SessionMethods{}; }
const SessionMethods& session_methods() { return g_methods; }

const RequestCase* request_case_find(uint32_t variant_id) {
    const uint32_t slot = variant_id - kFirstVariantId;
    if (slot >= kSlots) return nullptr;
    const uint8_t row = kSlotRows[slot];
    return row ? &kCases[row - 1] : nullptr;
}

const RequestCase* request_cases(uint32_t* count) {
    if (count) *count = kCaseCount;
    return kCases;
}

}  // namespace velalink
