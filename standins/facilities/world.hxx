// The facilities the stand-in knows (its world, read from facilities.txt) and
// which of them are in reach of the user aircraft.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "modules/facilities.h"

namespace facilities_world {

constexpr size_t kRecordSize[FACILITY_KIND_COUNT] = {sizeof(FACILITY_AIRPORT_ID), sizeof(FACILITY_WAYPOINT_ID),
                                                     sizeof(FACILITY_NDB_ID), sizeof(FACILITY_VOR_ID),
                                                     sizeof(FACILITY_TACAN_ID)};
// Great-circle distance from the user aircraft within which a facility is in reach.
constexpr double kReachMeters = 200000.0;

// The records of a kind, each kRecordSize[kind] bytes, in file order.
const std::vector<unsigned char>& records(int kind);
size_t count(int kind);
// Reads the world from a file; on any failure the world is empty. The one line that says what happened.
bool load(const std::string& path, std::string* line);
// Reads the world from a file's bytes (what load does once the file is read); source names it in the line.
bool parse_world(std::string_view bytes, const std::string& source, std::string* line);
// facilities.txt beside the module.
std::string default_path();
// The user aircraft's latitude and longitude in degrees, from its variables; false without one.
bool user_position(double* latitude, double* longitude);
// Indexes of the records of a kind within reach of a position.
std::vector<size_t> in_reach(int kind, double latitude, double longitude);

}  // namespace facilities_world
