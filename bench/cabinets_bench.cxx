// Reading every member of a cabinet through the file functions, against reading
// the same files from a plain folder through the file functions, same run:
// 500 and 5,000 members of one folder each (as dir_to_cab builds them), and 500
// members sharing one folder. The cabinet and the plain folder take turns within
// each pass; each figure is the best of five rounds. "first" starts with the
// cabinet cache empty, "cached" with the cabinet's index cached.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "appframe/cabinets.h"
#include "appframe/files.h"
#include "platform/files/cabinets.hxx"
#include "bench_timing.hxx"

namespace {

constexpr DWORD kMemberBytes = 4096;
constexpr int kRounds = 5;
volatile DWORD g_sink = 0;

std::string member_name(int i) { return "file" + std::to_string(i) + ".txt"; }

// Reads files first to end - 1 under the folder (a plain folder or a cabinet path); bytes read.
DWORD read_range(const std::string& folder, int first, int end) {
    static char buffer[kMemberBytes];
    DWORD total = 0;
    for (int i = first; i < end; ++i) {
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

// A plain folder of count members of kMemberBytes, each with its own first byte.
void write_members(const std::string& folder, int count) {
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string bytes(kMemberBytes, 'x');
    for (int i = 0; i < count; ++i) {
        bytes[0] = static_cast<char>(i), bytes[1] = static_cast<char>(i >> 8);
        HANDLE file = CreateFileA((folder + member_name(i)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD done = 0;
        WriteFile(file, bytes.data(), kMemberBytes, &done, nullptr);
        CloseHandle(file);
    }
}

bool build_shared(const std::string& root, const std::string& plain, const char* name, int count) {
    std::vector<platform::CabinetBuildFile> files;
    for (int i = 0; i < count; ++i) files.push_back({plain + member_name(i), member_name(i)});
    return platform::cabinet_build(root.c_str(), name, files, false);
}

struct Figures {
    double first = 1e300, cached = 1e300, plain = 1e300;
};

// One pass over every member, the cabinet and the plain folder taking turns by
// runs of kTurn members, so that both meet the machine in the same state (the
// cost of a system call under Wine changes with the load on the machine).
constexpr int kTurn = 50;
void pass(const std::string& inside, const std::string& plain, int count, double& cabinet_ms, double& plain_ms) {
    cabinet_ms = plain_ms = 0;
    DWORD bytes = 0;
    for (int first = 0; first < count; first += kTurn) {
        const int end = std::min(first + kTurn, count);
        double start = bench::now_ns();
        bytes += read_range(inside, first, end);
        cabinet_ms += (bench::now_ns() - start) / 1e6;
        start = bench::now_ns();
        read_range(plain, first, end);
        plain_ms += (bench::now_ns() - start) / 1e6;
    }
    if (bytes != count * kMemberBytes) std::printf("short read from %s\n", inside.c_str());
}

Figures measure(const std::string& cabinet, const std::string& plain, int count) {
    Figures f;
    read_range(plain, 0, count);  // warm the system's file cache
    for (int round = 0; round < kRounds; ++round) {
        platform::cabinet_system_shutdown();  // forget every cabinet index
        platform::cabinet_system_init();
        double cabinet_ms, plain_ms;
        pass(cabinet + "\\", plain, count, cabinet_ms, plain_ms);
        f.first = std::min(f.first, cabinet_ms), f.plain = std::min(f.plain, plain_ms);
        pass(cabinet + "\\", plain, count, cabinet_ms, plain_ms);
        f.cached = std::min(f.cached, cabinet_ms), f.plain = std::min(f.plain, plain_ms);
    }
    return f;
}

void print(const char* layout, int count, const Figures& f) {
    const double per = 1000.0 / count;  // ms in total to us per member
    std::printf("%-16s %6d  %10.1f ms %8.1f us  %9.1f ms %8.1f us  %9.1f ms %8.1f us  %6.2fx %6.2fx\n", layout,
                count, f.first, f.first * per, f.cached, f.cached * per, f.plain, f.plain * per, f.first / f.plain,
                f.cached / f.plain);
}

}  // namespace

int main() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string root = std::string(temp) + "cabinets_bench_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(root.c_str(), nullptr);
    platform::cabinet_system_init();
    std::printf("members of %lu bytes; per member in microseconds; ratios to the plain folder\n", kMemberBytes);
    std::printf("%-16s %6s  %24s  %24s  %24s  %7s %7s\n", "layout", "count", "cabinet, first read", "index cached",
                "plain folder", "first", "cached");
    for (int count : {500, 5000}) {
        const std::string plain = root + "plain" + std::to_string(count) + "\\";
        const std::string cabinet = root + "pack" + std::to_string(count) + ".cab";
        write_members(plain, count);
        if (dir_to_cab(plain.c_str(), cabinet.c_str()) != 0) {
            std::printf("could not build %s\n", cabinet.c_str());
            return 1;
        }
        print("folder each", count, measure(cabinet, plain, count));
        if (count != 500) continue;
        if (!build_shared(root, plain, "shared500.cab", count)) {
            std::printf("could not build the shared-folder cabinet\n");
            return 1;
        }
        print("one shared", count, measure(root + "shared500.cab", plain, count));
    }
    platform::cabinet_system_shutdown();
    return 0;
}
