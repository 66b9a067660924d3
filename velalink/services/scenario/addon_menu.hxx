// Clients' entries under the simulator's add-ons menu: one program-wide map of
// items (at most 64), each with at most 16 sub-items; choosing an entry sends
// its owner an event with the client's event id and data. The map lives while
// the server object does. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "velalink/transport/unpack/session_methods.hxx"

namespace velalink::scenario {

constexpr uint32_t kAddonsMenuId = 0x1010;
constexpr uint32_t kAddonsMenuCaption = 0x1008;
constexpr size_t kMaxMenuItems = 64;
constexpr size_t kMaxMenuSubItems = 16;
constexpr size_t kMaxMenuItemsPerSession = 16;

struct MenuSubItem {
    uint32_t menu_id;  // the sort key
    std::unique_ptr<char[]> text;
    uint32_t sub_event_id;
    uint32_t data;
};

struct MenuItemRecord {
    int32_t connection_index;
    ClientSession* session;
    uint32_t menu_id;
    std::unique_ptr<char[]> text;  // the menu system shows this copy
    uint32_t event_id;
    uint32_t data;
    std::vector<MenuSubItem> sub_items;  // sorted by menu id
};

// The server's operations on the map; each does nothing without a session on the connection.
void MenuAddItem(int32_t connection_index, uint32_t parent, const char* text, uint32_t length, uint32_t event_id,
                 uint32_t data);
// The new menu id, or 0; text_out receives the kept copy of a sub-item's text.
uint32_t AppendMenuItem(int32_t connection_index, uint32_t parent, const char* text, uint32_t length,
                        uint32_t event_id, uint32_t data, std::unique_ptr<char[]>* text_out);
void MenuAddSubItem(int32_t connection_index, uint32_t item_event_id, const char* text, uint32_t length,
                    uint32_t sub_event_id, uint32_t data);
void MenuDeleteItem(int32_t connection_index, uint32_t event_id);
void MenuDeleteSubItem(int32_t connection_index, uint32_t event_id, uint32_t sub_event_id);
// The callback of every entry: sends the chosen entry's event.
void __stdcall addon_menu_command(uint32_t menu_id);

const std::map<uint32_t, MenuItemRecord>& addon_menu_map();
// The server object is gone: its map goes with it.
void addon_menu_clear();

void addon_menu_fill(SessionMethods& methods);
void addon_menu_session_ended(int32_t client_number);

}  // namespace velalink::scenario
