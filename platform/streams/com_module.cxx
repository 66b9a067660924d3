#include "platform/streams/com_module.hxx"

namespace platform {
namespace {
volatile LONG g_locks = 0;
}  // namespace

void com_module_lock() { InterlockedIncrement(&g_locks); }
void com_module_unlock() { InterlockedDecrement(&g_locks); }
LONG com_module_lock_count() { return InterlockedCompareExchange(&g_locks, 0, 0); }

}  // namespace platform
