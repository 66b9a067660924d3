#include "platform/config/ini_value_rules.hxx"

#include <algorithm>
#include <cstring>
#include <string>

#include "appframe/strings.h"

namespace platform {

namespace {

constexpr DWORD kLookupSize = 2048;
constexpr DWORD kQuotedNameSize = 512;

// The [Strings] entry for name, read by the system's own profile rules; then the
// entry for the name in double quotes. False when both are empty.
bool look_up_string(const char* file_name, const std::string& name, char* out) {
    if (GetPrivateProfileStringA("Strings", name.c_str(), "", out, kLookupSize, file_name) > 0) return true;
    if (name.size() + 3 > kQuotedNameSize) return false;
    const std::string quoted = '"' + name + '"';
    return GetPrivateProfileStringA("Strings", quoted.c_str(), "", out, kLookupSize, file_name) > 0;
}

}  // namespace

void expand_setting_variables(const char* file_name, char* text, DWORD size) {
    char replacement[kLookupSize];
    char joined[kLookupSize];
    DWORD scan = 0;
    // Text before expansion_end came from replacements of the reference being
    // followed; chain counts the replacements made for it.
    DWORD expansion_end = 0;
    int chain = 0;
    for (;;) {
        // "%" is never a trail byte, so a byte search finds whole characters.
        char* open = std::strchr(text + scan, '%');
        if (!open) return;
        char* close = std::strchr(open + 1, '%');
        if (!close) return;
        const DWORD start = static_cast<DWORD>(open - text);
        const DWORD after = static_cast<DWORD>(close - text) + 1;
        const bool nested = start < expansion_end;
        const int count = nested ? chain + 1 : 1;
        if (count > kMaxReferenceReplacements ||
            !look_up_string(file_name, std::string(open + 1, close), replacement)) {
            scan = after;  // left as written; its closing "%" opens nothing
            continue;
        }
        string_copy_n(joined, replacement, kLookupSize);
        const DWORD replacement_length = static_cast<DWORD>(std::strlen(joined));
        string_copy_n(joined + replacement_length, close + 1, kLookupSize - replacement_length);
        string_copy_n(open, joined, size - start);
        const DWORD length = static_cast<DWORD>(std::strlen(text));
        const DWORD inserted = std::min(replacement_length, length - start);
        const long shifted = static_cast<long>(expansion_end) + static_cast<long>(inserted) -
                             static_cast<long>(after - start);
        expansion_end = start + inserted;
        if (nested && shifted > static_cast<long>(expansion_end)) expansion_end = static_cast<DWORD>(shifted);
        expansion_end = std::min(expansion_end, length);
        chain = count;
        scan = start;
    }
}

DWORD collapse_quote_pairs(char* text) {
    DWORD write = 0;
    for (DWORD read = 0; text[read]; ++read) {
        text[write++] = text[read];
        if (text[read] == '"' && text[read + 1] == '"') ++read;
    }
    text[write] = '\0';
    return write;
}

DWORD apply_value_rules(const char* file_name, int file_type, char* text, DWORD size, DWORD delivered) {
    if (delivered == 0 || file_type == kFileTypeVerbatim) return delivered;
    expand_setting_variables(file_name, text, size);
    return collapse_quote_pairs(text);
}

}  // namespace platform
