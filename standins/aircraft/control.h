// Control surface of the aircraft-container stand-in, for tests. Its calls go
// to the shared log (standins/log/control.h) under "aircraft".
//
// The container holds one simulated object, the user's (sim_object.cxx), whose
// simulation interface keeps what is put into it: numbers by (variable, units,
// index), byte variables of a declared capacity by (variable, index),
// positions and 24-byte values, and named properties. Reading what was never
// put fails; writing a number creates it.
//
// Containers by object id (objects.cxx) log one text per operation, e.g.
// "SetSimVar(2, 802, 146, 1, 0)". The user's container has id 1; created
// containers get 2, 3, ... in order.
#pragma once

#include "modules/aircraft.h"

MODULE_FUNCTION ISimObject* MODULE_CALL standin_aircraft_sim_object(void);
// The user aircraft's flight (user_flight.cxx). Started, the object flies a
// climbing left turn from 47.5 N 122.3 W at 5000 feet, heading 270, 120 knots,
// as the "Vela Trainer" ("AircraftLoaded" raised with its path); its position,
// attitude and speed variables, STRUCT LATLONALT, VELOCITY WORLD and its place
// in the world all come from that one state, which advances only by the
// milliseconds handed to standin_aircraft_flight_advance, flown by the user's
// controls (standin_aircraft_user_event): the airspeed settles at 60 knots
// with the throttle closed, 140 open (120 at the start's 75 percent) with a
// first-order lag of 5 s; the elevator turns the pitch (nose up for positive)
// and the aileron the bank (right wing down) 5 and 15 degrees a second at full
// travel, up to 25 and 60 degrees; the climb is the airspeed along the pitch,
// the turn the coordinated turn of the bank, and the rudder yaws it 3 degrees
// a second beyond that (nose right for positive); above 10000 feet a climb
// levels. Flown to the ground with its gear down, sinking at most 10 feet a
// second and banked at most 10 degrees, it lands ("SIM ON GROUND"), rolls at
// 140 knots times the throttle (0 with the parking brake) and from 55 knots
// lifts off by its elevator; any other ground contact crashes it. Its systems
// run with it (systems.hxx): the flaps' drag and lower stall speed, the sink
// below the stall speed ("STALL WARNING"), the autopilot's holds in place of
// the elevator, the aileron and the throttle's speed, the fuel the engine burns
// and the engine that stops without it.
MODULE_FUNCTION void MODULE_CALL standin_aircraft_flight_start(void);
MODULE_FUNCTION void MODULE_CALL standin_aircraft_flight_advance(DWORD milliseconds);
MODULE_FUNCTION BOOL MODULE_CALL standin_aircraft_flight_active(void);
// Whether the user aircraft lies crashed (until its reset).
MODULE_FUNCTION BOOL MODULE_CALL standin_aircraft_flight_crashed(void);
// The user aircraft as a saved flight holds it: the flight's placement (degrees, feet), attitude (degrees)
// and true airspeed (knots; the climb and the turn follow from the attitude), and the systems of the user's
// object. Get: FALSE while no flight was started. Set: FALSE, and nothing changed, while no flight was
// started or for a value out of its range (latitude -90 to 90, longitude -180 to 180, altitude -2000 to
// 100000 feet, pitch -90 to 90, bank -180 to 180, heading 0 to 360, airspeed 0 to 1000 knots, flaps 0 to 3,
// throttle 0 to 1, surfaces -1 to 1, flags 0 or 1); set, the aircraft moves there ("PositionChanged" at the
// next step) and flies on from it.
typedef struct STANDIN_USER_FLIGHT {
    double latitude, longitude, altitude_feet;
    double pitch, bank, heading;
    double true_airspeed;
    BOOL gear_down;
    int flaps;
    BOOL parking_brake;
    double throttle;
    BOOL autopilot, landing_light, strobes;
    double elevator, aileron, rudder;
} STANDIN_USER_FLIGHT;
MODULE_FUNCTION BOOL MODULE_CALL standin_aircraft_user_flight_get(STANDIN_USER_FLIGHT* flight);
MODULE_FUNCTION BOOL MODULE_CALL standin_aircraft_user_flight_set(const STANDIN_USER_FLIGHT* flight);
// Empties the object: no values, no properties, not AI-driven, at position 0, no flight.
MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_reset(void);

MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_set_number(DWORD variable, int units, int index, double value);
// A number that changes by per_frame at every simulated frame (0 stops it);
// the frames pass only through standin_aircraft_object_advance.
MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_set_motion(DWORD variable, int units, int index,
                                                                    double per_frame);
MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_advance(DWORD frames);
// Whether the object's reads (numbers, bytes, positions, triples, properties)
// go into the shared log; on at load and after a reset. The host turns it off:
// its clients read hundreds of datums a frame, and formatting each into the
// log cost far more than the read.
MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_log_reads(BOOL log);
MODULE_FUNCTION BOOL MODULE_CALL standin_aircraft_object_number(DWORD variable, int units, int index, double* value);
// A byte variable of capacity bytes, starting as initial (for a text variable
// its NUL-terminated text, else capacity bytes; null: zeros). A text variable
// reads and writes up to its NUL; a write without NUL within capacity fails.
MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_define_bytes(DWORD variable, int index, int capacity,
                                                                      BOOL text, const void* initial);
// Copies up to size bytes of the variable; the bytes copied, -1 when there is no such variable.
MODULE_FUNCTION int MODULE_CALL standin_aircraft_object_bytes(DWORD variable, int index, void* out, int size);
// Whether a defined byte variable refuses writes (WriteBytes answers 1; not until set; a new
// definition takes writes again).
MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_set_read_only(DWORD variable, int index, BOOL read_only);
MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_set_position(DWORD variable, const LATLONALT* position);
MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_set_24(DWORD variable, int units, int index,
                                                                const void* bytes24);
MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_set_current_position(const LATLONALT* position);
// ai_test: what the AI test answers; with_controller: whether it has an AI controller.
MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_set_ai(int ai_test, BOOL with_controller);
// The resets the AI controller received; copies the 36-byte record of reset n.
MODULE_FUNCTION int MODULE_CALL standin_aircraft_object_ai_reset_count(void);
MODULE_FUNCTION BOOL MODULE_CALL standin_aircraft_object_ai_reset(int n, void* record36);
// The last placement, false when the object was not placed since the reset.
MODULE_FUNCTION BOOL MODULE_CALL standin_aircraft_object_placed(double position[3], double orientation[3],
                                                                int* on_ground);

// Named properties. A property is found by the kinds of its class: numbers
// (read kind 4, write kind 0), texts (6, 3) or triples (7, 2).
#define STANDIN_PROPERTY_NUMBER 0
#define STANDIN_PROPERTY_TEXT 1
#define STANDIN_PROPERTY_TRIPLE 2
MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_define_property(const char* name, int property_class, DWORD id,
                                                                        int index);
// Values of a property by id: a number (any units), a text (at most 1023 characters), 24 bytes.
MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_set_property_number(DWORD id, double value);
MODULE_FUNCTION BOOL MODULE_CALL standin_aircraft_object_property_number(DWORD id, double* value);
MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_set_property_text(DWORD id, const char* text);
MODULE_FUNCTION int MODULE_CALL standin_aircraft_object_property_text(DWORD id, char* out, int size);
MODULE_FUNCTION void MODULE_CALL standin_aircraft_object_set_property_24(DWORD id, const void* bytes24);
MODULE_FUNCTION BOOL MODULE_CALL standin_aircraft_object_property_24(DWORD id, void* out24);

// The AI object behind the object's AI controller (ai_object.cxx). The
// controller (standin_aircraft_object_set_ai) hands it out only when
// configured; its pilot, current schedule (with or without its flight plan's
// record) and the traffic side's own flight-plan record each exist when set.
MODULE_FUNCTION void MODULE_CALL standin_aircraft_ai_configure(BOOL ai_object, BOOL pilot, BOOL schedule,
                                                              BOOL schedule_record, BOOL fallback_record);
