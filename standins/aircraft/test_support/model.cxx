// The flight model and the systems are the aircraft module's own code, not its exports: the tests of their
// arithmetic build them into the test program.
#include "standins/aircraft/flight_model.cxx"
#include "standins/aircraft/systems.cxx"
