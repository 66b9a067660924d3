// Effects: a named effect starts and gets the next id (from 1); an empty name
// or one beginning with '!' is not in the library and fails.
#include <set>

#include "standins/log/module_log.hxx"
#include "standins/visualeffects/control.h"

namespace {
constexpr const char* kModule = "visualeffects";
DWORD g_next_id = 1;
std::set<DWORD> g_running;
}  // namespace

MODULE_FUNCTION int MODULE_CALL LoadLibraryEffectEx(const char* name, const _animation_desc* d, void* reserved,
                                                    void** handle, DWORD* effect_id) {
    const bool known = name && *name && *name != '!' && d && handle && effect_id;
    DWORD id = known ? g_next_id++ : 0;
    if (known) {
        g_running.insert(id);
        *handle = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
        *effect_id = id;
    }
    if (d) {
        standin::log_call(kModule,
                          "LoadLibraryEffectEx(%s, object %lu, mode %lu, position %s, offset {%g, %g, %g}, "
                          "duration %lu/%g, %s) = %d, id %lu",
                          standin::text_arg(name), d->object_id, d->placement,
                          d->position ? standin::format("{0x%016llX, 0x%016llX, 0x%016llX}",
                                                        static_cast<unsigned long long>(d->position[0]),
                                                        static_cast<unsigned long long>(d->position[1]),
                                                        static_cast<unsigned long long>(d->position[2]))
                                            .c_str()
                                      : "null",
                          d->offset ? d->offset[0] : 0.0, d->offset ? d->offset[1] : 0.0,
                          d->offset ? d->offset[2] : 0.0, d->has_duration, static_cast<double>(d->duration),
                          reserved ? "reserved" : "null", known ? 0 : -1, id);
    }
    return known ? 0 : -1;
}

MODULE_FUNCTION int MODULE_CALL Visualfx_RemoveAnimationByEffectID(DWORD effect_id) {
    const bool removed = g_running.erase(effect_id) != 0;
    standin::log_call(kModule, "Visualfx_RemoveAnimationByEffectID(%lu) = %d", effect_id, removed ? 0 : -1);
    return removed ? 0 : -1;
}

MODULE_FUNCTION int MODULE_CALL standin_visualeffects_running_count(void) { return static_cast<int>(g_running.size()); }

MODULE_FUNCTION void MODULE_CALL standin_visualeffects_reset(void) {
    g_running.clear();
    g_next_id = 1;
}