typedef struct STANDIN_AI_PILOT {
    BOOL has_desired_speed;
    double desired_speed;  // answered in any units as given
    BOOL has_waypoint;
    int waypoint;
    BOOL has_desired_heading;
    double desired_heading;
    double ground_turn_speed, ground_turn_time, ground_cruise_speed;
    char state[64];
    char airport[16];  // empty: none
    int runway_number;  // 0: none
    int runway_designator;
    BOOL has_parking;
    AI_PARKING parking;
} STANDIN_AI_PILOT;
MODULE_FUNCTION void MODULE_CALL standin_aircraft_ai_set_pilot(const STANDIN_AI_PILOT* pilot);
MODULE_FUNCTION void MODULE_CALL standin_aircraft_ai_pilot(STANDIN_AI_PILOT* pilot);
// The schedule's times and the record both flight plans hand out.
MODULE_FUNCTION void MODULE_CALL standin_aircraft_ai_set_flight(double departure, double arrival, DWORD flight_rules,
                                                               const char* from, const char* to);
// What the AI side was told: desired speed and heading (NaN until set), the waypoints.
MODULE_FUNCTION double MODULE_CALL standin_aircraft_ai_desired_speed(void);
MODULE_FUNCTION double MODULE_CALL standin_aircraft_ai_desired_heading(void);
// The waypoint count of the last list; copies up to max records of 72 bytes and the two flags.
MODULE_FUNCTION int MODULE_CALL standin_aircraft_ai_waypoints(void* records, int max, BOOL* last_flag, BOOL* first_flag);
// References held on the AI object and on the flight-plan record beyond the stand-in's own.
MODULE_FUNCTION int MODULE_CALL standin_aircraft_ai_references(void);

// The AI of an aircraft the traffic module flies (traffic_ai.cxx): what it answers the AI properties and
// what the traffic module flies it by. Speeds in knots, headings in degrees, times in seconds of simulation.
typedef struct STANDIN_TRAFFIC_AI {
    double desired_speed, desired_heading;  // NaN until a client sets them
    double ground_turn_speed, ground_turn_time, ground_cruise_speed;
    int current_waypoint;  // of the plan or the waypoint list flown; -1: none
    DWORD waypoint_lists;  // the waypoint lists clients gave it, counted
    BOOL waypoints_wrap;   // after the list's last waypoint it flies to the first again
    char state[64];
    char airport[8];  // the airport it is at; empty: none
    BOOL has_parking;
    AI_PARKING parking;
    int runway_number, runway_designator;  // 0: none assigned
    BOOL has_schedule;  // ATC aircraft
    double departure_time, arrival_time;
    DWORD flight_rules;  // 0 IFR, 1 VFR
    char from[36], to[36];  // the plan's departure and arrival idents
} STANDIN_TRAFFIC_AI;
// Gives a created container an AI controller the traffic module flies by (ATC: with the traffic side and a
// flight-plan interface); 0 when there is no such container.
MODULE_FUNCTION int MODULE_CALL standin_aircraft_give_traffic_ai(OBJID id, BOOL atc);
// The container's AI state while its controller flies it; null when it has none or it was released.
MODULE_FUNCTION STANDIN_TRAFFIC_AI* MODULE_CALL standin_aircraft_traffic_ai(OBJID id);
// The 72-byte records of the last waypoint list a client gave it, up to max copied; their number.
MODULE_FUNCTION int MODULE_CALL standin_aircraft_traffic_ai_waypoints(OBJID id, void* records, int max);

