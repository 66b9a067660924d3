// What the scenario stand-in's mission actions ask of its mission run (circuit.cxx).
#pragma once

#include <windows.h>

// Whether the run answers that action call ("ExecuteScenarioAction" or "CompleteCustomAction"); its result in result.
bool standin_circuit_action(const char* name, REFGUID action, HRESULT* result);
