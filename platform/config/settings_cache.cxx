// The settings cache: five parsed documents in most-recently-used order, and the
// last lookup, which answers a repeated (name, type) without qualifying the name.
#include <cstring>

#include "platform/config/configuration.hxx"

namespace platform {
namespace {

constexpr int kSlots = 5;

// The filled slots are always the first ones; slot 0 is the newest.
IniFile* g_slots[kSlots];

struct LastLookup {
    char raw[MAX_PATH];  // the name as the caller gave it, cut to MAX_PATH
    bool settings_file;  // the caller gave no name
    FILETYPE type;
    IniFile* document;
};
LastLookup g_last{{}, false, -1, nullptr};

void forget_last_lookup() { g_last = LastLookup{{}, false, -1, nullptr}; }

bool last_lookup_matches(const char* file, FILETYPE type) {
    if (!g_last.document || g_last.type != type) return false;
    // A null name and an empty one are different files: only the null name is the settings file.
    if (!file) return g_last.settings_file;
    return !g_last.settings_file && std::strcmp(g_last.raw, file) == 0;
}

int find_slot(const char* full_name) {
    for (int i = 0; i < kSlots && g_slots[i]; ++i)
        if (lstrcmpiA(g_slots[i]->GetFileName(), full_name) == 0) return i;
    return -1;
}

int filled_slots() {
    int n = 0;
    while (n < kSlots && g_slots[n]) ++n;
    return n;
}

// Makes the system write out its cached copy of the file before we read the file ourselves.
void flush_system_copy(const char* full_name) {
    if (full_name[0]) WritePrivateProfileStringA(nullptr, nullptr, nullptr, full_name);
}

}  // namespace

IniFile* settings_cache_get(const char* file, FILETYPE type) {
    if (last_lookup_matches(file, type)) return g_last.document;
    char full_name[MAX_PATH];
    configuration_full_name(file, type, full_name);
    IniFile* document = nullptr;
    int found = find_slot(full_name);
    if (found >= 0) {
        document = g_slots[found];
        std::memmove(&g_slots[1], &g_slots[0], found * sizeof g_slots[0]);
    } else {
        flush_system_copy(full_name);
        document = IniFile_Create(full_name);
        if (!document) return nullptr;
        int used = filled_slots();
        if (used == kSlots) {
            if (g_last.document == g_slots[kSlots - 1]) forget_last_lookup();
            delete g_slots[kSlots - 1];
            used = kSlots - 1;
        }
        std::memmove(&g_slots[1], &g_slots[0], used * sizeof g_slots[0]);
    }
    g_slots[0] = document;
    lstrcpynA(g_last.raw, file ? file : "", MAX_PATH);
    g_last.settings_file = file == nullptr;
    g_last.type = type;
    g_last.document = document;
    return document;
}

void settings_cache_drop(const char* file, FILETYPE type) {
    char full_name[MAX_PATH];
    configuration_full_name(file, type, full_name);
    int found = find_slot(full_name);
    if (found < 0) return;
    if (g_last.document == g_slots[found]) forget_last_lookup();
    delete g_slots[found];
    std::memmove(&g_slots[found], &g_slots[found + 1], (kSlots - 1 - found) * sizeof g_slots[0]);
    g_slots[kSlots - 1] = nullptr;
}

void settings_cache_clear() {
    CriticalSectionLock guard(configuration_lock());
    for (IniFile*& document : g_slots) {
        delete document;
        document = nullptr;
    }
    forget_last_lookup();
}

}  // namespace platform
