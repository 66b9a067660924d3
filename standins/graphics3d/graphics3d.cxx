// Stand-in for the 3D graphics module: counted scenery objects, a scripted
// model-view mode, its calls logged.
#include <atomic>

#include "standins/graphics3d/control.h"
#include "standins/log/module_log.hxx"

namespace {
constexpr const char* kModule = "graphics3d";
std::atomic<int> g_scenery_objects{0};
std::atomic<int> g_model_view_mode{0};
}  // namespace

STANDIN_MODULE_ENTRY_POINTS(graphics3d)

MODULE_FUNCTION void MODULE_CALL g3d_free_remaining_scenery_objects(void) {
    int freed = g_scenery_objects.exchange(0);
    standin::log_call(kModule, "g3d_free_remaining_scenery_objects() freed %d", freed);
}

MODULE_FUNCTION int MODULE_CALL g3d_GetModelViewMode(void) { return g_model_view_mode.load(); }

MODULE_FUNCTION void MODULE_CALL g3d_LoadModelFromFile(const char* model_path, const char* texture_path) {
    standin::log_call(kModule, "g3d_LoadModelFromFile(%s, %s)", standin::text_arg(model_path),
                      standin::text_arg(texture_path));
}

MODULE_FUNCTION void MODULE_CALL standin_graphics3d_add_scenery_objects(int count) { g_scenery_objects += count; }

MODULE_FUNCTION int MODULE_CALL standin_graphics3d_scenery_object_count(void) { return g_scenery_objects.load(); }

MODULE_FUNCTION void MODULE_CALL standin_graphics3d_set_model_view_mode(int mode) { g_model_view_mode.store(mode); }
