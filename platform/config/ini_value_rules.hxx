// The rules the string getters apply to a value read from an INI document:
// references to the file's [Strings] section, then doubled quotes.
#pragma once

#include <windows.h>

namespace platform {

// Files of this type give their values as written.
constexpr int kFileTypeVerbatim = 47;
// Replacements one reference of a value may lead to, counting those inside
// its replacement texts; a chain of references that loops ends here.
constexpr int kMaxReferenceReplacements = 32;

// Replaces every %name% that names a non-empty [Strings] entry of the file,
// in text (a buffer of size bytes).
void expand_setting_variables(const char* file_name, char* text, DWORD size);

// Turns every pair of adjacent double quotes into one; returns the new length.
DWORD collapse_quote_pairs(char* text);

// Applies both rules to a value GetString delivered into text with the given
// result, unless the file type keeps values as written; returns the length.
DWORD apply_value_rules(const char* file_name, int file_type, char* text, DWORD size, DWORD delivered);

}  // namespace platform
