// The stand-in's world: facilities.txt read once at start (data/README.md gives
// its format), bounded and checked line by line; a damaged file leaves none.
#include "standins/facilities/world.hxx"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

#include "modules/aircraft.h"
#include "standins/support/earth.hxx"

namespace facilities_world {
namespace {

constexpr size_t kMostFileBytes = 4 << 20;
constexpr size_t kMostLineBytes = 256;
constexpr size_t kMostFacilities = 100000;
using standin::distance_meters;
// Variables and units of the user aircraft's position.
constexpr DWORD kVariableLatitude = 139, kVariableLongitude = 140;
constexpr int kUnitsDegrees = 65;

std::vector<unsigned char> g_records[FACILITY_KIND_COUNT];

bool number(const std::string& text, double low, double high, double* value) {
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == 0 && std::isfinite(*value) && *value >= low && *value <= high;
}
bool word(const std::string& text, DWORD* value) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    *value = static_cast<DWORD>(v);
    return v <= 0xFFFFFFFFull;
}
bool ident(const std::string& text, char out[8]) {
    if (text.empty() || text.size() > 8) return false;
    for (char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    std::memset(out, 0, 8);
    std::memcpy(out, text.data(), text.size());
    return true;
}

// One line's facility: its kind and record; false when the line does not read as one.
bool parse(const std::vector<std::string>& f, int* kind, std::vector<unsigned char>* record) {
    static const char kLetters[] = "AWNVT";  // in kind order
    static const size_t kFields[FACILITY_KIND_COUNT] = {5, 6, 7, 8, 8};
    if (f.empty() || f[0].size() != 1 || !std::strchr(kLetters, f[0][0])) return false;
    *kind = static_cast<int>(std::strchr(kLetters, f[0][0]) - kLetters);
    if (f.size() != kFields[*kind]) return false;
    FACILITY_VOR_ID r{};  // the largest record; the others are its first bytes
    DWORD w[3] = {};
    if (!ident(f[1], r.ident) || !number(f[2], -90, 90, &r.latitude) || !number(f[3], -180, 180, &r.longitude) ||
        !number(f[4], -1000, 10000, &r.altitude))
        return false;
    for (size_t i = 5; i < f.size(); ++i)
        if (!word(f[i], &w[i - 5])) return false;
    switch (*kind) {
        case FACILITY_KIND_WAYPOINT: r.w1 = w[0]; break;                     // kind
        case FACILITY_KIND_NDB: r.w1 = w[0], r.w2_flags = w[1]; break;       // kind, frequency
        case FACILITY_KIND_VOR: r.w1 = w[0], r.w2_flags = w[1], r.w3 = w[2]; break;  // kind, flags, frequency
        case FACILITY_KIND_TACAN: r.w1 = w[0], r.w2_flags = w[1], r.w3 = w[2]; break;  // channel, band, flags
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(&r);
    record->assign(bytes, bytes + kRecordSize[*kind]);
    return true;
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = line.find_first_not_of(" \t\r", at)) != std::string::npos) {
        const size_t end = line.find_first_of(" \t\r", at);
        out.push_back(line.substr(at, end - at));
        at = end;
    }
    return out;
}

std::string counts_text() {
    static const char* const kNames[FACILITY_KIND_COUNT] = {"airports", "waypoints", "NDBs", "VORs", "TACANs"};
    std::string text;
    for (int kind = 0; kind < FACILITY_KIND_COUNT; ++kind)
        text += (kind ? ", " : "") + std::to_string(count(kind)) + " " + kNames[kind];
    return text;
}

// No world, and the line that says why.
bool refused(const std::string& why, std::string* line) {
    for (auto& list : g_records) list.clear();
    *line = "facilities: no facilities: " + why;
    return false;
}

}  // namespace

const std::vector<unsigned char>& records(int kind) { return g_records[kind]; }
size_t count(int kind) { return g_records[kind].size() / kRecordSize[kind]; }

bool parse_world(std::string_view bytes, const std::string& source, std::string* line) {
    for (auto& list : g_records) list.clear();
    std::vector<unsigned char> read[FACILITY_KIND_COUNT];
    const auto refuse = [&](const std::string& why) { return refused(source + why, line); };
    if (bytes.size() > kMostFileBytes) return refuse(" is larger than 4 MiB");
    size_t number = 0, facilities = 0;
    // Lines end at "\n"; a last line without one is a line too.
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = std::min(bytes.find('\n', at), bytes.size());
        const std::string_view text = bytes.substr(at, end - at);
        at = end + 1;
        ++number;
        if (text.size() > kMostLineBytes) return refuse(" line " + std::to_string(number) + " is too long");
        const std::vector<std::string> f = fields(std::string(text));
        if (f.empty() || f[0][0] == '#') continue;
        int kind = 0;
        std::vector<unsigned char> record;
        if (!parse(f, &kind, &record)) return refuse(" line " + std::to_string(number) + " is not a facility");
        if (++facilities > kMostFacilities) return refuse(" holds more than 100000 facilities");
        read[kind].insert(read[kind].end(), record.begin(), record.end());
    }
    for (int kind = 0; kind < FACILITY_KIND_COUNT; ++kind) g_records[kind].swap(read[kind]);
    *line = "facilities: " + counts_text() + " from " + source;
    return true;
}

bool load(const std::string& path, std::string* line) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return refused(path + " cannot be read", line);
    const std::streamoff size = file.tellg();
    if (size > static_cast<std::streamoff>(kMostFileBytes)) return refused(path + " is larger than 4 MiB", line);
    std::string bytes(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    file.seekg(0);
    if (size < 0 || !file.read(bytes.data(), size)) return refused(path + " cannot be read", line);
    return parse_world(bytes, path, line);
}

std::string default_path() {
    HMODULE module = nullptr;
    char path[MAX_PATH] = {};
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&default_path), &module);
    const DWORD n = GetModuleFileNameA(module, path, sizeof path);
    std::string folder(path, n < sizeof path ? n : 0);
    const size_t slash = folder.find_last_of("\\/");
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
    return folder + "facilities.txt";
}

bool user_position(double* latitude, double* longitude) {
    IAircraftContainer* user = UserContainerGet();
    ISimObject* object = user ? user->GetSimObject() : nullptr;
    return object && object->ReadNumber(kVariableLatitude, kUnitsDegrees, latitude, 0) == 0 &&
           object->ReadNumber(kVariableLongitude, kUnitsDegrees, longitude, 0) == 0 && std::isfinite(*latitude) &&
           std::isfinite(*longitude);
}

std::vector<size_t> in_reach(int kind, double latitude, double longitude) {
    std::vector<size_t> found;
    const size_t size = kRecordSize[kind];
    for (size_t i = 0; i < count(kind); ++i) {
        double at[2];
        std::memcpy(at, g_records[kind].data() + i * size + 8, sizeof at);
        if (distance_meters(latitude, longitude, at[0], at[1]) <= kReachMeters) found.push_back(i);
    }
    return found;
}

}  // namespace facilities_world
