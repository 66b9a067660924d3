// The file functions against the system calls they stand for: sequential
// reading of a 64 MiB file through file_read against ReadFile with the same
// call size, and opening one scenery file 10,000 times through the stream
// cache against CreateFileA + CloseHandle of the same file.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "appframe/files.h"
#include "standins/utility/control.h"

#include "bench_timing.hxx"

namespace {

constexpr DWORD kFileBytes = 64u << 20;
constexpr int kOpens = 10000;
volatile DWORD g_sink = 0;

using bench::best_of_ms;


void report(const char* what, double measured, const char* against, double baseline) {
    std::printf("%-40s %9.2f ms   %-36s %9.2f ms   ratio %.2f\n", what, measured, against, baseline,
                measured / baseline);
}

bool write_bytes(const std::string& path, const void* bytes, DWORD length) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    BOOL ok = WriteFile(file, bytes, length, &done, nullptr);
    CloseHandle(file);
    return ok && done == length;
}

void read_through_file_functions(const std::string& path, DWORD chunk, std::vector<char>& buffer) {
    IStream* stream = nullptr;
    if (file_open(&stream, path.c_str(), 0, FILEMODE_READ_SEQUENTIAL) != 0) return;
    DWORD done = 0, total = 0;
    do {
        file_read(stream, buffer.data(), chunk, &done);
        total += done;
    } while (done == chunk);
    file_close(stream);
    g_sink = g_sink + total;
}

void read_through_read_file(const std::string& path, DWORD chunk, std::vector<char>& buffer) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD done = 0, total = 0;
    do {
        ReadFile(file, buffer.data(), chunk, &done, nullptr);
        total += done;
    } while (done == chunk);
    CloseHandle(file);
    g_sink = g_sink + total;
}

// A compressed scenery file: header with the expansion flag, the compressed-data
// header, then the data in the utility module's format.
bool write_compressed_scenery(const std::string& path) {
    std::string data;
    while (data.size() < 256 * 1024) data += "taxiway " + std::to_string(data.size()) + ";";
    std::string file(128, 'H');
    file[125] = static_cast<char>(0x80);
    std::string packed(data.size() + 1024, '\0');
    int length = standin_utility_compress(data.data(), static_cast<DWORD>(data.size()), packed.data(),
                                          static_cast<DWORD>(packed.size()));
    if (length <= 0) return false;
    const DWORD magic = 0xABCDEF01, expanded = static_cast<DWORD>(data.size());
    file.append(reinterpret_cast<const char*>(&magic), 4);
    file.append(reinterpret_cast<const char*>(&expanded), 4);
    file.append(12, '\0');
    file.append(packed.data(), static_cast<size_t>(length));
    return write_bytes(path, file.data(), static_cast<DWORD>(file.size()));
}

}  // namespace

int main() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string dir = std::string(temp) + "appframe_files_bench_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);
    const std::string big = dir + "\\big.dat", scenery = dir + "\\scenery.bgl";

    std::vector<char> bytes(kFileBytes);
    for (DWORD i = 0; i < kFileBytes; ++i) bytes[i] = static_cast<char>(i * 31 + (i >> 12));
    if (!write_bytes(big, bytes.data(), kFileBytes) || !write_compressed_scenery(scenery)) {
        std::printf("cannot write the bench files in %s\n", dir.c_str());
        return 1;
    }

    std::vector<char> buffer(64 * 1024);
    for (DWORD chunk : {4096u, 65536u}) {
        read_through_read_file(big, chunk, buffer);  // warm the file cache
        const double ours = best_of_ms(5, [&] { read_through_file_functions(big, chunk, buffer); });
        const double theirs = best_of_ms(5, [&] { read_through_read_file(big, chunk, buffer); });
        char what[64], against[64];
        std::snprintf(what, sizeof what, "64 MiB file_read, %lu KiB calls", static_cast<unsigned long>(chunk / 1024));
        std::snprintf(against, sizeof against, "ReadFile, %lu KiB calls", static_cast<unsigned long>(chunk / 1024));
        report(what, ours, against, theirs);
    }

    const double cached = best_of_ms(3, [&] {
        for (int i = 0; i < kOpens; ++i) {
            IStream* stream = nullptr;
            if (file_open(&stream, scenery.c_str(), 1, FILEMODE_READ) == 0) file_close(stream);
        }
    });
    const double system = best_of_ms(3, [&] {
        for (int i = 0; i < kOpens; ++i) {
            HANDLE file = CreateFileA(scenery.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        }
    });
    report("10,000 file_open+file_close (cached)", cached, "10,000 CreateFileA+CloseHandle", system);

    DeleteFileA(big.c_str());
    DeleteFileA(scenery.c_str());
    RemoveDirectoryA(dir.c_str());
    return 0;
}
