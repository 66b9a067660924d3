// The text form of a GUID: "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" or the same without braces.
#pragma once

namespace platform {

// Stores the 16 bytes in the memory layout of a GUID; true on success. A bad
// digit fails the parse with the bytes before it already written.
bool string_to_guid(void* guid, const char* text);

}  // namespace platform
