// Created objects handed over for a saved flight, and the temporary scenario.
#include "standins/log/module_log.hxx"
#include "standins/scenario/control.h"

MODULE_FUNCTION void MODULE_CALL Scenario_RegisterForSerialization(IWorldObject* object) {
    OBJID id = 0;
    if (object) object->GetObjectId(&id);
    standin::log_call("scenario", "Scenario_RegisterForSerialization(%lu)", id);
}

MODULE_FUNCTION void MODULE_CALL create_temp_scenario(void) { standin::log_call("scenario", "create_temp_scenario()"); }
