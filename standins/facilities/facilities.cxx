// Stand-in for the facilities module: its entry points, logged. Initialised, it
// reads its world (facilities.txt beside it) and checks at every half second of
// simulation which facilities came into reach of the user aircraft.
#include <cstdio>
#include <cstring>
#include <string>

#include "modules/facilities.h"
#include "standins/facilities/control.h"
#include "standins/facilities/world.hxx"
#include "standins/log/module_log.hxx"
#include "standins/simscheduler/velalink_control.h"

namespace {

constexpr unsigned kFramesPerCheck = 15;  // simulation frames of 1/30 s
unsigned g_frames = 0;

void MODULE_CALL on_simulation_frame() {
    if (++g_frames % kFramesPerCheck == 0) standin_facilities_check_reach();
}

}  // namespace

MODULE_FUNCTION void MODULE_CALL facilities_module_init(void) {
    standin_log_init("facilities", "facilities_module_init()");
    if (!standin_log_initialised("facilities")) return;
    char line[512];
    standin_facilities_load(nullptr, line, sizeof line);
    std::printf("%s\n", line);  // the host keeps running either way
    std::fflush(stdout);
    standin_simscheduler_add_frame_listener(on_simulation_frame);
}

MODULE_FUNCTION void MODULE_CALL facilities_module_deinit(void) {
    standin_simscheduler_remove_frame_listener(on_simulation_frame);
    standin_log_deinit("facilities", "facilities_module_deinit()");
}

MODULE_FUNCTION BOOL MODULE_CALL standin_facilities_load(const char* path, char* line, int size) {
    std::string said;
    const bool read = facilities_world::load(path ? path : facilities_world::default_path(), &said);
    if (line && size > 0) lstrcpynA(line, said.c_str(), size);
    return read ? TRUE : FALSE;
}

MODULE_FUNCTION BOOL MODULE_CALL standin_facilities_parse(const char* bytes, int size, char* line, int line_size) {
    std::string said;
    const bool read = facilities_world::parse_world(
        std::string_view(bytes, bytes && size > 0 ? static_cast<size_t>(size) : 0), "memory", &said);
    if (line && line_size > 0) lstrcpynA(line, said.c_str(), line_size);
    return read ? TRUE : FALSE;
}

MODULE_FUNCTION int MODULE_CALL standin_facilities_world_count(int kind) {
    return kind >= 0 && kind < FACILITY_KIND_COUNT ? static_cast<int>(facilities_world::count(kind)) : 0;
}

MODULE_FUNCTION BOOL MODULE_CALL standin_facilities_world_airport(int index, FACILITY_AIRPORT_ID* airport) {
    if (index < 0 || static_cast<size_t>(index) >= facilities_world::count(FACILITY_KIND_AIRPORT) || !airport)
        return FALSE;
    std::memcpy(airport, facilities_world::records(FACILITY_KIND_AIRPORT).data() + index * sizeof *airport,
                sizeof *airport);
    return TRUE;
}

MODULE_FUNCTION BOOL MODULE_CALL standin_facilities_find_airport(const char* ident, FACILITY_AIRPORT_ID* airport) {
    if (!ident || !airport) return FALSE;
    for (int i = 0; standin_facilities_world_airport(i, airport); ++i)
        if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, ident, -1, airport->ident,
                           static_cast<int>(strnlen(airport->ident, 8))) == CSTR_EQUAL)
            return TRUE;
    return FALSE;
}
