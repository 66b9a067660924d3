// Stand-in for the aircraft-container module: its calls, logged (the log is its
// control surface: the titles the user's vehicle was replaced by).
#include "modules/aircraft.h"
#include "standins/aircraft/user_flight.hxx"
#include "standins/log/module_log.hxx"

STANDIN_MODULE_ENTRY_POINTS(aircraft)

// While the user aircraft flies, a title of an aircraft the module holds replaces it ("AircraftLoaded").
MODULE_FUNCTION void MODULE_CALL aircraft_create_user(const char* title, void* reserved1, void* reserved2) {
    standin::log_call("aircraft", "aircraft_create_user(%s, %s, %s)", standin::text_arg(title),
                      standin::pointer_arg(reserved1).c_str(), standin::pointer_arg(reserved2).c_str());
    standin::flight::change_vehicle(title);
}
