// Stand-in for the traffic module: its entry points, logged. Initialised, it
// flies its aircraft at every simulation frame, and the plans their AI
// controllers are given.
#include "modules/traffic.h"
#include "standins/aircraft/control.h"
#include "standins/aircraft/object_containers_control.h"
#include "standins/log/module_log.hxx"
#include "standins/simscheduler/velalink_control.h"
#include "standins/traffic/control.h"

namespace {
// The aircraft fly, then what is fastened to them follows.
void MODULE_CALL on_simulation_frame() {
    standin_traffic_advance(1);
    standin_aircraft_follow_attachments();
}
}  // namespace

MODULE_FUNCTION void MODULE_CALL traffic_module_init(void) {
    standin_log_init("traffic", "traffic_module_init()");
    if (!standin_log_initialised("traffic")) return;
    standin_simscheduler_add_frame_listener(on_simulation_frame);
    standin_aircraft_set_flight_plan_listener(standin_traffic_fly_plan);
}

MODULE_FUNCTION void MODULE_CALL traffic_module_deinit(void) {
    standin_simscheduler_remove_frame_listener(on_simulation_frame);
    standin_aircraft_set_flight_plan_listener(nullptr);
    standin_log_deinit("traffic", "traffic_module_deinit()");
}
