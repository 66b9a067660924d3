// Reading VelaLink.ini through the configuration functions, which are dropped
// from their cache first: the user may have edited the file since the last start.
#include "velalink/transport/trace/trace_settings.hxx"

#include <knownfolders.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "appframe/configuration.h"
#include "appframe/paths.h"

namespace velalink {
namespace {

constexpr const char* kSection = "VelaLink";
constexpr DWORD kValueSize = 260;
constexpr DWORD kIndexSize = 10;  // at most nine digits
constexpr DWORD kSettingsPathSize = 261;

std::string g_path_override;

struct SettingsFile {
    const char* path;

    std::string value(const char* key, DWORD size) const {
        char text[kValueSize] = {};
        configuration_string_get_private(kSection, key, text, size, path, FILETYPE_NONE);
        return text;
    }
    bool boolean(const char* key) const { return trace_boolean_word(value(key, kValueSize).c_str()); }
};

// The number in an index key, by the C runtime's decimal conversion.
DWORD index_number(const std::string& text) { return static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 10)); }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
// The caller has checked the format with trace_file_format_usable.
void format_file_name(char* out, const char* format, DWORD index) {
    std::snprintf(out, kTraceFileNameSize, format, index);
}
#pragma GCC diagnostic pop

// The trace file's name from the `file` value and the rotation keys; writes the next index back.
void form_file_name(const SettingsFile& ini, const std::string& format, TraceSettings& settings) {
    const std::string next = ini.value("file_next_index", kIndexSize);
    DWORD index = 0;
    const bool rotating = !next.empty();
    DWORD max_index = 0xFFFFFFFF;
    if (rotating) {
        index = index_number(next);
        const std::string max_text = ini.value("file_max_index", kIndexSize);
        if (!max_text.empty()) max_index = index_number(max_text);
        if (index > max_index) index = 0;
    }
    format_file_name(settings.file_name, format.c_str(), index);
    settings.file_on = true;
    if (!rotating) return;
    // Unsigned: an index of 0xFFFFFFFF ("-1") wraps to 0 as well.
    const DWORD following = index + 1 > max_index ? 0 : index + 1;
    char text[16];
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(following));
    configuration_string_set_private(kSection, "file_next_index", text, ini.path, FILETYPE_NONE);
}

}  // namespace

bool trace_boolean_word(const char* text) {
    for (const char* word : {"ON", "YES", "OK", "TRUE", "1"})
        if (lstrcmpiA(text, word) == 0) return true;
    return false;
}

TraceLevel trace_level_word(const char* text) {
    static const char* const kWords[] = {"VERBOSE", "NORMAL", "WARNING", "ERROR", "FATAL"};
    for (int level = 0; level < 5; ++level)
        if (lstrcmpiA(text, kWords[level]) == 0) return static_cast<TraceLevel>(level);
    return TRACE_LEVEL_OFF;
}

bool trace_file_format_usable(const char* format) {
    int conversions = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        if (*++p == '%') continue;
        p += std::strspn(p, "-+ #0");
        p += std::strspn(p, "0123456789");
        if (*p == '.') p += 1 + std::strspn(p + 1, "0123456789");
        if (*p == 'h' || *p == 'l') p += p[1] == p[0] && *p == 'h' ? 2 : 1;
        if (!*p || !std::strchr("diuxXo", *p) || ++conversions > 1) return false;
    }
    return true;
}

TraceSettings trace_settings_read(const char* path) {
    TraceSettings settings;
    configuration_flush(path, FILETYPE_NONE);
    const SettingsFile ini{path};
    settings.console = ini.boolean("console");
    if (settings.console) settings.redirect_stdout = ini.boolean("RedirectStdOutToConsole");
    const std::string file = ini.value("file", kValueSize);
    if (!file.empty() && trace_file_format_usable(file.c_str())) form_file_name(ini, file, settings);
    settings.debugger_output = ini.boolean("OutputDebugString");
    settings.level = trace_level_word(ini.value("Level", kValueSize).c_str());
    return settings;
}

std::string trace_settings_path() {
    if (!g_path_override.empty()) return g_path_override;
    char path[kSettingsPathSize] = {};
    if (file_shell_path_make(FOLDERID_Documents, 0, path, sizeof path, nullptr, "VelaLink.ini") != 0) return {};
    return path;
}

void trace_settings_path_set(const char* path) { g_path_override = path ? path : ""; }

}  // namespace velalink
