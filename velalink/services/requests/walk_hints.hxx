// What a walk reads besides the shares' records, kept with its scheduler for its next walk (work_share.hxx).
#pragma once

#include <cstdint>

namespace velalink {

class ReplyPool;

// What the walk the owed work runs now reads besides the shares' records (its scheduler, session, requests,
// definitions, last values, the transport's slot): kept with the scheduler, they are asked for from
// memory a few walks ahead of its next walk, all at once, where each record would otherwise be found through
// the one before. Only addresses, never read by the shares: one whose record went meanwhile costs nothing.
// Past kWalkHints in a walk the rest are not kept.
constexpr int kWalkHints = 12;
struct WalkHints {
    struct Hint {
        const void* address;
        uint16_t bytes;
        uint8_t write;
    };
    uint8_t count = 0;
    const ReplyPool* pool = nullptr;  // the reply pool the walk took its blocks from: its next block too
    Hint hints[kWalkHints] = {};
};
extern WalkHints* g_walk_hints;  // the owed walk's under way, or null
inline void work_hint(const void* address, uint32_t bytes, bool write = false) {
    WalkHints* hints = g_walk_hints;
    if (!hints || !address || hints->count >= kWalkHints) return;
    hints->hints[hints->count++] = WalkHints::Hint{address, uint16_t(bytes < 0xFFFF ? bytes : 0xFFFF), uint8_t(write)};
}
inline void work_hint_pool(const ReplyPool* pool) {
    if (g_walk_hints) g_walk_hints->pool = pool;
}

}  // namespace velalink
