// One fuzzing run against a running host: seeded workers that play hostile
// clients over every channel while one well-behaved client per channel checks
// that its Test requests are answered, in order, within a bound.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clients/wire/wire_connection.hxx"

namespace fuzz {

// A way to the host: TCP of a family at a port, or a named pipe.
struct Channel {
    std::string name;
    int family = 0;  // AF_INET, AF_INET6; 0 for the pipe
    unsigned port = 0;
    std::string pipe;
};
std::unique_ptr<vlwire::Connection> connect(const Channel& channel, std::string* error = nullptr);

struct RunSettings {
    uint64_t seed = 1;
    DWORD seconds = 30;
    int workers = 6;
    // The kinds of action the workers play, one bit each (mutated requests 0-2, broken framing 3,
    // churn 4, half-sent 5, never reads 6, never sends 7, crowds 8, valid conversations 9, resources 10:
    // a session that makes as many things of one family as it is let, then ends).
    uint32_t action_mask = 0xFFFFFFFF;
    DWORD answer_bound_ms = 5000;  // a well-behaved client's Test must be answered within this
};

struct WatcherReport {
    std::string channel;
    unsigned answered = 0;
    DWORD slowest_ms = 0;
    std::vector<std::string> faults;  // late, missing or out-of-order answers
};

// What the resource mode's sessions made of one family.
struct GrowReport {
    std::string family;
    unsigned sessions = 0;  // sessions that grew it
    unsigned refused = 0;   // of them, refused past a bound
    unsigned most = 0;      // the most one session made
    unsigned made = 0;      // made by all its sessions (requests not refused)
};

struct RunReport {
    std::vector<WatcherReport> watchers;
    std::vector<GrowReport> growth;
    // The last messages each worker sent (tick, channel, id, size, send id), newest last: what a
    // host that ended was last given.
    std::vector<std::vector<std::string>> recent;
    unsigned actions = 0, messages = 0, connections = 0;
};

// Plays the workers and watchers for the settings' time; every worker draws
// its actions from its own generator, seeded from the run's seed and its number.
// A run ends early when alive() says the host has gone.
RunReport run(const std::vector<Channel>& channels, const RunSettings& settings, bool (*alive)(void*) = nullptr,
              void* context = nullptr);

}  // namespace fuzz
