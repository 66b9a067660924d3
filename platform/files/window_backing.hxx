// The file stream behind a buffered read window. It remembers the file's
// position, so that the window's refills, each of which seeks to where the
// last one ended, do not cost a system call on every 4096 bytes.
#pragma once

#include <objidl.h>

namespace platform {

// Takes over the caller's reference on the file stream; null when out of memory
// (the reference is then still the caller's).
IStream* window_backing_create(IStream* file);

}  // namespace platform
