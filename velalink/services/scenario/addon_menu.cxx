#include <winsock2.h>  // before windows.h, as the transport's headers want
#include "velalink/services/events/event_message.hxx"
#include "velalink/services/scenario/addon_menu.hxx"


#include <algorithm>
#include <cstring>

#include "appframe/menus.h"
#include "velalink/services/services.hxx"
#include "velalink/services/sysevents/system_events.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/server/velalink_server.hxx"
#include "velalink/transport/trace/trace.hxx"

namespace velalink::scenario {

namespace {

std::map<uint32_t, MenuItemRecord> g_items;

void __stdcall menu_callback(DWORD menu_id) { addon_menu_command(menu_id); }

ClientSession* session_of(int32_t connection_index) {
    VelaLinkServer* server = velalink_server();
    return server ? server->FindClient(connection_index) : nullptr;
}

void refuse(int32_t connection_index, uint32_t code) {
    send_exception(connection_index, code, current_send_id(), kNoParameter);
}

MenuItemRecord* item_of(ClientSession* session, uint32_t event_id) {
    for (auto& [id, item] : g_items)
        if (item.session == session && item.event_id == event_id) return &item;
    return nullptr;
}

void delete_menu(uint32_t menu_id) { menu_delete(menu_id & 0xFFFF); }

void delete_session_item(ClientSession* session, uint32_t event_id) {
    if (MenuItemRecord* item = item_of(session, event_id)) {
        while (!item->sub_items.empty()) {
            delete_menu(item->sub_items.back().menu_id);
            item->sub_items.pop_back();
        }
        const uint32_t id = item->menu_id;
        delete_menu(id);
        g_items.erase(id);
    }
    if (g_items.empty()) menu_delete(kAddonsMenuId);
}

// At most one round per item the map can hold.
void delete_session_items(ClientSession* session) {
    for (size_t round = 0; round < kMaxMenuItems; ++round) {
        auto first = std::find_if(g_items.begin(), g_items.end(),
                                  [session](const auto& entry) { return entry.second.session == session; });
        if (first == g_items.end()) return;
        delete_session_item(session, first->second.event_id);
    }
}

// The methods, with the session's connection index.
void add_item(ClientSession* session, unpack::StringArg text, uint32_t event_id, uint32_t data) {
    MenuAddItem(session->connection_index(), kAddonsMenuId, text.text, text.length, event_id, data);
}
void delete_item(ClientSession* session, uint32_t event_id) { MenuDeleteItem(session->connection_index(), event_id); }
void add_sub_item(ClientSession* session, uint32_t event_id, unpack::StringArg text, uint32_t sub_event_id,
                  uint32_t data) {
    MenuAddSubItem(session->connection_index(), event_id, text.text, text.length, sub_event_id, data);
}
void delete_sub_item(ClientSession* session, uint32_t event_id, uint32_t sub_event_id) {
    MenuDeleteSubItem(session->connection_index(), event_id, sub_event_id);
}

}  // namespace

const std::map<uint32_t, MenuItemRecord>& addon_menu_map() { return g_items; }

void MenuAddItem(int32_t connection_index, uint32_t parent, const char* text, uint32_t length, uint32_t event_id,
                 uint32_t data) {
    ClientSession* session = session_of(connection_index);
    if (!session) return;
    if (length == 0) return refuse(connection_index, EXCEPTION_INVALID_DATA_SIZE);
    if (g_items.size() >= kMaxMenuItems) return refuse(connection_index, EXCEPTION_TOO_MANY_OBJECTS);
    // One client cannot take every item of the menu.
    const auto mine = std::count_if(g_items.begin(), g_items.end(),
                                    [session](const auto& entry) { return entry.second.session == session; });
    if (static_cast<size_t>(mine) >= kMaxMenuItemsPerSession) return refuse(connection_index, EXCEPTION_TOO_MANY_OBJECTS);
    if (item_of(session, event_id)) return refuse(connection_index, EXCEPTION_DEFINITION_ERROR);
    AppendMenuItem(connection_index, parent, text, length, event_id, data, nullptr);
}

uint32_t AppendMenuItem(int32_t connection_index, uint32_t parent, const char* text, uint32_t length,
                        uint32_t event_id, uint32_t data, std::unique_ptr<char[]>* text_out) {
    ClientSession* session = session_of(connection_index);
    if (!session || length == 0) return 0;
    std::unique_ptr<char[]> copy(new char[length + 1]);
    std::memcpy(copy.get(), text, length);
    copy[length] = '\0';
    if (!menu_exists(kAddonsMenuId)) menu_append(0, kAddonsMenuId, kAddonsMenuCaption, 0);
    const uint32_t id = Corvex_Menu_Append(parent, 0, copy.get(), menu_callback);
    if (id == 0) return 0;
    if (parent != kAddonsMenuId) {
        if (text_out) *text_out = std::move(copy);
        return id;
    }
    g_items[id] = MenuItemRecord{connection_index, session, id, std::move(copy), event_id, data, {}};
    return id;
}

void MenuAddSubItem(int32_t connection_index, uint32_t item_event_id, const char* text, uint32_t length,
                    uint32_t sub_event_id, uint32_t data) {
    ClientSession* session = session_of(connection_index);
    if (!session) return;
    if (length == 0) return refuse(connection_index, EXCEPTION_INVALID_DATA_SIZE);
    MenuItemRecord* item = item_of(session, item_event_id);
    if (!item) return refuse(connection_index, EXCEPTION_UNRECOGNIZED_ID);
    if (item->sub_items.size() >= kMaxMenuSubItems) return refuse(connection_index, EXCEPTION_TOO_MANY_OBJECTS);
    for (const MenuSubItem& sub : item->sub_items)
        if (sub.sub_event_id == sub_event_id) return refuse(connection_index, EXCEPTION_ALREADY_SUBSCRIBED);
    std::unique_ptr<char[]> copy;
    const uint32_t id = AppendMenuItem(connection_index, item->menu_id, text, length, 0xFFFFFFFF, 0xFFFFFFFF, &copy);
    if (id == 0) return;
    auto at = std::lower_bound(item->sub_items.begin(), item->sub_items.end(), id,
                               [](const MenuSubItem& s, uint32_t key) { return s.menu_id < key; });
    item->sub_items.insert(at, MenuSubItem{id, std::move(copy), sub_event_id, data});
}

void MenuDeleteItem(int32_t connection_index, uint32_t event_id) {
    if (ClientSession* session = session_of(connection_index)) delete_session_item(session, event_id);
}

void MenuDeleteSubItem(int32_t connection_index, uint32_t event_id, uint32_t sub_event_id) {
    ClientSession* session = session_of(connection_index);
    if (!session) return;
    MenuItemRecord* item = item_of(session, event_id);
    if (!item) return;
    auto& subs = item->sub_items;
    auto found = std::find_if(subs.begin(), subs.end(), [&](const MenuSubItem& s) { return s.sub_event_id == sub_event_id; });
    if (found == subs.end()) return refuse(connection_index, EXCEPTION_UNRECOGNIZED_ID);
    delete_menu(found->menu_id);
    subs.erase(found);
}

void __stdcall addon_menu_command(uint32_t menu_id) {
    const MenuItemRecord* owner = nullptr;
    uint32_t event_id = 0, data = 0;
    if (auto found = g_items.find(menu_id); found != g_items.end()) {
        owner = &found->second;
        event_id = owner->event_id;
        data = owner->data;
    } else {
        for (const auto& [id, item] : g_items) {
            for (const MenuSubItem& sub : item.sub_items) {
                if (sub.menu_id != menu_id) continue;
                owner = &item;
                event_id = sub.sub_event_id;
                data = sub.data;
                break;
            }
            if (owner) break;
        }
    }
    if (!owner) return;
    const int32_t connection_index = owner->session->connection_index();
    if (!send_event_message(connection_index, kEventNoGroup, event_id, data, 0)) return;
    if (trace_level <= TRACE_LEVEL_VERBOSE)
        trace_print(connection_index, TRACE_SENT, "Menu:  EventID=%d  Data=%d", static_cast<int>(event_id),
                    static_cast<int>(data));
}

void addon_menu_clear() {
    if (g_items.empty()) return;
    for (auto& [id, item] : g_items) {
        for (auto sub = item.sub_items.rbegin(); sub != item.sub_items.rend(); ++sub) delete_menu(sub->menu_id);
        delete_menu(id);
    }
    g_items.clear();
    menu_delete(kAddonsMenuId);
}

void addon_menu_fill(SessionMethods& methods) {
    methods.MenuAddItem = add_item;
    methods.MenuDeleteItem = delete_item;
    methods.MenuAddSubItem = add_sub_item;
    methods.MenuDeleteSubItem = delete_sub_item;
}

// The server has already let go of the ending session: it is found among the map's owners.
void addon_menu_session_ended(int32_t client_number) {
    for (const auto& [id, item] : g_items) {
        if (item.session->client_number() != client_number) continue;
        delete_session_items(item.session);
        return;
    }
}

}  // namespace velalink::scenario
