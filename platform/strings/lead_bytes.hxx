// Double-byte awareness of the string helpers: which bytes of a code page
// start a two-byte character.
#pragma once

#include <windows.h>

#include "appframe/strings.h"

namespace platform {

class LeadBytes {
public:
    explicit LeadBytes(UINT code_page);
    // The process's ANSI code page, read once.
    static const LeadBytes& process();

    bool any() const { return any_; }
    bool is_lead(unsigned char c) const { return lead_[c]; }

private:
    bool lead_[256] = {};
    bool any_ = false;
};

// string_copy_n and parse_substrings_delimiter for a given code page.
char* copy_n(char* destination, const char* source, DWORD size, const LeadBytes& lead);
void split_fields(char* text, SUBSTRING* fields, DWORD count, char delimiter, const LeadBytes& lead);

}  // namespace platform
