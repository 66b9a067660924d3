// Disk space of the drive a path lies on, through the extended query where the
// system has it and the cluster counts where it does not.
#include <shlwapi.h>

#include <atomic>
#include <cstring>
#include <string>

#include "appframe/files.h"
#include "platform/files/disk_space.hxx"
#include "platform/files/path_hooks.hxx"

namespace platform {
namespace {

using DiskSpaceProc = BOOL (*)(const char* root, ULARGE_INTEGER* free_bytes, ULARGE_INTEGER* total);
using DiskFreeSpaceEx = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

BOOL disk_space_query(const char* root, ULARGE_INTEGER* free_bytes, ULARGE_INTEGER* total);
std::atomic<DiskSpaceProc> g_disk_space{disk_space_query};
std::atomic<DiskFreeSpaceEx> g_free_space_ex{nullptr};

BOOL disk_space_extended(const char* root, ULARGE_INTEGER* free_bytes, ULARGE_INTEGER* total) {
    return g_free_space_ex.load()(root, free_bytes, total, nullptr);
}

BOOL disk_space_clusters(const char* root, ULARGE_INTEGER* free_bytes, ULARGE_INTEGER* total) {
    DWORD sectors_per_cluster = 0, bytes_per_sector = 0, free_clusters = 0, clusters = 0;
    if (!GetDiskFreeSpaceA(root, &sectors_per_cluster, &bytes_per_sector, &free_clusters, &clusters)) return FALSE;
    const ULONGLONG cluster_bytes = ULONGLONG(sectors_per_cluster) * bytes_per_sector;
    free_bytes->QuadPart = free_clusters * cluster_bytes;
    total->QuadPart = clusters * cluster_bytes;
    return TRUE;
}

// The first call chooses the function every later call uses.
BOOL disk_space_query(const char* root, ULARGE_INTEGER* free_bytes, ULARGE_INTEGER* total) {
    auto extended = reinterpret_cast<DiskFreeSpaceEx>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetDiskFreeSpaceExA")));
    if (extended) {
        BOOL ok = extended(root, free_bytes, total, nullptr);
        if (ok || GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) {
            g_free_space_ex.store(extended);
            g_disk_space.store(disk_space_extended);
            return ok;
        }
    }
    g_disk_space.store(disk_space_clusters);
    return disk_space_clusters(root, free_bytes, total);
}

}  // namespace

bool disk_space_root(const char* path, char (&root)[MAX_PATH]) {
    lstrcpynA(root, path, MAX_PATH);
    // The drive, or for a network path the server and its share: what the system's queries take.
    if (!PathStripToRootA(root)) return false;
    const size_t length = std::strlen(root);
    if (length + 1 >= MAX_PATH) return false;
    if (!length || root[length - 1] != '\\') std::strcat(root, "\\");
    return true;
}

}  // namespace platform

APPFRAME_API DWORD APPFRAME_CALL file_disk_space_size(const char* path, VAR64* total, VAR64* free_bytes) {
    using namespace platform;
    std::string folder;
    if (!path) path = (folder = application_folder()).c_str();
    char qualified[MAX_PATH], root[MAX_PATH];
    if (file_path_qualify(qualified, MAX_PATH, path, 0) != 0 || !disk_space_root(qualified, root))
        return APPFRAME_FAIL;
    if (total) *total = {};
    if (free_bytes) *free_bytes = {};
    ULARGE_INTEGER free_space{}, total_space{};
    if (!g_disk_space.load()(root, &free_space, &total_space)) return APPFRAME_FAIL;
    if (total) *total = {total_space.LowPart, total_space.HighPart};
    if (free_bytes) *free_bytes = {free_space.LowPart, free_space.HighPart};
    return 0;
}
