// Reading every member of a 500-member cabinet (one folder per member, as
// dir_to_cab builds it) through the file functions, with the cabinet cache
// empty and then with the cabinet's index cached, each against reading the
// same 500 files from a plain folder through the file functions.
#include <windows.h>

#include <cstdio>
#include <string>

#include "appframe/cabinets.h"
#include "appframe/files.h"
#include "platform/files/cabinets.hxx"
#include "bench_timing.hxx"

namespace {

constexpr int kMembers = 500;
constexpr DWORD kMemberBytes = 4096;
volatile DWORD g_sink = 0;

std::string member_name(int i) { return "file" + std::to_string(i) + ".txt"; }

// Reads every file under the folder (a plain folder or a cabinet path); bytes read.
DWORD read_all(const std::string& folder) {
    static char buffer[kMemberBytes];
    DWORD total = 0;
    for (int i = 0; i < kMembers; ++i) {
        IStream* stream = nullptr;
        if (file_open(&stream, (folder + member_name(i)).c_str(), 0, FILEMODE_READ) != 0) continue;
        DWORD done = 0;
        file_read(stream, buffer, sizeof buffer, &done);
        total += done;
        file_close(stream);
    }
    g_sink = g_sink + total;
    return total;
}

template <typename Body>
double timed(Body body) {
    const double start = bench::now_ns();
    body();
    return (bench::now_ns() - start) / 1e6;
}

}  // namespace

int main() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string root = std::string(temp) + "cabinets_bench_" + std::to_string(GetCurrentProcessId()) + "\\";
    const std::string plain = root + "plain\\", cabinet = root + "pack.cab";
    CreateDirectoryA(root.c_str(), nullptr);
    CreateDirectoryA(plain.c_str(), nullptr);
    std::string bytes(kMemberBytes, 'x');
    for (int i = 0; i < kMembers; ++i) {
        bytes[0] = static_cast<char>(i);
        HANDLE file = CreateFileA((plain + member_name(i)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD done = 0;
        WriteFile(file, bytes.data(), kMemberBytes, &done, nullptr);
        CloseHandle(file);
    }
    if (dir_to_cab(plain.c_str(), cabinet.c_str()) != 0) {
        std::printf("could not build the cabinet\n");
        return 1;
    }
    platform::cabinet_system_init();
    const std::string inside = cabinet + "\\";
    read_all(plain);  // warm the system's file cache

    const double plain_first = timed([&] { read_all(plain); });
    const double first = timed([&] {
        if (read_all(inside) != kMembers * kMemberBytes) std::printf("short read from the cabinet\n");
    });
    const double plain_again = timed([&] { read_all(plain); });
    const double cached = timed([&] { read_all(inside); });
    std::printf("%d members of %lu bytes\n", kMembers, kMemberBytes);
    std::printf("%-34s %9.2f ms   plain folder %9.2f ms   ratio %.2f\n", "cabinet, first time", first, plain_first,
                first / plain_first);
    std::printf("%-34s %9.2f ms   plain folder %9.2f ms   ratio %.2f\n", "cabinet, index cached", cached,
                plain_again, cached / plain_again);
    platform::cabinet_system_shutdown();
    return 0;
}
