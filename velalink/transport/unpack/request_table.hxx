// The dispatch table: for every request variant its size rule and handler.
#pragma once

#include <cstdint>

namespace velalink {

class ClientSession;

// The message may be from minimum to minimum + extra bytes; exact: extra is 0.
struct SizeRule {
    uint32_t minimum;
    uint32_t extra;
    bool exact;
};

// (connection index, session, message, length of the variable part: 0 for fixed records).
using RequestHandler = void (*)(int32_t connection_index, ClientSession* session, const uint8_t* message,
                                uint32_t variable_length);

struct RequestCase {
    uint32_t id;  // the variant id
    SizeRule rule;
    RequestHandler handler;
    const char* name;
};

// The row of a variant id, or null when the id has none.
const RequestCase* request_case_find(uint32_t variant_id);
// The highest variant id with a row.
constexpr uint32_t kHighestVariantId = 0xF00001B0;
// Every row, in id order.
const RequestCase* request_cases(uint32_t* count);

}  // namespace velalink
