#include "standins/scenario/flight_file.hxx"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "standins/support/library_exports.hxx"

namespace standin::scenario {
namespace {

constexpr char kHeader[] = "appframe flight 2";
constexpr FILETYPE kTypeFlight = 39, kTypeFlightXml = 71;

// The numbers of the file in their order, and where each lives.
struct NumberField {
    const char* name;
    double STANDIN_USER_FLIGHT::*real;
    BOOL STANDIN_USER_FLIGHT::*flag;
};
constexpr NumberField kNumbers[] = {
    {"latitude", &STANDIN_USER_FLIGHT::latitude, nullptr},
    {"longitude", &STANDIN_USER_FLIGHT::longitude, nullptr},
    {"altitude", &STANDIN_USER_FLIGHT::altitude_feet, nullptr},
    {"pitch", &STANDIN_USER_FLIGHT::pitch, nullptr},
    {"bank", &STANDIN_USER_FLIGHT::bank, nullptr},
    {"heading", &STANDIN_USER_FLIGHT::heading, nullptr},
    {"airspeed", &STANDIN_USER_FLIGHT::true_airspeed, nullptr},
    {"gear", nullptr, &STANDIN_USER_FLIGHT::gear_down},
    {"flaps", nullptr, nullptr},  // the one integer that is not a switch
    {"parking_brake", nullptr, &STANDIN_USER_FLIGHT::parking_brake},
    {"throttle", &STANDIN_USER_FLIGHT::throttle, nullptr},
    {"autopilot", nullptr, &STANDIN_USER_FLIGHT::autopilot},
    {"landing_light", nullptr, &STANDIN_USER_FLIGHT::landing_light},
    {"strobes", nullptr, &STANDIN_USER_FLIGHT::strobes},
    {"elevator", &STANDIN_USER_FLIGHT::elevator, nullptr},
    {"aileron", &STANDIN_USER_FLIGHT::aileron, nullptr},
    {"rudder", &STANDIN_USER_FLIGHT::rudder, nullptr},
};

void escape(std::string& out, const std::string& text) {
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
}

bool unescape(const char* p, const char* end, size_t most, std::string* out) {
    out->clear();
    for (; p < end; ++p) {
        char c = *p;
        if (c == '\0') return false;
        if (c == '\\') {
            if (++p == end) return false;
            c = *p == '\\' ? '\\' : *p == 'n' ? '\n' : *p == 'r' ? '\r' : '\0';
            if (c == '\0') return false;
        }
        if (out->size() == most) return false;
        *out += c;
    }
    return true;
}

// A reader of the file's lines that never looks past its end.
struct Lines {
    const char* at;
    const char* end;
    // The value of the next line "name=value", without its '\n'; false when that line is not there whole.
    bool field(const char* name, const char** value, const char** value_end) {
        const size_t length = std::strlen(name);
        if (static_cast<size_t>(end - at) <= length || std::memcmp(at, name, length) != 0 || at[length] != '=')
            return false;
        const char* start = at + length + 1;
        const void* newline = std::memchr(start, '\n', static_cast<size_t>(end - start));
        if (!newline) return false;
        *value = start;
        *value_end = static_cast<const char*>(newline);
        at = *value_end + 1;
        return true;
    }
};

bool number(const char* p, const char* end, double* value) {
    char text[64];
    const size_t length = static_cast<size_t>(end - p);
    if (length == 0 || length >= sizeof text) return false;
    std::memcpy(text, p, length);
    text[length] = '\0';
    if (std::memchr(text, '\0', length)) return false;
    char* stop = nullptr;
    *value = std::strtod(text, &stop);
    return stop == text + length && std::isfinite(*value);
}

// The extension of a flight's file type (from the library's table when it is there).
const char* extension_of(FILETYPE type, char* buffer, DWORD size) {
    using Find = DWORD(__stdcall*)(FILETYPE, char*, DWORD);
    if (auto find = library_function<Find>("find_file_extension", 12); find && find(type, buffer, size) == 0)
        return buffer;
    return type == kTypeFlight ? ".flt" : type == kTypeFlightXml ? ".fxml" : "";
}

bool has_extension(const char* path) {
    const char* dot = std::strrchr(path, '.');
    return dot && !std::strchr(dot, '\\') && !std::strchr(dot, '/');
}

}  // namespace

std::string flight_file_text(const FlightFile& file) {
    std::string text = kHeader;
    text += "\ntitle=";
    escape(text, file.title);
    text += "\ndescription=";
    escape(text, file.description);
    text += "\naircraft=";
    escape(text, file.aircraft);
    text += '\n';
    for (const NumberField& f : kNumbers) {
        char line[96];
        const double value = f.real ? file.flight.*f.real : f.flag ? file.flight.*f.flag : file.flight.flaps;
        std::snprintf(line, sizeof line, "%s=%.17g\n", f.name, value);
        text += line;
    }
    return text;
}

bool flight_file_parse(const char* text, size_t size, FlightFile* file) {
    if (size > kMostFlightFileBytes) return false;
    const size_t header = sizeof kHeader - 1;
    if (size <= header || std::memcmp(text, kHeader, header) != 0 || text[header] != '\n') return false;
    Lines lines{text + header + 1, text + size};
    const char *value, *end;
    FlightFile read;
    if (!lines.field("title", &value, &end) || !unescape(value, end, kMostTitleBytes, &read.title)) return false;
    if (!lines.field("description", &value, &end) ||
        !unescape(value, end, kMostDescriptionBytes, &read.description))
        return false;
    if (!lines.field("aircraft", &value, &end) || !unescape(value, end, kMostTitleBytes, &read.aircraft)) return false;
    for (const NumberField& f : kNumbers) {
        double n = 0;
        if (!lines.field(f.name, &value, &end) || !number(value, end, &n)) return false;
        if (f.real) {
            read.flight.*f.real = n;
            continue;
        }
        if (n != std::floor(n) || std::fabs(n) > 1000) return false;  // an integer; its range is the aircraft's
        (f.flag ? read.flight.*f.flag : read.flight.flaps) = static_cast<int>(n);
    }
    if (lines.at != lines.end) return false;  // more than a flight file
    *file = read;
    return true;
}

bool flight_file_path(const char* path, FILETYPE type, char* out) {
    char buffer[32] = {};
    const char* extension = has_extension(path) ? "" : extension_of(type, buffer, sizeof buffer);
    const size_t length = std::strlen(path), added = std::strlen(extension);
    if (length == 0 || length + added >= MAX_PATH) return false;
    std::memcpy(out, path, length);
    std::memcpy(out + length, extension, added + 1);
    return true;
}

bool flight_file_write(const char* path, const FlightFile& file, SavedFiles& files) {
    const std::string text = flight_file_text(file);
    return files.write(path, text.data(), text.size());
}

bool flight_file_read(const char* path, FlightFile* file) {
    std::vector<char> text;
    return read_file_bounded(path, kMostFlightFileBytes, &text) && flight_file_parse(text.data(), text.size(), file);
}

}  // namespace standin::scenario
