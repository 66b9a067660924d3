// INI parsing speed: a 1 MiB settings-style file parsed into a document,
// against reading the same bytes with ReadFile and counting the lines, the
// three taking turns in every round; then one section of many numbered keys
// (as flight plans and waypoint lists hold), the keys sharing their first 8,
// 16 or 24 bytes against the same keys differing early.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/config/ini_file.hxx"

#include "bench_timing.hxx"

namespace {

constexpr size_t kFileSize = 1 << 20;
constexpr int kRounds = 31;
constexpr int kKeyRounds = 15;
constexpr double kSharedMost = 1.5;  // keys sharing their first bytes against keys differing early

std::string make_text() {
    std::string text;
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int s = 0; text.size() < kFileSize; ++s) {
        text += "[Section" + std::to_string(s) + "]\r\n; settings of part " + std::to_string(s) + "\r\n";
        for (int k = 0; k < 24 && text.size() < kFileSize; ++k) {
            const unsigned r = next();
            std::string key = "Key" + std::to_string((r * 7 + k) % 997) + "_" + std::to_string(k);
            switch (r % 4) {
                case 0: text += key + "=" + std::to_string(r) + "\r\n"; break;
                case 1: text += key + " = " + std::to_string(r % 100) + "," + std::to_string(r % 7) + ",1.5\r\n"; break;
                case 2: text += key + "=\"C:\\Program Files\\Data;" + std::to_string(r) + "\" ; note\r\n"; break;
                default: text += "  " + key + " = some longer text value " + std::to_string(r) + "  \r\n"; break;
            }
        }
    }
    return text;
}

double now_seconds() { return bench::now_ns() * 1e-9; }

// The baseline: the file's bytes through ReadFile and its lines counted, into
// a new buffer each time as the document gets them, or into one kept buffer.
size_t read_and_count_lines(const char* path, std::string* kept) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD size = GetFileSize(file, nullptr), read = 0;
    char* buffer = kept ? (kept->resize(size + 1), kept->data()) : new char[size + 1];
    ReadFile(file, buffer, size, &read, nullptr);
    CloseHandle(file);
    const size_t lines = static_cast<size_t>(std::count(buffer, buffer + read, '\n'));
    if (!kept) delete[] buffer;
    return lines;
}

// Seconds of one run of each, best of the rounds; the three take turns within
// each round, so that all of them meet the machine in the same state.
template <typename A, typename B, typename C>
void best_in_turn(A&& a, B&& b, C&& c, double& ta, double& tb, double& tc) {
    ta = tb = tc = 1e9;
    for (int i = 0; i < kRounds; ++i) {
        double start = now_seconds();
        a();
        ta = std::min(ta, now_seconds() - start);
        start = now_seconds();
        b();
        tb = std::min(tb, now_seconds() - start);
        start = now_seconds();
        c();
        tc = std::min(tc, now_seconds() - start);
    }
}

void write_file(const std::string& path, const std::string& text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// One section of `count` keys (or `count` sections of one key each), all as
// long as one another: the name's number after the first `shared` bytes of a
// common name (0: the number comes first).
std::string numbered_names(int count, size_t shared, bool sections) {
    static const std::string common = "waypoint_route_segment_x";  // 24 bytes
    std::string text = sections ? "" : "[Route]\r\n";
    for (int i = 0; i < count; ++i) {
        const std::string name = common.substr(0, shared) + std::to_string(i) + common.substr(shared);
        text += sections ? "[" + name + "]\r\nk=" + std::to_string(i % 97) + "\r\n"
                         : name + "=" + std::to_string(i % 97) + "\r\n";
    }
    return text;
}

// Milliseconds of one parse of the file, best of the rounds.
double parse_ms(const std::string& path, int rounds) {
    return bench::best_of_ms(rounds, [&] {
        platform::IniFile* document = platform::IniFile_Create(path.c_str());
        char names[8];
        if (document->GetSectionNames(names, sizeof names) == 0) std::printf("no section parsed\n");
        delete document;
    });
}

// Names sharing their first bytes against names differing early, of one count; the worst ratio.
double numbered_rows(const std::string& path, int count, int rounds, bool sections) {
    const char* what = sections ? "sections" : "keys    ";
    write_file(path, numbered_names(count, 0, sections));
    const double early = parse_ms(path, rounds);
    double worst = 0;
    std::printf("%6d %s, differing early:        %9.3f ms\n", count, what, early);
    for (size_t shared : {8u, 16u, 24u}) {
        write_file(path, numbered_names(count, shared, sections));
        const double ms = parse_ms(path, rounds);
        std::printf("%6d %s, sharing first %2u bytes: %9.3f ms   ratio to differing early %.2f\n", count, what,
                    static_cast<unsigned>(shared), ms, ms / early);
        worst = std::max(worst, ms / early);
    }
    return worst;
}

}  // namespace

int main() {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string path = std::string(folder) + "appframe_ini_bench.ini";
    const std::string text = make_text();
    write_file(path, text);

    size_t lines = 0;
    std::string kept;
    DWORD sections = 0;
    double baseline, warm, parse;
    best_in_turn([&] { lines = read_and_count_lines(path.c_str(), nullptr); },
                 [&] { lines = read_and_count_lines(path.c_str(), &kept); },
                 [&] {
                     platform::IniFile* document = platform::IniFile_Create(path.c_str());
                     char names[4];
                     sections = document->GetSectionNames(names, sizeof names);  // keeps the parse observable
                     delete document;
                 },
                 baseline, warm, parse);

    const double megabytes = static_cast<double>(text.size()) / (1024.0 * 1024.0);
    std::printf("file: %.2f MiB, %zu lines, best of %d rounds\n", megabytes, lines, kRounds);
    std::printf("baseline ReadFile + line count, new buffer:  %8.3f ms  %8.1f MB/s\n", baseline * 1e3,
                megabytes / baseline);
    std::printf("baseline ReadFile + line count, kept buffer: %8.3f ms  %8.1f MB/s\n", warm * 1e3, megabytes / warm);
    std::printf("IniFile parse:                               %8.3f ms  %8.1f MB/s\n", parse * 1e3,
                megabytes / parse);
    std::printf("parse time / baseline time: %.2f (new buffer), %.2f (kept buffer)\n", parse / baseline,
                parse / warm);

    std::printf("one section of numbered keys, and numbered sections of one key, best of %d rounds:\n", kKeyRounds);
    for (bool sections : {false, true}) {
        double worst = 0;
        for (int count : {2000, 8000, 32000}) worst = numbered_rows(path, count, kKeyRounds, sections);
        std::printf("32000 %s sharing their first bytes: %.2f of the time of those differing early (at most %.1f: %s)\n",
                    sections ? "sections" : "keys", worst, kSharedMost, worst <= kSharedMost ? "met" : "NOT met");
    }
    DeleteFileA(path.c_str());
    return sections ? 0 : 1;
}
