// Callback chains: 48 lists of callbacks, run synchronously on the caller's thread.
// Deletions during a run only mark the entry; the run's end compacts.
#include "platform/threads/chains.hxx"

#include <cstring>

#include "appframe/memory.h"
#include "platform/code/hot_path.hxx"
#include "platform/threads/background_thread.hxx"

namespace {

constexpr DWORD kGrowStep = 10;

platform::ChainList* g_chains[CHAIN_COUNT];
bool g_ready = false;
bool g_deletions_pending = false;
const platform::JobSystemHooks* g_job_hooks = nullptr;
platform::ChainRunObserver g_run_observer = nullptr;

bool valid(CHAINID id) { return static_cast<unsigned>(id) < CHAIN_COUNT; }

DWORD block_bytes(DWORD capacity) {
    return sizeof(platform::ChainList) + capacity * sizeof(platform::ChainEntry);
}

DWORD insert(CHAINID id, void* callback, DWORD flags, void* user1, void* user2) {
    if (!g_ready || !valid(id)) return APPFRAME_FAIL;
    platform::ChainList*& list = g_chains[id];
    if (!list) {
        void* block = nullptr;
        memory_alloc(MEMORY_POOL_LIBRARY, block_bytes(kGrowStep), &block, 1);
        list = static_cast<platform::ChainList*>(block);
        list->capacity = kGrowStep;
    } else if (list->count >= list->capacity) {
        void* block = list;
        memory_realloc(MEMORY_POOL_LIBRARY, block_bytes(list->capacity + kGrowStep), &block);
        list = static_cast<platform::ChainList*>(block);
        std::memset(list->entries() + list->capacity, 0, kGrowStep * sizeof(platform::ChainEntry));
        list->capacity += kGrowStep;
    }
    list->entries()[list->count++] = {callback, flags, user1, user2};
    return APPFRAME_OK;
}

// Removes the entry at `index`, moving the rest down and zeroing the vacated last one.
void remove_at(platform::ChainList* list, DWORD index) {
    platform::ChainEntry* entries = list->entries();
    std::memmove(entries + index, entries + index + 1, (list->count - index - 1) * sizeof(platform::ChainEntry));
    entries[--list->count] = {};
}

// Removes every marked entry of every chain that is not running; false when a
// chain with marked entries is still running.
bool compact() {
    bool all = true;
    for (platform::ChainList* list : g_chains) {
        if (!list || !list->count || !list->pending) continue;
        if (list->depth) {
            all = false;
            continue;
        }
        for (DWORD i = list->count; i-- > 0;)
            if (list->entries()[i].flags & platform::kChainEntryDeleted) remove_at(list, i);
        list->pending = 0;
    }
    return all;
}

DWORD remove(CHAINID id, void* callback, bool match_users, void* user1, void* user2) {
    if (!valid(id)) return APPFRAME_FAIL;
    platform::ChainList* list = g_chains[id];
    if (!list) return APPFRAME_OK;
    for (DWORD i = 0; i < list->count; ++i) {
        platform::ChainEntry& entry = list->entries()[i];
        if (entry.flags & platform::kChainEntryDeleted || entry.callback != callback) continue;
        if (match_users && (entry.user1 != user1 || entry.user2 != user2)) continue;
        if (list->depth) {
            entry.flags |= platform::kChainEntryDeleted;
            list->pending = 1;
            g_deletions_pending = true;
        } else {
            remove_at(list, i);
        }
        return APPFRAME_OK;
    }
    return APPFRAME_FAIL;
}

}  // namespace

namespace platform {

ChainList* chain_list(CHAINID id) { return valid(id) ? g_chains[id] : nullptr; }

void set_job_system_hooks(const JobSystemHooks* hooks) { g_job_hooks = hooks; }

void set_chain_run_observer(ChainRunObserver observer) { g_run_observer = observer; }

void chain_system_init() {
    for (ChainList*& list : g_chains) list = nullptr;
    background_thread_start();
    if (g_job_hooks) g_job_hooks->start();
    g_ready = true;
}

void chain_system_shutdown() {
    if (g_job_hooks) g_job_hooks->disable_queue();
    for (ChainList*& list : g_chains) {
        void* block = list;
        memory_free(&block);
        list = nullptr;
    }
    g_deletions_pending = false;
    if (g_job_hooks) g_job_hooks->free();
    background_thread_stop();
    g_ready = false;
}

}  // namespace platform

APPFRAME_API DWORD APPFRAME_CALL chain_insert(CHAINID id, CHAINPROC callback) {
    return insert(id, reinterpret_cast<void*>(callback), 0, nullptr, nullptr);
}

APPFRAME_API DWORD APPFRAME_CALL chain_insert2(CHAINID id, CHAINPROC2 callback, void* user1, void* user2) {
    return insert(id, reinterpret_cast<void*>(callback), platform::kChainEntryFourArguments, user1, user2);
}

APPFRAME_API DWORD APPFRAME_CALL chain_delete(CHAINID id, CHAINPROC callback) {
    return remove(id, reinterpret_cast<void*>(callback), false, nullptr, nullptr);
}

APPFRAME_API DWORD APPFRAME_CALL chain_delete2(CHAINID id, CHAINPROC2 callback, void* user1, void* user2) {
    return remove(id, reinterpret_cast<void*>(callback), true, user1, user2);
}

APPFRAME_API DWORD APPFRAME_HOT_PATH APPFRAME_CALL chain_execute(CHAINID id, unsigned code, void* pointer) {
    if (!valid(id)) return APPFRAME_FAIL;
    platform::ChainList* list = g_chains[id];
    if (!list || !list->count) return APPFRAME_OK;
    const platform::ChainRunObserver observer = list->depth == 0 ? g_run_observer : nullptr;
    if (observer) observer(id, true);
    ++list->depth;
    // A callback may insert (and so move the block) or delete: look the block and
    // the count up again before every step.
    for (DWORD i = 0; (list = g_chains[id]) && i < list->count; ++i) {
        const platform::ChainEntry entry = list->entries()[i];
        if (entry.flags & platform::kChainEntryDeleted) continue;
        if (entry.flags & platform::kChainEntryFourArguments)
            reinterpret_cast<CHAINPROC2>(entry.callback)(code, pointer, entry.user1, entry.user2);
        else
            reinterpret_cast<CHAINPROC>(entry.callback)(code, pointer);
    }
    if (list) --list->depth;
    if (g_deletions_pending && compact()) g_deletions_pending = false;
    if (observer) observer(id, false);
    return APPFRAME_OK;
}
