#include "shell/windows/awind_data.hxx"

#include <new>

#include "shell/windows/window_life.hxx"

namespace shell {

// Mouse rectangle lists: entries of 20 bytes, grown 32 at a time.
constexpr LONG kMouseTableStep = 32;
constexpr DWORD kMouseEntryLength = 20;

AWINDDATA* awind_data_create() {
    auto* data = new (std::nothrow) AWINDDATA{};
    if (!data) return nullptr;
    data->dirty_region = CreateRectRgn(0, 0, 0, 0);
    data->cover_region = CreateRectRgn(0, 0, 0, 0);
    data->mouse_table.grow_step = kMouseTableStep;
    data->mouse_table.entry_length = kMouseEntryLength;
    return data;
}

void awind_data_destroy(AWIND* window) {
    AWINDDATA* data = data_of(window);
    if (!data) return;
    window->private_data = nullptr;
    if (!window_block_defer(data)) awind_data_free(data);
}

void awind_data_free(AWINDDATA* data) {
    if (data->dirty_region) DeleteObject(data->dirty_region);
    if (data->cover_region) DeleteObject(data->cover_region);
    table_deinit(&data->mouse_table);
    delete data;
}

}  // namespace shell
