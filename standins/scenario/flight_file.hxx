// The scenario stand-in's flight file: a text file of one "name=value" line a
// field after its header line, every line ending in '\n', in this order:
//
//   appframe flight 2
//   title=...            the texts with '\' '\n' '\r' written as \\ \n \r
//   description=...
//   aircraft=...         the user aircraft's title, which a load changes the vehicle back to
//   latitude= longitude= altitude=     degrees, feet
//   pitch= bank= heading=              degrees
//   airspeed=                          true airspeed, knots
//   gear= flaps= parking_brake= throttle= autopilot= landing_light= strobes=
//   elevator= aileron= rudder=         the user aircraft's systems
//
// Numbers are written to round-trip ("%.17g"). A file of another header, a
// field missing, out of order or cut short, or a number that is not one, does
// not read; the ranges are the aircraft's to check.
#pragma once

#include <string>

#include "modules/scenario.h"
#include "standins/aircraft/control.h"
#include "standins/support/saved_files.hxx"

namespace standin::scenario {

constexpr unsigned kMostFlightFileBytes = 16384;  // a title and a description escaped whole fit well inside
constexpr size_t kMostTitleBytes = 259, kMostDescriptionBytes = 2047;

struct FlightFile {
    std::string title, description, aircraft;
    STANDIN_USER_FLIGHT flight{};
};

std::string flight_file_text(const FlightFile& file);
// False for anything but a whole flight file of at most kMostFlightFileBytes.
bool flight_file_parse(const char* text, size_t size, FlightFile* file);

// The path with the file type's extension added when it has none; false when that does not fit MAX_PATH.
bool flight_file_path(const char* path, FILETYPE type, char* out);
// Written beside the path and renamed over it (a failed write leaves the file there as it was), within the
// run's budget of new files.
bool flight_file_write(const char* path, const FlightFile& file, SavedFiles& files);
bool flight_file_read(const char* path, FlightFile* file);

}  // namespace standin::scenario
