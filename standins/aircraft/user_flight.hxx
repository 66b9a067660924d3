// The user aircraft's flight (user_flight.cxx): once started, one state of
// position, attitude and speeds from which every flight variable of the user's
// object is read, in any unit of its kind, and into which a client's writes of
// those variables go. The object's own store (sim_object.cxx) answers
// everything else, and everything while no flight was started.
#pragma once

#include "modules/aircraft.h"
#include "standins/aircraft/flight_model.hxx"
#include "standins/aircraft/systems.hxx"

namespace standin::flight {

bool active();
// The object's store answers everything again (the object's reset).
void stop();
// Each true when the flight answered (or took) the variable.
bool read_number(DWORD variable, int units, int index, double* value);
bool write_number(DWORD variable, int units, int index, double value);
bool read_position(DWORD variable, int index, LATLONALT* position);
bool read_24(DWORD variable, int units, int index, void* out24);
bool current_position(LATLONALT* position);
// The ground's elevation (feet) at a place (degrees), as the scenery's surface answers it: what every aircraft
// stands, lands or crashes on.
double ground_feet_at(double latitude, double longitude);
// The object placed (longitude, altitude in feet, latitude; pitch, heading, bank in radians); with on_ground, or
// at the ground's altitude, it stands on the ground there, level, gear down, at its airspeed.
bool place(const double position[3], const double orientation[3], bool on_ground = false);
// Pitch, bank and heading in radians.
bool attitude(double* pitch, double* bank, double* heading);
// The bytes, with the NUL, of the identity texts a client may write on any object: a tail number's field
// (ATC ID, ATC FLIGHT NUMBER) and an airline's name (ATC AIRLINE).
constexpr int kIdentityCapacity = 12;
constexpr int kAirlineCapacity = 64;
// The seconds of the user's systems as the object holds them (sim_object.cxx; the engine may run unless crashed),
// and the controls the flight then flies by; and the stall warning its step left.
using Controls = flight_model::Controls;
Controls run_user_systems(double seconds, bool may_run);
void set_user_stall_warning(bool warns);
// The controls as the flight starts with them, and its tanks full (after a crash, where it starts again).
void centre_user_controls();
// The user's systems as the object holds them, and replaced whole (sim_object.cxx).
standin::systems::Systems user_systems();
void set_user_systems(const standin::systems::Systems& systems);
// The ATC type and model of an aircraft of that title the module holds: false for any other title.
bool known_aircraft(const char* title, const char** atc_type, const char** atc_model);
// The user's vehicle replaced by the aircraft of that title: false for a title the module does not hold.
bool change_vehicle(const char* title);

}  // namespace standin::flight
