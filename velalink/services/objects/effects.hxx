// Weapons and visual effects of the clients, and each client's set of the
// effects it started (kept here by client number).
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>

#include "velalink/transport/unpack/session_methods.hxx"

namespace velalink {

// Effects one session may hold; an effect that ended by its duration counts
// until the client removes it (the module cannot be asked about it).
constexpr size_t kMaxEffectsPerSession = 256;
// Effects of all sessions together.
constexpr size_t kMaxEffectsOfAllClients = 2048;

// Effect ids a client's CreateEffect requests were given, smallest first.
class ClientEffectSet {
public:
    ~ClientEffectSet() { RemoveAll(); }
    void insert(uint32_t id) { of_all += ids_.insert(id).second; }
    bool contains(uint32_t id) const { return ids_.count(id) != 0; }
    void erase(uint32_t id) { of_all -= ids_.erase(id); }
    bool empty() const { return ids_.empty(); }
    size_t size() const { return ids_.size(); }
    // Removes every effect in the scene, smallest id first, until the set is empty.
    void RemoveAll();
    // The effects of every client's set, kept as they come and go.
    static inline size_t of_all = 0;

private:
    std::set<uint32_t> ids_;
};

void effects_fill(SessionMethods& methods);
void effects_session_ended(int32_t client_number);
// The flight is unloading: every client's effects are removed.
void effects_flight_unloaded();
ClientEffectSet& client_effects(int32_t client_number);

}  // namespace velalink
