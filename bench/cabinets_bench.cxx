// Reading every member of a cabinet through the file functions, against reading
// the same files from a plain folder through the file functions, same run:
// - members of 4 KiB, 500 and 5,000 of them, one folder each, stored (as
//   dir_to_cab builds them), and 500 sharing one stored folder;
// - members of 4 KiB of varied text, 500 and 5,000 of them in one MSZIP folder,
//   made by gcab -z and by the library's own builder with compression on,
//   read in order, in reverse and shuffled;
// - large MSZIP folders (20 MiB, members of 512 KiB) of several cabinets, their
//   members read in turn (A0 B0 A1 B1 ...): two cabinets, and more than the
//   folder cache holds together, against extracting each member alone and
//   against one cabinet read by itself.
// The cabinet and the plain folder take turns within each pass; each figure is
// the best of the rounds. "first" starts with every cache empty, "again" with
// what the first pass left.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "appframe/cabinets.h"
#include "appframe/files.h"
#include "platform/files/cabinet_folders.hxx"
#include "platform/files/cabinets.hxx"
#include "bench_timing.hxx"

namespace {

constexpr DWORD kMemberBytes = 4096;
constexpr DWORD kLargeMember = 512u << 10;
constexpr int kRounds = 3;
volatile DWORD g_sink = 0;

std::string member_name(int i) { return "file" + std::to_string(i) + ".txt"; }

// Reads the members at[first] to at[end - 1] under the folder (a plain folder or a cabinet path); bytes read.
DWORD read_range(const std::string& folder, const std::vector<int>& at, size_t first, size_t end) {
    static char buffer[kMemberBytes];
    DWORD total = 0;
    for (size_t i = first; i < end; ++i) {
        IStream* stream = nullptr;
        if (file_open(&stream, (folder + member_name(at[i])).c_str(), 0, FILEMODE_READ) != 0) continue;
        DWORD done = 0;
        file_read(stream, buffer, sizeof buffer, &done);
        total += done;
        file_close(stream);
    }
    g_sink = g_sink + total;
    return total;
}

// Text made of words and numbers, as content is (gcab -z packs it about 2.3 to 1).
std::string text(unsigned seed) {
    static const char* const kWords[] = {"runway ", "heading ", "altitude ", "flaps ", "vector ", "tower ",
                                         "cleared ", "approach ", "QNH ", "squawk ", "1013 ", "\n", "280 ",
                                         "descend ", "maintain ", "traffic "};
    std::string bytes;
    while (bytes.size() < kMemberBytes) {
        seed = seed * 1103515245u + 12345u;
        bytes += kWords[(seed >> 16) % 16];
        if ((seed >> 8) % 3 == 0) bytes += std::to_string(seed % 1000003);
    }
    bytes.resize(kMemberBytes);
    return bytes;
}

// A plain folder of count members of kMemberBytes: runs of one byte or text, each with its own first bytes.
void write_members(const std::string& folder, int count, bool as_text) {
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string bytes(kMemberBytes, 'x');
    for (int i = 0; i < count; ++i) {
        if (as_text) bytes = text(static_cast<unsigned>(i));
        bytes[0] = static_cast<char>(i), bytes[1] = static_cast<char>(i >> 8);
        HANDLE file = CreateFileA((folder + member_name(i)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD done = 0;
        WriteFile(file, bytes.data(), kMemberBytes, &done, nullptr);
        CloseHandle(file);
    }
}

bool build_shared(const std::string& root, const std::string& plain, const char* name, int count, bool compress) {
    std::vector<platform::CabinetBuildFile> files;
    for (int i = 0; i < count; ++i) files.push_back({plain + member_name(i), member_name(i)});
    return platform::cabinet_build(root.c_str(), name, files, false, compress);
}

std::string unix_path(const std::string& windows) {
    using ToUnix = char*(CDECL*)(LPCWSTR);
    static auto to_unix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    wchar_t wide[MAX_PATH * 2];
    MultiByteToWideChar(CP_ACP, 0, windows.c_str(), -1, wide, MAX_PATH * 2);
    char* unix = to_unix ? to_unix(wide) : nullptr;
    std::string result = unix ? unix : "";
    if (unix) HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

// gcab -z of the first count members of the plain folder, run on the host
// system; false when gcab is missing or failed.
bool build_with_gcab(const std::string& cabinet, const std::string& plain, int count) {
    const std::string list = plain + "list.lst", done = plain + "gcab.done", ended = plain + "gcab.end";
    std::string names;
    for (int i = 0; i < count; ++i) names += member_name(i) + "\n";
    HANDLE file = CreateFileA(list.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, names.data(), static_cast<DWORD>(names.size()), &written, nullptr);
    CloseHandle(file);
    DeleteFileA(done.c_str());
    DeleteFileA(ended.c_str());
    std::string line = "start.exe /unix /bin/sh -c \"cd '" + unix_path(plain) + "' && xargs gcab -c -z '" +
                       unix_path(cabinet) + "' < list.lst && touch '" + unix_path(done) + "'; touch '" +
                       unix_path(ended) + "'\"";
    STARTUPINFOA startup{sizeof startup};
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // start /unix does not wait for the program: its end leaves a mark.
    for (int waited = 0; waited < 600000 && GetFileAttributesA(ended.c_str()) == INVALID_FILE_ATTRIBUTES; waited += 50)
        Sleep(50);
    DeleteFileA(list.c_str());
    if (GetFileAttributesA(done.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    // One cabinet of them all (xargs could have split the list over several gcab runs).
    BYTE header[36] = {};
    DWORD read = 0;
    file = CreateFileA(cabinet.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ReadFile(file, header, sizeof header, &read, nullptr);
    CloseHandle(file);
    return read == sizeof header && (header[28] | header[29] << 8) == count && (header[26] | header[27] << 8) == 1;
}

struct Figures {
    double first = 1e300, again = 1e300, plain = 1e300;
    DWORD held = 0;  // most bytes the folder cache held after a pass
};

// One pass over the members in the order given, the cabinet and the plain
// folder taking turns by runs of kTurn members, so that both meet the machine
// in the same state (the cost of a system call under Wine changes with the load).
constexpr size_t kTurn = 50;
void pass(const std::string& inside, const std::string& plain, const std::vector<int>& at, double& cabinet_ms,
          double& plain_ms) {
    cabinet_ms = plain_ms = 0;
    DWORD bytes = 0;
    for (size_t first = 0; first < at.size(); first += kTurn) {
        const size_t end = std::min(first + kTurn, at.size());
        double start = bench::now_ns();
        bytes += read_range(inside, at, first, end);
        cabinet_ms += (bench::now_ns() - start) / 1e6;
        start = bench::now_ns();
        read_range(plain, at, first, end);
        plain_ms += (bench::now_ns() - start) / 1e6;
    }
    if (bytes != at.size() * kMemberBytes) std::printf("short read from %s\n", inside.c_str());
}

Figures measure(const std::string& cabinet, const std::string& plain, const std::vector<int>& at) {
    Figures f;
    read_range(plain, at, 0, at.size());  // warm the system's file cache
    for (int round = 0; round < kRounds; ++round) {
        platform::cabinet_system_shutdown();  // forget every cabinet index and every folder kept
        platform::cabinet_system_init();
        double cabinet_ms, plain_ms;
        pass(cabinet + "\\", plain, at, cabinet_ms, plain_ms);
        f.first = std::min(f.first, cabinet_ms), f.plain = std::min(f.plain, plain_ms);
        f.held = std::max(f.held, platform::folder_cache_bytes());
        pass(cabinet + "\\", plain, at, cabinet_ms, plain_ms);
        f.again = std::min(f.again, cabinet_ms), f.plain = std::min(f.plain, plain_ms);
        f.held = std::max(f.held, platform::folder_cache_bytes());
    }
    return f;
}

std::vector<int> order(int count, const char* kind) {
    std::vector<int> at(count);
    for (int i = 0; i < count; ++i) at[i] = kind[0] == 'r' ? count - 1 - i : i;
    if (kind[0] == 's') {
        unsigned seed = 2024;
        for (int i = count; i > 1; --i) std::swap(at[i - 1], at[((seed = seed * 1103515245u + 12345u) >> 8) % i]);
    }
    return at;
}

void print(const char* layout, const char* kind, int count, const Figures& f) {
    const double per = 1000.0 / count;  // ms in total to us per member
    std::printf("%-12s %-8s %5d  %8.1f ms %6.1f us  %8.1f ms %6.1f us  %8.1f ms %6.1f us  %6.2fx %6.2fx  %5.1f MiB\n",
                layout, kind, count, f.first, f.first * per, f.again, f.again * per, f.plain, f.plain * per,
                f.first / f.plain, f.again / f.plain, f.held / 1048576.0);
    std::fflush(stdout);
}

// Members of 512 KiB of a 20 MiB MSZIP folder in each of `cabinets` cabinets,
// read in turn; ms per member with the folder cache and with every member
// extracted alone, and MiB decompressed for each, best of the rounds.
struct InTurn {
    double cached = 1e300, alone = 1e300;
    double cached_mib = 0, alone_mib = 0;
};

InTurn read_in_turn(const std::vector<std::string>& cabinets, int members) {
    InTurn f;
    for (int round = 0; round < kRounds; ++round) {
        for (bool use : {true, false}) {
            platform::cabinet_system_shutdown();
            platform::cabinet_system_init();
            platform::cabinet_folder_cache_use(use);
            const ULONGLONG before = platform::cabinet_decompressed_bytes();
            DWORD bytes = 0;
            const double start = bench::now_ns();
            for (int i = 0; i < members; ++i)
                for (const std::string& cabinet : cabinets) {
                    IStream* stream = nullptr;
                    if (file_open(&stream, (cabinet + "\\" + member_name(i)).c_str(), 0, FILEMODE_READ) != 0) continue;
                    DWORD size = 0;
                    file_size_get(stream, &size);
                    bytes += size;
                    file_close(stream);
                }
            const double ms = (bench::now_ns() - start) / 1e6 / (members * cabinets.size());
            const double mib = (platform::cabinet_decompressed_bytes() - before) / 1048576.0;
            if (bytes != members * cabinets.size() * kLargeMember) std::printf("short read (%lu bytes)\n", bytes);
            (use ? f.cached : f.alone) = std::min(use ? f.cached : f.alone, ms);
            (use ? f.cached_mib : f.alone_mib) = mib;
        }
    }
    platform::cabinet_folder_cache_use(true);
    return f;
}

void large_folders(const std::string& root) {
    constexpr int kMembers = 40;
    const std::string plain = root + "large\\";
    CreateDirectoryA(plain.c_str(), nullptr);
    for (int i = 0; i < kMembers; ++i) {
        std::string bytes;
        for (unsigned part = 0; bytes.size() < kLargeMember; ++part) bytes += text(i * 1000 + part);
        bytes.resize(kLargeMember);
        HANDLE file = CreateFileA((plain + member_name(i)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD done = 0;
        WriteFile(file, bytes.data(), kLargeMember, &done, nullptr);
        CloseHandle(file);
    }
    std::vector<std::string> cabinets;
    for (int c = 0; c < 4; ++c) {
        const std::string name = "large" + std::to_string(c) + ".cab";
        if (!build_shared(root, plain, name.c_str(), kMembers, true)) {
            std::printf("could not build %s\n", name.c_str());
            return;
        }
        cabinets.push_back(root + name);
    }
    std::printf("\nMSZIP folders of %d members of %lu KiB (%lu MiB), read in turn across the cabinets; ms per member\n",
                kMembers, kLargeMember >> 10, (kMembers * kLargeMember) >> 20);
    std::printf("%-10s  %12s %10s  %12s %10s  %8s\n", "cabinets", "cached ms", "MiB", "alone ms", "MiB", "ratio");
    for (size_t count : {1, 2, 3, 4}) {
        const InTurn f = read_in_turn(std::vector<std::string>(cabinets.begin(), cabinets.begin() + count), kMembers);
        std::printf("%-10zu  %12.2f %10.0f  %12.2f %10.0f  %7.2fx\n", count, f.cached, f.cached_mib, f.alone,
                    f.alone_mib, f.cached / f.alone);
        std::fflush(stdout);
    }
}

}  // namespace

// "large" as the argument runs the large folders alone.
int main(int argc, char** argv) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string root = std::string(temp) + "cabinets_bench_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(root.c_str(), nullptr);
    platform::cabinet_system_init();
    if (argc > 1 && std::string(argv[1]) == "large") {
        large_folders(root);
        platform::cabinet_system_shutdown();
        return 0;
    }
    std::printf("members of %lu bytes; per member in microseconds; ratios to the plain folder; folder cache "
                "bound %lu MiB\n",
                kMemberBytes, platform::kFolderCacheBytes >> 20);
    std::printf("%-12s %-8s %5s  %21s  %21s  %21s  %7s %7s  %9s\n", "layout", "order", "count", "cabinet, first pass",
                "again", "plain folder", "first", "again", "cache held");
    for (int count : {500, 5000}) {
        const std::string plain = root + "plain" + std::to_string(count) + "\\";
        const std::string cabinet = root + "pack" + std::to_string(count) + ".cab";
        write_members(plain, count, false);
        if (dir_to_cab(plain.c_str(), cabinet.c_str()) != 0) {
            std::printf("could not build %s\n", cabinet.c_str());
            return 1;
        }
        print("folder each", "in order", count, measure(cabinet, plain, order(count, "in order")));
        if (count != 500) continue;
        if (!build_shared(root, plain, "shared500.cab", count, false)) {
            std::printf("could not build the shared-folder cabinet\n");
            return 1;
        }
        print("one stored", "in order", count, measure(root + "shared500.cab", plain, order(count, "in order")));
    }
    for (int count : {500, 5000}) {
        const std::string plain = root + "text" + std::to_string(count) + "\\";
        write_members(plain, count, true);
        const std::string own = "own" + std::to_string(count) + ".cab";
        const std::string gcab = root + "gcab" + std::to_string(count) + ".cab";
        if (!build_shared(root, plain, own.c_str(), count, true)) {
            std::printf("could not build %s\n", own.c_str());
            return 1;
        }
        const bool have_gcab = build_with_gcab(gcab, plain, count);
        if (!have_gcab) std::printf("gcab is missing or failed: no gcab cabinet of %d members\n", count);
        for (const char* kind : {"in order", "reverse", "shuffled"}) {
            print("own mszip", kind, count, measure(root + own, plain, order(count, kind)));
            if (have_gcab) print("gcab mszip", kind, count, measure(gcab, plain, order(count, kind)));
        }
    }
    large_folders(root);
    platform::cabinet_system_shutdown();
    return 0;
}
