#include "velalink/services/sysevents/system_event_hooks.hxx"

namespace velalink {
namespace {
SystemEventHooks g_hooks{};
}

void system_event_hooks_set(const SystemEventHooks* hooks) { g_hooks = hooks ? *hooks : SystemEventHooks{}; }
const SystemEventHooks& system_event_hooks() { return g_hooks; }

}  // namespace velalink
