// The display lists with the caller's array capacity in entries (the closing
// null included); the exports pass DISPLAY_LIST_CAPACITY. Nothing is written past
// the capacity, and names that do not fit are not copied.
#pragma once

#include <cstddef>

namespace shell {

void display_devices_list(char** names, size_t capacity, int* count);
void display_modes_list(int flag, const char* adapter, char** modes, size_t capacity, int* count);

}  // namespace shell