// Whether the next aircraft_create calls fail (non-zero) or succeed.
MODULE_FUNCTION void MODULE_CALL standin_aircraft_set_create_fails(int fails);
// Whether the next aircraft_create calls make containers without a simulation (GetSim answers null).
MODULE_FUNCTION void MODULE_CALL standin_aircraft_set_create_without_sim(int without);
// Whether the container's simulation answers its position with null; 0 when there is no such container.
MODULE_FUNCTION int MODULE_CALL standin_aircraft_set_position_missing(OBJID id, int missing);
// Gives the container an AI controller (which offers the AI flight-plan
// interface when with_flight_plan is non-zero); 0 when there is no such container.
MODULE_FUNCTION int MODULE_CALL standin_aircraft_give_ai_controller(OBJID id, int with_flight_plan);
// Who flies a plan an AI controller is given (the traffic stand-in); null: nobody.
typedef void(MODULE_CALL* STANDIN_FLIGHT_PLAN_LISTENER)(OBJID id, IATCFlightPlan* plan);
MODULE_FUNCTION void MODULE_CALL standin_aircraft_set_flight_plan_listener(STANDIN_FLIGHT_PLAN_LISTENER listener);
// Who hears an event delivered to an object's simulation (DeliverEvent): the vehicle simulation, which acts on
// the ones an object does something with. Null: nobody (the event is only logged).
// The controls' events that an aircraft's systems act on (systems.hxx), as the simulator gives them to the
// user's aircraft; an event delivered to an object's simulation acts on that object's. True when it is one of them.
MODULE_FUNCTION BOOL MODULE_CALL standin_aircraft_user_event(DWORD event, DWORD data);
// The weather at a place as the weather module reports it, for the ambient variables of every object
// (AMBIENT WIND DIRECTION, AMBIENT WIND VELOCITY, AMBIENT VISIBILITY, AMBIENT TEMPERATURE, SEA LEVEL PRESSURE).
// Null (at start): no object reads them.
typedef struct STANDIN_AMBIENT {
    double wind_direction_degrees;  // where the wind blows from, true
    double wind_knots;
    double visibility_metres;
    double temperature_celsius;
    double sea_level_millibars;
} STANDIN_AMBIENT;
typedef BOOL(MODULE_CALL* STANDIN_AMBIENT_SOURCE)(const LATLONALT* at, STANDIN_AMBIENT* weather);
MODULE_FUNCTION void MODULE_CALL standin_aircraft_set_ambient_source(STANDIN_AMBIENT_SOURCE source);
typedef void(MODULE_CALL* STANDIN_EVENT_LISTENER)(OBJID id, DWORD event, DWORD data);
MODULE_FUNCTION void MODULE_CALL standin_aircraft_set_event_listener(STANDIN_EVENT_LISTENER listener);
// Places a created container (not the user's) at latitude, longitude (degrees), altitude (feet) and
// heading (degrees): its position and its position datums; 0 when there is no such container.
MODULE_FUNCTION int MODULE_CALL standin_aircraft_container_place_degrees(OBJID id, double latitude, double longitude,
                                                                       double altitude_feet, double heading_degrees);
// Takes the container's simulation away (it then answers null).
MODULE_FUNCTION int MODULE_CALL standin_aircraft_remove_sim(OBJID id);
// The container's simulation stops offering its weapon system.
MODULE_FUNCTION int MODULE_CALL standin_aircraft_remove_weapon_system(OBJID id);
// Fires a round of the object's hardpoint: the rounds left on it (0 or more), with the weapon's title and the
// text its owner set copied out; -1 when the hardpoint holds no round (or the object has no weapon system).
MODULE_FUNCTION int MODULE_CALL standin_aircraft_weapon_fire(OBJID id, DWORD hardpoint, char* title, int title_size,
                                                             char* owner_text, int owner_size);
// The simulation's position (fixed point), orientation (radians) and network mode.
MODULE_FUNCTION int MODULE_CALL standin_aircraft_place(OBJID id, LONGLONG lat, LONGLONG lon, LONGLONG alt,
                                                      double pitch, double bank, double heading, DWORD net_mode);
// An attach point of that name and transform (16 floats, column-major).
MODULE_FUNCTION int MODULE_CALL standin_aircraft_add_attach_point(OBJID id, const char* name, const float* matrix);
// The container stops offering its attach-point service.
MODULE_FUNCTION int MODULE_CALL standin_aircraft_remove_attach_points(OBJID id);
MODULE_FUNCTION int MODULE_CALL standin_aircraft_set_sim_var(OBJID id, DWORD variable, DWORD units, double value);
// The container's variable: non-zero when it has been set.
MODULE_FUNCTION int MODULE_CALL standin_aircraft_get_sim_var(OBJID id, DWORD variable, DWORD units, double* value);
// Containers alive, the user's included.
MODULE_FUNCTION int MODULE_CALL standin_aircraft_container_count(void);
// Creation succeeds again, with simulations; ids start after the highest one alive (2 when none is).
MODULE_FUNCTION void MODULE_CALL standin_aircraft_reset(void);
