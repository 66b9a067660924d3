// The access list that add_user_write_permission writes, for its tests.
#pragma once

#include <windows.h>

namespace platform {

// The existing list merged with one entry granting Authenticated Users read,
// write, execute and delete rights, inherited by sub-folders and files. A Win32
// error code; on success the caller frees the new list with LocalFree.
DWORD user_write_access_list(PACL existing, PACL* merged);

}  // namespace platform
