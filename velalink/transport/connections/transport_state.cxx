#include "velalink/transport/connections/transport_state.hxx"

#include "appframe/application.h"

namespace velalink {

namespace {
volatile LONG g_generation_counter = 0;
volatile LONG g_connection_index_counter = 0;
volatile LONG g_closed_flag = 0;
bool g_inproc_disabled = false;
}  // namespace

void GenerationTable::Add(DWORD generation, CommConnection* connection) {
    platform::CriticalSectionLock hold(lock_);
    entries_.Add(generation, connection);
}

void GenerationTable::Remove(DWORD generation) {
    platform::CriticalSectionLock hold(lock_);
    Entry* place = nullptr;
    if (entries_.count > 0 && entries_.Find(&generation, &place)) entries_.RemoveAt(static_cast<int>(place - entries_.data));
}

CommConnection* GenerationTable::Lookup(DWORD generation) {
    platform::CriticalSectionLock hold(lock_);
    Entry* place = nullptr;
    return entries_.count > 0 && entries_.Find(&generation, &place) ? place->connection : nullptr;
}

int GenerationTable::Count() {
    platform::CriticalSectionLock hold(lock_);
    return entries_.count;
}

GenerationTable& generation_table() {
    static GenerationTable table;
    return table;
}

DWORD next_generation() {
    for (;;) {
        const LONG old = g_generation_counter;
        LONG next = static_cast<LONG>(static_cast<DWORD>(old) + 1);
        if (next == 0) next = 1;
        if (InterlockedCompareExchange(&g_generation_counter, next, old) == old) return static_cast<DWORD>(next);
    }
}

int next_connection_index() { return InterlockedIncrement(&g_connection_index_counter) - 1; }

void set_closed_flag() { InterlockedExchange(&g_closed_flag, 1); }

void note_close() {
    constexpr DWORD kTransportEvent = 0x2002A;  // the hand-over's wake-up of the main thread
    if (InterlockedExchange(&g_closed_flag, 1) == 0) application_event(kTransportEvent, 0, nullptr);
}
bool take_closed_flag() { return InterlockedExchange(&g_closed_flag, 0) != 0; }

bool inproc_channel_disabled() { return g_inproc_disabled; }
void set_inproc_channel_disabled(bool disabled) { g_inproc_disabled = disabled; }

}  // namespace velalink
