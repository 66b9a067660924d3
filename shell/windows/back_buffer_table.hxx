// The table of shared back buffers, by surface id.
#pragma once

#include "appframe/tables.h"
#include "appframe/windows.h"

namespace shell {

struct SHAREDBUFFER {
    DWORD surface_id;
    IMAGE image;    // the shared geometry and pixels
    TABLE members;  // AWIND pointers
};

SHAREDBUFFER* shared_buffer_find(DWORD surface_id);
// The i-th member into window; null past the last.
SHAREDBUFFER* shared_buffer_member(SHAREDBUFFER* record, LONG i, AWIND** window);

}  // namespace shell
