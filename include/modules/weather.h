// The weather module as the library calls it: its entry points. A module of its
// own (stand-in: standins/weather/); the library imports it.
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL weather_module_init(void);
MODULE_FUNCTION void MODULE_CALL weather_module_deinit(void);

// Sets how often the dynamic weather updates.
MODULE_FUNCTION void MODULE_CALL SetDynamicWeather(DWORD rate);

// An observation: the weather at a place or station, kept by the module.
typedef struct WEATHER_OBSERVATION WEATHER_OBSERVATION;
// A world position of the utility module's fixed-point form.
struct LATLONALT;

// One station of a nearest-station search.
typedef struct WEATHER_STATION_ENTRY {
    char icao[8];  // terminated
    float latitude, longitude;
} WEATHER_STATION_ENTRY;
#define WEATHER_NEAREST_STATIONS 16

// The cloud density of a region: its bounds as given, then the grid the module fills.
typedef struct WEATHER_CLOUDSTATE {
    float min_latitude, min_longitude, min_altitude;
    float max_latitude, max_longitude, max_altitude;
    BYTE grid[4096];
} WEATHER_CLOUDSTATE;

// A theme file as the scenario module names files (its FILEDATA): the file
// type, then the path of 260 characters.
struct SCENARIO_FILE_INFO;

// Weather types of Weather_SetWeatherType.
#define WEATHER_TYPE_THEME 0
#define WEATHER_TYPE_CUSTOM 2
#define WEATHER_TYPE_GLOBAL 4
// Change codes of Weather_DoPreChange and Weather_DoPostChange.
#define WEATHER_CHANGE_TYPE 1
#define WEATHER_CHANGE_THEME 4
// Observation lookup of Weather_conditions_at_lla_fixed_point: interpolated between stations.
#define WEATHER_CONDITIONS_INTERPOLATED 125

// The observation at a world position, the observation of a station (case is
// ignored), the global observation; null when there is none.
MODULE_FUNCTION WEATHER_OBSERVATION* MODULE_CALL Weather_conditions_at_lla_fixed_point(const struct LATLONALT* position,
                                                                                    int lookup);
MODULE_FUNCTION WEATHER_OBSERVATION* MODULE_CALL FindStationObsv(const char* icao);
MODULE_FUNCTION WEATHER_OBSERVATION* MODULE_CALL Weather_GetGlobalObsv(void);
// The stations nearest to a position (longitude 0 to 360), nearest first, in
// stations[16] (unused entries empty); 0 on success, non-zero when there is no station.
MODULE_FUNCTION int MODULE_CALL GetNearestStation(float latitude, float longitude, WEATHER_STATION_ENTRY* stations);
// Writes the observation's METAR text into buffer (size bytes, terminated);
// non-zero on success, 0 when it does not fit.
MODULE_FUNCTION int MODULE_CALL METARFromObsv(const WEATHER_OBSERVATION* observation, char* buffer, int size,
                                              int flags);
// Reads a METAR text; null when it cannot be read. The observation stays the
// module's, valid until the next call.
MODULE_FUNCTION WEATHER_OBSERVATION* MODULE_CALL ObsvFromMETAR(const char* metar);
// Moves the weather towards the observation over seconds; 0 on success.
MODULE_FUNCTION int MODULE_CALL Weather_UpdateObsvTarget(WEATHER_OBSERVATION** observation, DWORD seconds);

// Stations: whether one exists (case ignored); create (longitude 0 to 360; 0 on success); remove.
MODULE_FUNCTION BOOL MODULE_CALL DoesStationExist(const char* icao);
MODULE_FUNCTION int MODULE_CALL Weather_CreateStation(const char* icao, const char* name, float latitude,
                                                      float longitude, float altitude);
MODULE_FUNCTION void MODULE_CALL Weather_RemoveStation(const char* icao);

// A change of the weather's mode is bracketed by the pre- and post-change calls.
MODULE_FUNCTION void MODULE_CALL Weather_DoPreChange(int* change);
MODULE_FUNCTION void MODULE_CALL Weather_SetWeatherType(int type);
MODULE_FUNCTION void MODULE_CALL Weather_DoPostChange(int* change);
// Rebuilds the weather of the current type.
MODULE_FUNCTION void MODULE_CALL Weather_Load(void);
// Loads a theme file (null: none); 0 on success.
MODULE_FUNCTION int MODULE_CALL Weather_LoadTheme(const struct SCENARIO_FILE_INFO* theme);
// Applies the loaded theme, or the default weather when none is loaded.
MODULE_FUNCTION void MODULE_CALL Weather_ProcessTheme(void);

// Fills the grid of the region; 0 on success.
MODULE_FUNCTION int MODULE_CALL Weather_GetCloudState(WEATHER_CLOUDSTATE* state);

// A thermal as the module makes it: the position, then its sizes and rates as
// the client gave them.
typedef struct ThermalSpec {
    LATLONALT position;
    float radius, height, core_rate, core_turbulence, sink_rate, sink_turbulence;
    float core_size, core_transition_size, sink_layer_size, sink_transition_size;
} ThermalSpec;

#ifdef __cplusplus
#include "modules/sim_objects.h"
// A system object of the simulation (a thermal): an object of the scene world.
struct ISimSystemObject : IWorldObject {};
// Makes the thermal and adds it to the scene world, which holds it (no
// reference for the caller); null when it cannot be made.
MODULE_FUNCTION ISimSystemObject* MODULE_CALL create_thermal(const ThermalSpec* spec);
#endif
