// Fixed-size string fields of client records must hold their NUL inside the field.
#pragma once

#include <windows.h>

#include <cstdint>

namespace velalink {

// S_OK when a NUL lies among the first bound bytes of field, length then being
// the bytes before it; E_INVALIDARG when none does or bound is 0 (length 0).
HRESULT bounded_string_length(const char* field, uint32_t bound, uint32_t* length);

}  // namespace velalink
