// Control surface of the weather stand-in, for tests. Its calls go to the
// shared log (standins/log/control.h) under "weather".
#pragma once

#include "modules/weather.h"
#include "standins/aircraft/control.h"

// The global observation's METAR (starts as "GLOB 181200Z 27010KT 9999 FEW030 15/08 Q1013").
MODULE_FUNCTION void MODULE_CALL standin_weather_set_global_metar(const char* metar);
// Replaces a station's METAR; false when the station does not exist.
MODULE_FUNCTION BOOL MODULE_CALL standin_weather_set_station_metar(const char* icao, const char* metar);
// The METAR an observation holds, copied cut to size and terminated; its length, -1 for null.
MODULE_FUNCTION int MODULE_CALL standin_weather_metar(const WEATHER_OBSERVATION* observation, char* buffer, int size);
// Every airport of the facilities stand-in's world is a station of its ident,
// whose METAR is made from the ident: wind, visibility, one cloud layer,
// temperature, dew point and pressure, at 181200Z (e.g.
// "EGBB 181200Z 24012KT 9999 SCT035 14/08 Q1018"), until one is set.
// Number of stations created (the airports' not counted); the weather type; the theme file loaded ("" for none).
MODULE_FUNCTION int MODULE_CALL standin_weather_station_count(void);
MODULE_FUNCTION int MODULE_CALL standin_weather_type(void);
MODULE_FUNCTION int MODULE_CALL standin_weather_theme(char* buffer, int size);
// The target METAR of the last accepted Weather_UpdateObsvTarget and its seconds ("" and 0 before).
MODULE_FUNCTION int MODULE_CALL standin_weather_target(char* buffer, int size, DWORD* seconds);
// Makes the next Weather_conditions_at_lla_fixed_point find nothing.
MODULE_FUNCTION void MODULE_CALL standin_weather_fail_next_conditions(void);
// Forgets stations, theme, target, type and scripted failures; the global METAR and the airports' start again.
MODULE_FUNCTION void MODULE_CALL standin_weather_reset(void);

// Thermals (thermals.cxx): create_thermal adds each to the scene world, which
// holds it, with ids from 5000 on; it fails without a world or while told to.
// The thermals alive, and the last record create_thermal was given.
MODULE_FUNCTION int MODULE_CALL standin_weather_thermal_count(void);
MODULE_FUNCTION void MODULE_CALL standin_weather_set_create_thermal_fails(int fails);
MODULE_FUNCTION BOOL MODULE_CALL standin_weather_last_thermal(ThermalSpec* spec);
// The air's rise in metres per second at the place (degrees, metres above sea level): each thermal alive lifts the
// column from its altitude up to its height above it, within its radius, by its core rate at its centre falling to
// none at its rim (1 - (d / radius)^2); their sum, at most STANDIN_WEATHER_MOST_LIFT either way. The thermal's sizes,
// sink and turbulence shape nothing more.
#define STANDIN_WEATHER_MOST_LIFT 20.0
MODULE_FUNCTION double MODULE_CALL standin_weather_lift(double latitude, double longitude, double altitude_metres);

// The dynamic weather (dynamic.cxx): SetDynamicWeather's rate, 0 (none, at start) to STANDIN_WEATHER_MOST_DYNAMIC_RATE (a higher
// rate counts as that); at rate r every observation takes a step every 300 / r simulation frames (10 s at 1, 2 s
// at 5): the direction of its wind group veers 10 degrees (010 to 360; VRB stays), the value of its Q group moves
// 1 hPa (of an A group 0.03 inHg), falling over steps 1 to 6 of every 24, rising over 7 to 18, falling over 19 to 24.
#define STANDIN_WEATHER_MOST_DYNAMIC_RATE 5u
// The steps taken since start (or the reset), and the rate.
MODULE_FUNCTION DWORD MODULE_CALL standin_weather_dynamic_steps(DWORD* rate);
// The weather an object at the place reads (its ambient variables): the observation that holds there
// (Weather_conditions_at_lla_fixed_point's), read: the first wind group (VRB as 0), visibility (9999 as 10000
// metres, CAVOK 10000, statute miles), temperature and pressure (Q in hPa, A in inHg); what it leaves out is
// calm, 10000 metres, 15 degrees Celsius and 1013.25 hPa.
MODULE_FUNCTION BOOL MODULE_CALL standin_weather_ambient(double latitude, double longitude, STANDIN_AMBIENT* weather);
