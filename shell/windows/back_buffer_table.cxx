// The shared back buffers: one record per surface id with the windows that
// show it, from the first member's registration to the last one's release.
#include "appframe/tables.h"
#include "shell/application/application_seams.hxx"
#include "shell/windows/back_buffer.hxx"
#include "shell/windows/back_buffer_table.hxx"
#include "shell/windows/child_window.hxx"

namespace shell {
namespace {

constexpr LONG kMemberStep = 32;
constexpr LONG kTableStep = 8;

TABLE g_shared{0, 0, kTableStep, sizeof(SHAREDBUFFER), 0, 0, nullptr};

AWIND** member_at(SHAREDBUFFER* record, LONG i) {
    return static_cast<AWIND**>(table_find_index(&record->members, static_cast<DWORD>(i)));
}

LONG member_index(SHAREDBUFFER* record, AWIND* window) {
    for (LONG i = 0; i < record->members.count; ++i)
        if (*member_at(record, i) == window) return i;
    return -1;
}

void release_record(SHAREDBUFFER* record) {
    table_deinit(&record->members);
    table_delete_entry(&g_shared, record);
}

// Filled at load so that shut-down reaches the table.
const bool g_seam_filled = [] {
    application_seams().back_buffer_table_free = &back_buffer_table_free;
    return true;
}();

}  // namespace

HDC buffer_memory_dc() {
    static HDC dc = CreateCompatibleDC(nullptr);
    return dc;
}

SHAREDBUFFER* shared_buffer_find(DWORD surface_id) {
    for (LONG i = 0; i < g_shared.count; ++i) {
        auto* record = static_cast<SHAREDBUFFER*>(table_find_index(&g_shared, static_cast<DWORD>(i)));
        if (record && record->surface_id == surface_id) return record;
    }
    return nullptr;
}

SHAREDBUFFER* shared_buffer_member(SHAREDBUFFER* record, LONG i, AWIND** window) {
    AWIND** slot = i < record->members.count ? member_at(record, i) : nullptr;
    *window = slot ? *slot : nullptr;
    return slot ? record : nullptr;
}

void buffer_register(AWIND* window) {
    buffer_memory_dc();
    if (!window || !window->surface_id) return;
    SHAREDBUFFER* record = shared_buffer_find(window->surface_id);
    if (!record) {
        record = static_cast<SHAREDBUFFER*>(table_create_entry(&g_shared));
        if (!record) return;
        record->surface_id = window->surface_id;
        record->image = window->buffer;
        record->members = TABLE{0, 0, kMemberStep, sizeof(AWIND*), 0, 0, nullptr};
    }
    if (member_index(record, window) >= 0) return;
    if (auto** slot = static_cast<AWIND**>(table_create_entry(&record->members))) *slot = window;
}

void buffer_release(AWIND* window) {
    if (!window) return;
    if (window->surface_id) {
        SHAREDBUFFER* record = shared_buffer_find(window->surface_id);
        const LONG i = record ? member_index(record, window) : -1;
        if (i < 0) return;
        table_delete_entry(&record->members, member_at(record, i));
        if (record->members.count == 0) release_record(record);
        return;
    }
    AWINDDATA* data = data_of(window);
    if (window->callback) window->callback(6, window, 0, 0);
    if (data && data->bitmap) {
        DeleteObject(data->bitmap);
        data->bitmap = nullptr;
        window->buffer.pixels = nullptr;
    }
}

void back_buffer_table_free() {
    while (g_shared.count > 0) release_record(static_cast<SHAREDBUFFER*>(table_find_index(&g_shared, 0)));
    table_deinit(&g_shared);
}

}  // namespace shell
