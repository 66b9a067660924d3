// Chain system internals: start and stop, the per-chain block, and the points
// through which the job schedulers start and stop with the chains.
#pragma once

#include "appframe/chains.h"

namespace platform {

struct ChainEntry {
    void* callback;  // CHAINPROC or CHAINPROC2
    DWORD flags;     // kChainEntryDeleted, kChainEntryFourArguments
    void* user1;
    void* user2;
};

constexpr DWORD kChainEntryDeleted = 1;
constexpr DWORD kChainEntryFourArguments = 2;

// One heap block per chain: this header, then `capacity` entries in insertion order.
struct ChainList {
    DWORD depth;     // chain_execute calls on this chain in progress
    DWORD count;     // entries, live and marked
    DWORD capacity;
    LONG pending;    // 1 when entries are marked deleted
    ChainEntry* entries() { return reinterpret_cast<ChainEntry*>(this + 1); }
};
static_assert(sizeof(ChainEntry) == 16);
static_assert(sizeof(ChainList) == 16);

// The chain's block, or null before its first insertion (and for an invalid id).
ChainList* chain_list(CHAINID id);

// Start-up: empties the chain table, starts the background thread and the job
// system, then accepts insertions. Shut-down undoes it in reverse.
void chain_system_init();
void chain_system_shutdown();

// The job schedulers and the foreground callback queue register here; until
// they do, the chains start and stop without them.
struct JobSystemHooks {
    void (*start)();          // create and start the schedulers, then enable the foreground callback queue
    void (*disable_queue)();  // disable the foreground callback queue
    void (*free)();           // stop and free the schedulers
};
void set_job_system_hooks(const JobSystemHooks* hooks);

// Told before the first and after the last callback of a run of a chain that
// is not inside another run of the same chain (begin true, then false): the
// VelaLink request engine makes one walk of a frame's requests of every session.
using ChainRunObserver = void (*)(CHAINID id, bool begin);
void set_chain_run_observer(ChainRunObserver observer);

}  // namespace platform
