// The resource mode's families: for each kind of thing a client can make, the
// request that makes the n-th one. A worker makes as many as the server lets
// one session have, then ends the session.
#pragma once

#include <cstdint>
#include <vector>

#include "clients/wire/wire_messages.hxx"

namespace fuzz {

// A session never makes more than this many things of one family (families still without a bound stop here).
constexpr uint32_t kGrowCap = 4200;

struct GrowFamily {
    const char* name;
    // The request making thing n (0, 1, ...) of one session; key makes names and ids unique to it.
    vlwire::Bytes (*make)(uint32_t key, uint32_t send_id, uint32_t n);
    // The most one session can make by the family's nature (one subscription per system event).
    uint32_t cap = kGrowCap;
};
const std::vector<GrowFamily>& grow_families();

// Exception codes that refuse a request past a bound ("too many" and the group limits).
bool is_bound_refusal(uint32_t exception_code);

}  // namespace fuzz
