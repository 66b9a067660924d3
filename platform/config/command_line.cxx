#include "platform/config/command_line.hxx"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {
namespace {

struct SwitchDefinition {
    const char* name;
    SWITCHTYPE type;
};

// In index order; records 31 to 33 are unused and match nothing.
constexpr SwitchDefinition kSwitches[COMMAND_LINE_SWITCH_COUNT] = {
    {"", SWITCHTYPE_TEXT},
    {"FLT", SWITCHTYPE_TEXT},
    {"FXML", SWITCHTYPE_TEXT},
    {"CFG", SWITCHTYPE_TEXT},
    {"NET", SWITCHTYPE_TEXT},
    {"INDEX", SWITCHTYPE_FLAG},
    {"SAFEMODE", SWITCHTYPE_FLAG},
    {"OBJECTLIST", SWITCHTYPE_FLAG},
    {"TESTTOOL", SWITCHTYPE_TEXT},
    {"RATE", SWITCHTYPE_TEXT},
    {"DUR", SWITCHTYPE_TEXT},
    {"LOP", SWITCHTYPE_TEXT},
    {"SWREND", SWITCHTYPE_FLAG},
    {"RESETINI", SWITCHTYPE_FLAG},
    {"UNITTEST", SWITCHTYPE_TEXT},
    {"DEBUG_UI", SWITCHTYPE_FLAG},
    {"MV", SWITCHTYPE_TEXT},
    {"MODELPATH", SWITCHTYPE_TEXT},
    {"TEXTUREPATH", SWITCHTYPE_TEXT},
    {"VERBOSE", SWITCHTYPE_FLAG},
    {"MANUALLOAD", SWITCHTYPE_FLAG},
    {"RESETTRUST", SWITCHTYPE_FLAG},
    {"NOPOOL", SWITCHTYPE_FLAG},
    {"KIOSKMODE", SWITCHTYPE_FLAG},
    {"MP", SWITCHTYPE_TEXT},
    {"MPJOIN", SWITCHTYPE_FLAG},
    {"MPPLAYER", SWITCHTYPE_TEXT},
    {"SCENERY", SWITCHTYPE_TEXT},
    {"CFGDIR", SWITCHTYPE_TEXT},
    {"STAGEWRIGHT", SWITCHTYPE_FLAG},
    {"OPENLF", SWITCHTYPE_FLAG},
    {"", SWITCHTYPE_TEXT},
    {"", SWITCHTYPE_TEXT},
    {"", SWITCHTYPE_TEXT},
    {"CONFIGURE", SWITCHTYPE_TEXT},
    {"DELETEDOCUMENTS", SWITCHTYPE_FLAG},
    {"DELETEGENERATED", SWITCHTYPE_FLAG},
    {"DELETESHADERCACHE", SWITCHTYPE_FLAG},
};

// Names and types set, everything else 0: the state before any parse.
constexpr std::array<SwitchRecord, COMMAND_LINE_SWITCH_COUNT> initial_table() {
    std::array<SwitchRecord, COMMAND_LINE_SWITCH_COUNT> table{};
    for (DWORD i = 0; i < COMMAND_LINE_SWITCH_COUNT; ++i) {
        for (DWORD c = 0; kSwitches[i].name[c]; ++c) table[i].name[c] = kSwitches[i].name[c];
        table[i].type = kSwitches[i].type;
    }
    return table;
}
constexpr std::array<SwitchRecord, COMMAND_LINE_SWITCH_COUNT> kInitialTable = initial_table();

constinit std::array<SwitchRecord, COMMAND_LINE_SWITCH_COUNT> g_table = kInitialTable;

void table_reset() { g_table = kInitialTable; }

void copy_value_text(SwitchRecord& record, const char* text) {
    std::strncpy(reinterpret_cast<char*>(record.value), text, kSwitchValueSize - 1);
    record.value[kSwitchValueSize - 1] = '\0';
}

// One command-line word: a switch ("-name[:value]" or "/name[:value]") or a free argument.
struct SplitArgument {
    bool is_switch = false;
    std::string name;
    const char* value = nullptr;  // null: no value
};

SplitArgument split_switch_argument(const char* argument) {
    SplitArgument split;
    if (argument[0] != '-' && argument[0] != '/') return split;
    split.is_switch = true;
    const char* name = argument + 1;
    const char* colon = std::strchr(name, ':');
    split.name.assign(name, colon ? colon - name : std::strlen(name));
    if (colon && colon[1] != '\0') split.value = colon + 1;
    return split;
}

// The first record whose name begins with the typed name, ignoring case; -1 for none.
int find_switch(const std::string& typed) {
    for (DWORD i = 1; i < COMMAND_LINE_SWITCH_COUNT; ++i) {
        const char* name = g_table[i].name;
        if (std::strlen(name) >= typed.size() && _strnicmp(name, typed.c_str(), typed.size()) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

void switch_value_set(SwitchRecord& record, const char* value) {
    record.given = 1;
    if (!value) return;
    switch (record.type) {
        case SWITCHTYPE_TEXT: copy_value_text(record, value); break;
        case SWITCHTYPE_INTEGER: {
            int number = std::atoi(value);
            std::memcpy(record.value, &number, sizeof number);
            break;
        }
        case SWITCHTYPE_FLOATING: {
            double number = std::atof(value);
            std::memcpy(record.value, &number, sizeof number);
            break;
        }
        default: return;  // a flag stores no value
    }
    record.has_value = 1;
}

// The record of a given switch with a stored value of the wanted type, or null.
const SwitchRecord* valued_switch(DWORD index, SWITCHTYPE type) {
    if (index >= COMMAND_LINE_SWITCH_COUNT) return nullptr;
    const SwitchRecord& record = g_table[index];
    return record.given && record.has_value && record.type == static_cast<DWORD>(type) ? &record : nullptr;
}

}  // namespace

DWORD parse_command_line(int argc, const char* const* argv) {
    table_reset();
    int last_matched = 0;
    for (int i = 1; i < argc; ++i) {
        SplitArgument split = split_switch_argument(argv[i]);
        if (!split.is_switch) {
            if (last_matched) break;
            continue;
        }
        if (split.name.empty()) continue;
        int index = find_switch(split.name);
        if (index < 0) continue;
        switch_value_set(g_table[index], split.value);
        last_matched = i;
    }
    std::string free_text;
    for (int i = last_matched + 1; i < argc; ++i) {
        if (!free_text.empty()) free_text += ' ';
        free_text += argv[i];
    }
    if (last_matched + 1 < argc) {
        copy_value_text(g_table[kSwitchFreeArguments], free_text.c_str());
        g_table[kSwitchFreeArguments].given = 1;
        g_table[kSwitchFreeArguments].has_value = 1;
    }
    return 0;
}

DWORD parse_command_line() {
    if (!__argv) return parse_command_line(0, nullptr);
    return parse_command_line(__argc, __argv);
}

DWORD command_line_table_get(SwitchRecord* buffer, DWORD count) {
    if (!buffer || count != COMMAND_LINE_SWITCH_COUNT) return APPFRAME_FAIL;
    std::memcpy(buffer, g_table.data(), sizeof g_table);
    return 0;
}

DWORD command_line_table_set(const SwitchRecord* buffer, DWORD count) {
    if (!buffer || count != COMMAND_LINE_SWITCH_COUNT) return APPFRAME_FAIL;
    for (DWORD i = 0; i < COMMAND_LINE_SWITCH_COUNT; ++i) {
        SwitchRecord& record = g_table[i];
        record.given = buffer[i].given;
        record.has_value = buffer[i].has_value;
        std::memcpy(record.value, buffer[i].value, kSwitchValueSize);
        record.value[kSwitchValueSize - 1] = '\0';
    }
    return 0;
}

bool command_line_handover_accept(const COPYDATASTRUCT& data) {
    if (data.dwData != kCopyDataCommandLineTag || !data.lpData || data.cbData != kCopyDataCommandLineBytes)
        return false;
    return command_line_table_set(static_cast<const SwitchRecord*>(data.lpData), COMMAND_LINE_SWITCH_COUNT) == 0;
}

}  // namespace platform

using platform::g_table;

APPFRAME_API SWITCH_ENUM APPFRAME_CALL command_line_switch_exists(DWORD index) {
    if (index >= COMMAND_LINE_SWITCH_COUNT) return SWITCH_BAD_INDEX;
    const platform::SwitchRecord& record = g_table[index];
    if (!record.given) return SWITCH_NOT_GIVEN;
    return record.has_value ? SWITCH_GIVEN_WITH_VALUE : SWITCH_GIVEN;
}

APPFRAME_API DWORD APPFRAME_CALL command_line_string_get(DWORD index, char* buffer, DWORD size) {
    const platform::SwitchRecord* record = platform::valued_switch(index, SWITCHTYPE_TEXT);
    if (!record || !buffer || size == 0) return APPFRAME_FAIL;
    const char* text = reinterpret_cast<const char*>(record->value);
    size_t length = strnlen(text, platform::kSwitchValueSize - 1);
    if (length >= size) length = size - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return 0;
}

APPFRAME_API DWORD APPFRAME_CALL command_line_int_get(DWORD index, DWORD* value) {
    const platform::SwitchRecord* record = platform::valued_switch(index, SWITCHTYPE_INTEGER);
    if (!record || !value) return APPFRAME_FAIL;
    std::memcpy(value, record->value, sizeof *value);
    return 0;
}

APPFRAME_API DWORD APPFRAME_CALL command_line_float_get(DWORD index, double* value) {
    const platform::SwitchRecord* record = platform::valued_switch(index, SWITCHTYPE_FLOATING);
    if (!record || !value) return APPFRAME_FAIL;
    std::memcpy(value, record->value, sizeof *value);
    return 0;
}

APPFRAME_API DWORD APPFRAME_CALL command_line_switch_clear(DWORD index) {
    if (index >= COMMAND_LINE_SWITCH_COUNT) return APPFRAME_FAIL;
    g_table[index].given = 0;
    g_table[index].has_value = 0;
    return 0;
}
