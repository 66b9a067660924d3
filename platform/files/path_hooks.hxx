// Registration points of the path layer: what it needs from start-up and from
// the resource strings, filled by those layers. Until a point is filled it is
// absent: an absent string lookup finds nothing, an absent caption is the
// system's default, and without an application folder no relative name can be
// qualified.
#pragma once

#include <windows.h>

#include <string>

namespace platform {

// Looks a numbered string up: its length copied into the buffer (cut to size - 1
// and terminated), 0 when no library has it.
using ResourceStringProc = DWORD (*)(DWORD number, char* buffer, DWORD size);
void set_resource_string_proc(ResourceStringProc proc);
// The looked-up string, or 0 and an empty buffer when absent.
DWORD path_resource_string(DWORD number, char* buffer, DWORD size);

// The caption of the library's message boxes, or null.
using ApplicationCaptionProc = const char* (*)();
void set_application_caption_proc(ApplicationCaptionProc proc);
const char* application_caption();

// The application folder, ending with a backslash; set by start-up before any
// relative name is qualified. Null or empty clears it.
void set_application_folder(const char* folder);
// A copy of the folder; empty while it is not set.
std::string application_folder();

}  // namespace platform
