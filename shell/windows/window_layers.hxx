// The z-order lists of open AWINDs: one layer per key, layers sorted from the
// highest key to the lowest, index 0 of a layer its topmost window.
#pragma once

#include "appframe/windows.h"
#include "platform/containers/growable_array.hxx"

namespace shell {

struct WINDOWLAYER {
    AWIND** items;
    int capacity;
    int count;
    DWORD key;
};

using LayerTable = platform::GrowableArray<WINDOWLAYER>;

// The table; empty (no storage) while no window is open.
const LayerTable& window_layers();
// Scratch regions of the table (0 accumulates covers, 1 holds one rectangle);
// made on demand, deleted with the table's last layer.
HRGN layer_scratch_region(int which);

// Puts the record at index 0 of the layer of its key, making the layer if needed.
void window_order_add(AWIND* window);
// Takes the record out of its layer; an emptied layer goes, and with the last
// layer the table's storage and scratch regions.
void window_order_remove(AWIND* window);
// Stacks the child windows of every active device in layer order and computes
// each covering window's cover region.
void window_order_apply();

}  // namespace shell
