// Configuration reads against the system's profile functions on the same
// 2,000-line settings file: one key read again and again, and 1,000 different
// keys. A cached read must be at least 50 times faster than the profile read.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "appframe/configuration.h"
#include "platform/config/configuration.hxx"
#include "platform/files/path_hooks.hxx"

#include "bench_timing.hxx"

namespace {

constexpr int kSections = 40;
constexpr int kKeysPerSection = 49;  // with the section lines: 2,000 lines
constexpr double kRequiredSpeedUp = 50.0;
volatile DWORD g_sink = 0;

using bench::measure;
using bench::now_ns;

bool report(const char* what, double measured, const char* against, double baseline) {
    const double speed_up = baseline / measured;
    std::printf("%-40s %10.1f ns   %-32s %10.1f ns   %.0fx faster\n", what, measured, against, baseline, speed_up);
    return speed_up >= kRequiredSpeedUp;
}

std::string section_name(int s) { return "Section" + std::to_string(s); }
std::string key_name(int k) { return "Key" + std::to_string(k); }

std::string write_settings_file() {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "configuration_bench.cfg";
    std::string text;
    for (int s = 0; s < kSections; ++s) {
        text += "[" + section_name(s) + "]\n";
        for (int k = 0; k < kKeysPerSection; ++k) text += key_name(k) + "=" + std::to_string(s * 100 + k) + "\n";
    }
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return path;
}

}  // namespace

int main() {
    const std::string path = write_settings_file();
    platform::settings_file_path_set(path.c_str());

    const double cached = measure(200000, [] {
        DWORD value = 0;
        configuration_int_get("Section20", "Key25", &value);
        g_sink = g_sink + value;
    });
    const double profile = measure(2000, [&] {
        g_sink = g_sink + GetPrivateProfileIntA("Section20", "Key25", 0, path.c_str());
    });
    bool fast = report("configuration_int_get, one key", cached, "GetPrivateProfileIntA", profile);

    struct Key {
        std::string section, key;
    };
    std::vector<Key> keys;
    for (int i = 0; i < 1000; ++i) keys.push_back({section_name(i % kSections), key_name((i * 7) % kKeysPerSection)});
    const double cached_many = measure(100, [&] {
        for (const Key& k : keys) {
            DWORD value = 0;
            configuration_int_get(k.section.c_str(), k.key.c_str(), &value);
            g_sink = g_sink + value;
        }
    }) / keys.size();
    const double profile_many = measure(2, [&] {
        for (const Key& k : keys)
            g_sink = g_sink + GetPrivateProfileIntA(k.section.c_str(), k.key.c_str(), 0, path.c_str());
    }) / keys.size();
    fast = report("configuration_int_get, 1,000 keys", cached_many, "GetPrivateProfileIntA", profile_many) && fast;

    platform::settings_cache_clear();
    DeleteFileA(path.c_str());
    std::printf(fast ? "cached reads are at least %.0fx faster\n" : "FAILED: cached reads are not %.0fx faster\n",
                kRequiredSpeedUp);
    return fast ? 0 : 1;
}
