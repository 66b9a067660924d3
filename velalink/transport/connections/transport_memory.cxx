#include "velalink/transport/connections/transport_memory.hxx"

#include "platform/code/hot_path.hxx"

namespace velalink {

namespace {
// Each on a cache line of its own: the send threads move the total at every write, and a reader of the
// slots in use (every message's limit) would otherwise fetch the line again each time.
alignas(64) volatile LONG g_held = 0;
alignas(64) volatile LONG g_peak = 0;
alignas(64) volatile LONG g_in_use = 0;
// The main thread's reservation for a gathering: counted in g_held, not yet given to a message.
alignas(64) LONG g_reserved = 0;

void note_peak(LONG now) {
    for (LONG peak = g_peak; now > peak; peak = g_peak)
        if (InterlockedCompareExchange(&g_peak, now, peak) == peak) return;
}
}  // namespace

LONG transport_held_bytes() { return g_held; }

LONG transport_peak_take() {
    const LONG now = g_held;
    return InterlockedExchange(&g_peak, now > 0 ? now : 0);
}

void transport_held_add(LONG bytes) {
    const LONG now = InterlockedExchangeAdd(&g_held, bytes) + bytes;
    if (bytes > 0) note_peak(now);
}

bool transport_held_reserve(DWORD bytes) {
    if (bytes > kTransportMemoryBound) return false;
    for (;;) {
        const LONG now = g_held;
        const unsigned long long after = static_cast<unsigned long long>(now > 0 ? now : 0) + bytes;
        if (after > kTransportMemoryBound) return false;
        if (InterlockedCompareExchange(&g_held, now + static_cast<LONG>(bytes), now) == now) {
            note_peak(now + static_cast<LONG>(bytes));
            return true;
        }
    }
}

APPFRAME_HOT_PATH bool transport_gather_count(DWORD bytes) {
    if (bytes <= static_cast<DWORD>(g_reserved)) {
        g_reserved -= static_cast<LONG>(bytes);
        return true;
    }
    // A step ahead while the bound has room for it, else what this message needs alone.
    const DWORD step = bytes < kGatherReserveStep ? kGatherReserveStep : bytes;
    if (transport_held_reserve(step)) {
        g_reserved += static_cast<LONG>(step - bytes);
        return true;
    }
    transport_gather_release();  // near the bound what is left of the reservation goes first: it is met exactly
    return transport_held_reserve(bytes);
}

void transport_gather_release() {
    if (g_reserved == 0) return;
    transport_held_add(-g_reserved);
    g_reserved = 0;
}

void transport_held_add_main(LONG bytes) {
    // A reservation is held only within a gathering, whose hand-over releases it: counted meanwhile, as the
    // rest of the reservation is, the bytes are met by the bound a little early, never late.
    if (bytes < 0 && g_reserved > 0) {
        g_reserved -= bytes;
        return;
    }
    transport_held_add(bytes);
}

LONG transport_slots_in_use() { return g_in_use; }

void transport_slot_in_use(bool in_use) { InterlockedExchangeAdd(&g_in_use, in_use ? 1 : -1); }

APPFRAME_HOT_PATH DWORD send_slot_limit() {
    const LONG in_use = g_in_use;
    const DWORD share = kTransportMemoryBound / 2 / static_cast<DWORD>(in_use > 1 ? in_use : 1);
    return share < kSendQueueFloor ? kSendQueueFloor : share > kSendQueueLimit ? kSendQueueLimit : share;
}

}  // namespace velalink
