// The flight-data snapshot written as "fdr.dat" with a crash report.
#pragma once

#include <windows.h>

#include <cstddef>

namespace platform {

struct FlightDataSnapshot {
    DWORD size;  // 72
    DWORD header[4];  // 3, 0, 3, 0
    DWORD refresh_count;
    double values[6];  // variables 139, 140 (unit 67), 141 (7), 146 (67), 104 (88), 110 (86)
};
static_assert(sizeof(FlightDataSnapshot) == 72);
static_assert(offsetof(FlightDataSnapshot, refresh_count) == 20);
static_assert(offsetof(FlightDataSnapshot, values) == 24);

// The record as it stands (read while a report is prepared).
const FlightDataSnapshot& flight_data_snapshot();

}  // namespace platform
