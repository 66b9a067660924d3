// Splitting a list into fields in place: blanks around a field are cut and a
// backslash takes the next character literally (so "\," stays in the field).
#include "appframe/strings.h"
#include "platform/strings/lead_bytes.hxx"

namespace platform {

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

void split_fields(char* text, SUBSTRING* fields, DWORD count, char delimiter, const LeadBytes& lead) {
    char* read = text;
    for (DWORD f = 0; f < count; ++f) {
        while (is_blank(*read)) ++read;
        char* const start = read;
        char* write = start;
        char* kept_end = start;  // just after the last character that is not a trailing blank
        while (*read && *read != delimiter) {
            bool escaped = false;
            if (*read == '\\') {
                ++read;
                if (!*read) break;
                escaped = true;
            }
            const bool blank = !escaped && is_blank(*read);
            const bool pair = lead.is_lead(static_cast<unsigned char>(*read)) && read[1];
            *write++ = *read++;
            if (pair) *write++ = *read++;
            if (!blank) kept_end = write;
        }
        const bool at_delimiter = *read != '\0';
        *kept_end = '\0';
        fields[f].text = start;
        fields[f].length = static_cast<DWORD>(kept_end - start);
        if (at_delimiter) ++read;
    }
}

}  // namespace platform

APPFRAME_API void APPFRAME_CALL parse_substrings_delimiter(char* text, SUBSTRING* fields, DWORD count,
                                                          char delimiter) {
    platform::split_fields(text, fields, count, delimiter, platform::LeadBytes::process());
}

APPFRAME_API void APPFRAME_CALL parse_substrings(char* text, SUBSTRING* fields, DWORD count) {
    parse_substrings_delimiter(text, fields, count, ',');
}
