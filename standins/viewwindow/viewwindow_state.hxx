// What the view-window stand-in knows: windows, camera definitions, observers,
// texts and full-screen state. Main thread only, as the module's callers are.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "modules/viewwindow.h"
#include "standins/support/text_log.hxx"

namespace viewwindow {

class Camera;
class Observer;

struct Window {
    AWIND* record = nullptr;
    std::string name;
    bool owned = false;   // made by this module, freed with it
    bool opened = false;  // opened through the library's window layer
    bool panel = false;
    bool panel_only = false;
    std::unique_ptr<Camera> camera;
    std::unique_ptr<IViewState> view_state;
    std::unique_ptr<void*[]> view_state_record;
    std::string title;  // this module's copy of the record's title
    bool retitled = false;
    const char* original_title = nullptr;  // a registered record's own, given back when forgotten
};

struct Definition {
    CGuid guid = {};
    std::string name;
    std::string view_name;
    DWORD sensor_mode = 0;
    DWORD observer = 0;
    float linear_step = 1.0f;
    float angular_step = 0.017453292f;
    std::map<DWORD, std::pair<std::string, DWORD>> instances;  // id -> (name, object id)
    std::string template_text;  // the template it was made from (describe_template)
};

// The camera definitions in the order they were made, found by GUID, by name
// (ignoring case) and by observer without walking them all.
class DefinitionTable {
public:
    using List = std::vector<std::unique_ptr<Definition>>;
    void add(std::unique_ptr<Definition> definition);
    void erase(const Definition* definition);
    Definition* by_guid(const CGuid& guid) const;
    Definition* by_name(const std::string& name) const;
    Definition* by_observer(DWORD observer) const;
    List::iterator begin() { return list_.begin(); }
    List::iterator end() { return list_.end(); }

private:
    // The name as it is looked up: lowered as the ANSI code page lowers it.
    static std::string folded(const std::string& name);
    struct GuidLess {
        bool operator()(const CGuid& a, const CGuid& b) const;
    };
    List list_;
    std::map<std::string, Definition*> names_;  // by folded name
    std::map<CGuid, Definition*, GuidLess> guids_;
    std::map<DWORD, Definition*> observers_;
};

struct Message {
    std::string text;
    MSG_TYPE_ENUM code;
    DWORD duration;
    DWORD flag;
};

struct State {
    std::vector<std::unique_ptr<Window>> windows;
    AWIND* default_window = nullptr;  // null: the first 3D view
    AWIND* selected = nullptr;
    DefinitionTable definitions;
    std::map<DWORD, std::unique_ptr<Observer>> observers;
    DWORD next_instance = 1;
    DWORD next_observer = 1;
    DWORD next_guid = 1;
    std::vector<Message> messages;  // shown by show_message
    bool full_screen = false;
    bool full_screen_mode = false;
    bool full_screen_background = false;
    std::vector<HWND> background_windows;
    bool blackened = false;
    bool titles = true;
    DWORD axis_indicator = 0;
    DWORD override_objid = 0;
    int views_opened = 0;
    bool views_without_layer = false;  // view_window_open lists its views without opening them
};

State& state();
standin::TextLog& call_log();

Window* find_window(const AWIND* record);
// The window's name for logs.
std::string window_name(const AWIND* record);
Definition* find_definition(const CGuid& guid);
Definition* find_definition(const std::string& name);
std::string guid_text(const CGuid& guid);
// Makes a 3D view record with its camera, not yet known to the lists.
std::unique_ptr<Window> make_view(const std::string& name);
void forget_window(const AWIND* record);

// Offers a text to the library's intercept: true when it took it.
bool intercepted(const char* text, MSG_TYPE_ENUM code, DWORD duration, DWORD flag);

// Frees what cameras, observers and message windows hold (reset and deinit).
void release_observers();
void release_message_windows();
std::vector<Message>* message_window_texts(const CMessageWindow* window);

// A camera-definition template as text: its eight texts, the values from 48 on,
// the flag bytes 84 to 94 and the two biases ("null" for what is absent).
std::string describe_template(const CCreateCameraTemplate& definition);

}  // namespace viewwindow
