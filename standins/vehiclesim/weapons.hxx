// The rounds in flight: advanced at each simulation frame, dropped by the manager's reset.
#pragma once

void standin_vehiclesim_weapons_frame();
void standin_vehiclesim_weapons_reset();
