// Internal operations of the path layer used by the file, configuration and
// cabinet functions.
#pragma once

#include <windows.h>

#include "appframe/paths.h"

namespace platform {

// The first registered file type.
constexpr FILETYPE kFirstRegisteredFileType = 79;

// Extension text to file type (the text is upper-cased in place): 0 for the
// empty text, -1 with the out value untouched when unknown.
DWORD file_type_find(char* extension, FILETYPE* type);
// Frees every registered extension; the list is empty afterwards.
void file_types_free();

// Name plus the type's extension into a MAX_PATH buffer, unless the name already
// ends with it; -1 when it does not fit.
DWORD file_name_add_extension(char* buffer, const char* name, FILETYPE type);

// Removes one trailing backslash (a whole last character) from the text.
void path_strip_trailing_backslash(char* text);
// Appends a part to a path under construction: preceded by a backslash when
// the path is not empty and the part does not begin with one; cut to size.
void path_append_part(char* path, DWORD size, const char* part);
// A part given as a text or (pointer value below 0x10000) a resource-string number.
const char* path_part_text(const char* part, char* scratch, DWORD scratch_size);

// Shows the numbered message (with the detail on a line of its own) and ends the process with exit code 1.
[[noreturn]] void fatal_file_error(DWORD message, const char* detail);

}  // namespace platform
