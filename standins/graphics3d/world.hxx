// The scene world's scenario objects, as the world hands them out (scenario_world.cxx).
#pragma once

#include "modules/graphics3d.h"

namespace standin {

IScenarioInstance* scenario_find_instance(REFGUID id);
IScenarioEnumerator* scenario_enumerate(REFIID kind);

}  // namespace standin
