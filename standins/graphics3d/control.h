// Control surface of the 3D graphics stand-in, for tests. Its calls go to the
// shared log (standins/log/control.h) under "graphics3d".
#pragma once

#include "modules/graphics3d.h"

// Scenery objects the module holds until g3d_free_remaining_scenery_objects.
MODULE_FUNCTION void MODULE_CALL standin_graphics3d_add_scenery_objects(int count);
MODULE_FUNCTION int MODULE_CALL standin_graphics3d_scenery_object_count(void);
// What g3d_GetModelViewMode answers (0 until scripted; any value, to test range checks).
MODULE_FUNCTION void MODULE_CALL standin_graphics3d_set_model_view_mode(int mode);

// The ground under a position (surface.cxx): the terrain stand-in's
// (standin_terrain_elevation) until scripted, then flat at the scripted
// elevation in metres until the reset; with the surface unavailable,
// get_surface_info fails.
MODULE_FUNCTION void MODULE_CALL standin_graphics3d_set_ground(double elevation_metres, int available);
MODULE_FUNCTION void MODULE_CALL standin_graphics3d_ground_reset(void);

// Whether scenedb_get_world answers with the world (non-zero, the start) or null.
MODULE_FUNCTION void MODULE_CALL standin_graphics3d_set_world_present(int present);
// Objects in the world.
MODULE_FUNCTION int MODULE_CALL standin_graphics3d_world_object_count(void);
// Object-event listeners registered with the world, and searches not released.
// Adding an object tells the listeners of kObjectAddedEventKind, removing one
// those of kObjectRemovedEventKind (after the object's removal listeners). A
// search finds the world's objects that answer its id, within the radius of a
// straight-line distance (latitude scale 1.5705214855349278e-07 radians per metre).
MODULE_FUNCTION int MODULE_CALL standin_graphics3d_world_listener_count(void);
MODULE_FUNCTION int MODULE_CALL standin_graphics3d_world_searches(void);
// Objects the searches walked in pieces (scenedb_search_next) looked at so far; a walk not ended counts
// among the searches above.
MODULE_FUNCTION long long MODULE_CALL standin_graphics3d_world_walked(void);

// The scene world's scenario objects (scenario_world.cxx), none at the start. kinds: STANDIN_SCENARIO_* bits; values: the
// goal's G1..G5 or the objective's O1..O9 (9 values, missing ones 0); texts:
// T1, T2, T3 of a goal and the objective's text as the fourth (null: none).
#define STANDIN_SCENARIO_GOAL 0x1
#define STANDIN_SCENARIO_OBJECTIVE 0x2
#define STANDIN_SCENARIO_FLIGHT_SEGMENT 0x4
#define STANDIN_SCENARIO_LANDING_TRIGGER 0x8
#define STANDIN_SCENARIO_NO_INSTANCE 0x80  // answers no QueryInterface for the scenario instance
#define STANDIN_SCENARIO_NO_QUERY 0x40     // a segment or landing trigger by its is-a test only, not by QueryInterface
// The world keeps no scenario objects any more (and counts no references).
MODULE_FUNCTION void MODULE_CALL standin_graphics3d_scenario_clear(void);
MODULE_FUNCTION void MODULE_CALL standin_graphics3d_scenario_add(const GUID* id, DWORD kinds, const DWORD* values,
                                                                const char* const* texts);
// Appends a child goal to the parent's goal list (as_objective: its objective list).
MODULE_FUNCTION void MODULE_CALL standin_graphics3d_scenario_child_add(const GUID* parent, BOOL as_objective,
                                                                      const GUID* child);
// The last resolution a goal received (0xFFFFFFFF: none). A goal's resolve sets its G2 to the resolution and
// its T3, when it has one, to its state: "Pending" (0), "Completed" (1), "Failed" (2), else "Resolved".
MODULE_FUNCTION DWORD MODULE_CALL standin_graphics3d_scenario_resolution(const GUID* id);
// References handed out and not released, enumerators not destroyed.
MODULE_FUNCTION int MODULE_CALL standin_graphics3d_scenario_references(void);
MODULE_FUNCTION int MODULE_CALL standin_graphics3d_scenario_enumerators(void);

// Flight segments and landing triggers (objects added with those kinds). A
// segment's second GUID; its range groups, in order, with their texts (null:
// none), of which a missing one is counted but not handed out (the index, -1
// when there is no such object); a group's ranges, in order, likewise; a
// trigger's landings, in order (the index, or -1).
typedef struct STANDIN_SCENARIO_RANGE {
    DWORD r1;
    double r2, r3;
    const char* text;
    float vector[3];
    BOOL missing;
} STANDIN_SCENARIO_RANGE;
MODULE_FUNCTION void MODULE_CALL standin_graphics3d_segment_set_second_guid(const GUID* segment, const GUID* second);
MODULE_FUNCTION int MODULE_CALL standin_graphics3d_segment_add_group(const GUID* segment, const char* rg1,
                                                                    const char* rg2, BOOL missing);
MODULE_FUNCTION int MODULE_CALL standin_graphics3d_segment_add_range(const GUID* segment, int group,
                                                                    const STANDIN_SCENARIO_RANGE* range);
MODULE_FUNCTION int MODULE_CALL standin_graphics3d_landing_add(const GUID* trigger, const BYTE* record24, DWORD value);
