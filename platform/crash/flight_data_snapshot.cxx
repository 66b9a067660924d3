#include "platform/crash/flight_data_snapshot.hxx"

#include "appframe/chains.h"
#include "modules/vehiclesim.h"
#include "platform/crash/crash.hxx"

namespace platform {
namespace {

constexpr CHAINID kSnapshotChain = 6;

FlightDataSnapshot g_snapshot;

// The variables in the order they are read, with the record slot each fills.
struct SnapshotVariable {
    DWORD variable;
    DWORD units;
    int slot;
};
constexpr SnapshotVariable kReadOrder[] = {
    {139, 67, 0}, {140, 67, 1}, {146, 67, 3}, {104, 88, 4}, {141, 7, 2}, {110, 86, 5},
};

}  // namespace

const FlightDataSnapshot& flight_data_snapshot() { return g_snapshot; }

void flight_data_snapshot_start() {
    g_snapshot.size = sizeof g_snapshot;
    g_snapshot.header[0] = 3;
    g_snapshot.header[1] = 0;
    g_snapshot.header[2] = 3;
    g_snapshot.header[3] = 0;
    chain_insert(kSnapshotChain, flight_data_snapshot_refresh);
}

void flight_data_snapshot_stop() {
    chain_delete(kSnapshotChain, flight_data_snapshot_refresh);
}

void __stdcall flight_data_snapshot_refresh(unsigned, void*) {
    ++g_snapshot.refresh_count;
    IUserSim* sim = UserSimGet();
    if (!sim) return;
    for (const SnapshotVariable& v : kReadOrder)
        sim->vtbl->read_variable(sim, v.variable, v.units, &g_snapshot.values[v.slot], 0);
}

bool flight_data_snapshot_write(const char* path) {
    SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                              FILE_FLAG_WRITE_THROUGH, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    WriteFile(file, &g_snapshot, sizeof g_snapshot, &written, nullptr);
    CloseHandle(file);
    return true;
}

}  // namespace platform
