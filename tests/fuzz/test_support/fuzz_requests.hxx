// What the fuzzer sends: the protocol's requests with their size rules, which
// of them it must never send (they load or save files, change the flight, or
// could set the synchronous-block timeout without bound), and the mutations it
// makes of well-framed requests and of the framing itself. Everything is
// drawn from one seeded generator, so a worker's sequence can be replayed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clients/wire/wire_messages.hxx"

namespace fuzz {

// xorshift64*: small, fast and the same everywhere.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    uint64_t next() {
        state_ ^= state_ >> 12, state_ ^= state_ << 25, state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    uint32_t below(uint32_t n) { return n ? static_cast<uint32_t>(next() % n) : 0; }
    bool chance(uint32_t percent) { return below(100) < percent; }

private:
    uint64_t state_;
};

struct RequestRow {
    uint32_t id;
    const char* name;
    uint32_t min_size, max_size;
};
// Every request of the protocol but Open (the variants of later protocols included).
const std::vector<RequestRow>& request_rows();
// The rows the fuzzer may send as they are.
const std::vector<RequestRow>& safe_rows();

// Whether a message with that id and version may reach a request the fuzzer
// must not send, for a session of that version (the dispatcher serves a
// version-v client by walking from the newest variant down to id itself).
bool reaches_forbidden(uint32_t id, uint32_t version);

// How many exceptions 2 (index 0) a protocol-21 session is sent for a message of that id and size: one for
// each layout of the id, newest first, that does not take the size, up to the first that does.
uint32_t size_refusals(uint32_t id, uint32_t size);
// The receive limit of an endpoint as configured by default.
constexpr uint32_t kReceiveLimit = 41088;
// A safe row's request at every size from the header's 16 bytes to a few bytes past its rule (a variable
// part: 64 past its least), and at the sizes around its greatest or the receive limit; the body zeros, 0xFF
// or noise from the generator by turns. Close is left out at the size that ends the session.
std::vector<vlwire::Bytes> sized_requests(const RequestRow& row, Random& random, uint32_t* send_id);

// A well-framed request of a safe row, its fields and sometimes its size,
// version or id mutated (never onto a forbidden request).
vlwire::Bytes mutated_request(Random& random, uint32_t send_id);
// Bytes that break the framing: size words 0 to 15, huge, negative, or noise.
vlwire::Bytes broken_framing(Random& random);
// A mutated Open: name without its end, reserved word, tag, versions, size.
vlwire::Bytes mutated_open(Random& random, uint32_t send_id);
// A short valid conversation after Open that reaches deeper state: data
// definitions with periodic requests, events, client data, ground grids.
std::vector<vlwire::Bytes> valid_script(Random& random, uint32_t* send_id);

}  // namespace fuzz
