// Stand-in for the terrain module's lighting settings: the shadow switches are
// scripted; the caller's shadow-map presets are logged as they were given.
#include <cstring>

#include "standins/log/module_log.hxx"
#include "standins/terrain/control.h"

namespace {
constexpr int kFirstSwitch = 44, kLastSwitch = 92;
DWORD g_switches[(kLastSwitch - kFirstSwitch) / 4 + 1] = {};

DWORD word_at(const LightingSettings* s, int offset) {
    DWORD v;
    std::memcpy(&v, s->bytes + offset, 4);
    return v;
}
float float_at(const LightingSettings* s, int offset) {
    float v;
    std::memcpy(&v, s->bytes + offset, 4);
    return v;
}
}  // namespace

MODULE_FUNCTION void MODULE_CALL lighting_get_settings(LightingSettings* settings) {
    if (!settings) return;
    standin::log_call("terrain", "lighting_get_settings(%lu, %g, %lu, %g, %lu, %g, %lu, %g, %lu, %lu)",
                      word_at(settings, 100), float_at(settings, 104), word_at(settings, 108),
                      float_at(settings, 112), word_at(settings, 116), float_at(settings, 120),
                      word_at(settings, 124), float_at(settings, 128), word_at(settings, 132),
                      word_at(settings, 136));
    for (int i = 0; i < static_cast<int>(sizeof g_switches / sizeof g_switches[0]); ++i)
        std::memcpy(settings->bytes + kFirstSwitch + 4 * i, &g_switches[i], 4);
}

MODULE_FUNCTION void MODULE_CALL standin_terrain_lighting_field_set(int offset, DWORD value) {
    if (offset >= kFirstSwitch && offset <= kLastSwitch && offset % 4 == 0) g_switches[(offset - kFirstSwitch) / 4] = value;
}

MODULE_FUNCTION void MODULE_CALL standin_terrain_lighting_reset(void) { std::memset(g_switches, 0, sizeof g_switches); }
