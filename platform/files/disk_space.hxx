#pragma once

#include <windows.h>

namespace platform {

// The root folder the disk-space queries take for a qualified path ("C:\",
// "\\server\share\"); false when the path has none.
bool disk_space_root(const char* path, char (&root)[MAX_PATH]);

}  // namespace platform
