// Stand-in for the controls module's events, actions objects, input maps and key
// tokens: a small event router with the module's call contracts, its calls logged.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "standins/aircraft/control.h"
#include "standins/controls/control.h"
#include "standins/globaldata/control.h"
#include "standins/simscheduler/control.h"
#include "standins/vehiclesim/control.h"
#include "standins/viewwindow/control.h"
#include "standins/log/module_log.hxx"
#include "standins/support/control_events.hxx"

namespace {

constexpr const char* kModule = "controls";
constexpr uint32_t kFirstCustomEvent = 0x20000;

using namespace standin::controls;

bool same_text(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

class Actions;
class Map;

// An input definition in the one form the module holds it in; empty for a text it cannot map.
std::string canonical_definition(const std::string& text);

// Main thread only, as the module is.
struct State {
    std::vector<Actions*> actions;  // live, in creation order
    std::vector<Map*> maps;
    // Named custom events: a name lives while a data table that registered it does.
    struct Custom {
        uint32_t id;
        size_t tables;
    };
    std::map<std::string, Custom> custom;  // by the name in upper case
    uint32_t next_custom = kFirstCustomEvent;
    int fail_new_events = 0;
    int refuse_mappings = 0;
    IControlsActions* joystick = nullptr;
};
State g;

class Query final : public IControlsQuery {
public:
    uint32_t MODULE_CALL EventByName(const char* name, int) override {
        uint32_t id = 0;
        if (name)
            for (const NamedControl& control : kNamedControls)
                if (same_text(name, control.name)) id = control.id;
        standin::log_call(kModule, "EventByName(%s) = 0x%X", standin::text_arg(name), id);
        return id;
    }
};
Query g_query;

class Data final : public IControlsData {
public:
    ULONG MODULE_CALL AddRef() override { return ++refs_; }
    ULONG MODULE_CALL Release() override {
        const ULONG left = --refs_;
        if (left == 0) {
            standin::log_call(kModule, "IControlsData released");
            for (const std::string& key : names_) forget(key);
            delete this;
        }
        return left;
    }
    int MODULE_CALL NewEvent(ControlsNewEvent* record, int) override {
        if (!record) return -1;
        record->id = 0;
        if (g.fail_new_events > 0) {
            --g.fail_new_events;
        } else if (record->name) {
            std::string key = record->name;
            for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            auto known = g.custom.find(key);
            if (known == g.custom.end()) known = g.custom.emplace(key, State::Custom{g.next_custom++, 0}).first;
            record->id = known->second.id;
            if (names_.insert(key).second) ++known->second.tables;
        } else {
            record->id = g.next_custom++;
        }
        standin::log_call(kModule, "NewEvent(%s) = 0x%X", record->name ? record->name : "anonymous", record->id);
        return record->id ? 0 : -1;
    }

private:
    static void forget(const std::string& key) {
        auto it = g.custom.find(key);
        if (it != g.custom.end() && --it->second.tables == 0) g.custom.erase(it);
    }
    ULONG refs_ = 1;
    std::set<std::string> names_;  // the names this table registered, in upper case
};

class Actions final : public IControlsActions {
public:
    Actions() { g.actions.push_back(this); }
    ULONG MODULE_CALL AddRef() override { return ++refs_; }
    ULONG MODULE_CALL Release() override {
        const ULONG left = --refs_;
        if (left == 0) {
            g.actions.erase(std::find(g.actions.begin(), g.actions.end(), this));
            if (g.joystick == this) g.joystick = nullptr;
            delete this;
        }
        return left;
    }
    int MODULE_CALL AddAction(const ControlsAction* action, int) override {
        const bool held = !action || find(action->event) != events_.end();
        standin::log_call(kModule, "AddAction(group %u, 0x%X) = %d", group_, action ? action->event : 0, held ? -1 : 0);
        if (held) return -1;
        events_.push_back(*action);
        return 0;
    }
    int MODULE_CALL RemoveAction(const ControlsAction* action, int) override {
        auto it = action ? find(action->event) : events_.end();
        const int result = it == events_.end() ? -1 : 0;
        standin::log_call(kModule, "RemoveAction(group %u, 0x%X) = %d", group_, action ? action->event : 0, result);
        if (it != events_.end()) {
            maskable_.erase(std::remove(maskable_.begin(), maskable_.end(), it->event), maskable_.end());
            events_.erase(it);
        }
        return result;
    }
    void MODULE_CALL SetContext(void* context) override { context_ = context; }
    void MODULE_CALL SetGroupId(uint32_t group_id) override { group_ = group_id; }
    void MODULE_CALL SetPriority(uint32_t priority) override {
        standin::log_call(kModule, "SetPriority(group %u, %u)", group_, priority);
        priority_ = priority;
    }
    int MODULE_CALL ActionCount() override { return static_cast<int>(events_.size()); }
    int MODULE_CALL SetMaskable(uint32_t event, int) override {
        if (find(event) == events_.end()) return -1;
        if (!masks(event)) maskable_.push_back(event);
        return 0;
    }
    uint32_t MODULE_CALL GetPriority() override { return priority_; }

    // Runs the event's callback when this object holds it; true when it masked the event.
    bool run(const ControlsEvent& event, bool* ran) {
        auto it = find(event.event);
        if (it == events_.end()) return false;
        ControlsEvent record = event;
        record.context = context_;
        record.group_id = group_;
        const bool mask = masks(event.event);
        if (it->callback) it->callback(&record);
        *ran = true;
        return mask;
    }

private:
    std::vector<ControlsAction>::iterator find(uint32_t event) {
        return std::find_if(events_.begin(), events_.end(), [&](const ControlsAction& a) { return a.event == event; });
    }
    bool masks(uint32_t event) const { return std::find(maskable_.begin(), maskable_.end(), event) != maskable_.end(); }

    ULONG refs_ = 1;
    std::vector<ControlsAction> events_;
    std::vector<uint32_t> maskable_;
    void* context_ = nullptr;
    uint32_t group_ = 0;
    uint32_t priority_ = 0;
};

class Map final : public IControlsMap {
public:
    struct Mapping {
        std::string definition;
        uint32_t down_event, down_value, up_event, up_value;
        bool maskable;
    };
    Map() { g.maps.push_back(this); }
    ULONG MODULE_CALL AddRef() override { return ++refs_; }
    ULONG MODULE_CALL Release() override {
        const ULONG left = --refs_;
        if (left == 0) {
            g.maps.erase(std::find(g.maps.begin(), g.maps.end(), this));
            delete this;
        }
        return left;
    }
    int MODULE_CALL SetName(const char* name, int) override {
        name_ = name ? name : "";
        return 0;
    }
    void MODULE_CALL Clear() override {
        standin::log_call(kModule, "Clear(%s)", name_.c_str());
        mappings_.clear();
    }
    int MODULE_CALL Count(uint32_t* count) override {
        if (!count) return -1;
        *count = static_cast<uint32_t>(mappings_.size());
        return 0;
    }
    void MODULE_CALL SwitchOn() override { on_ = true; }
    void MODULE_CALL SwitchOff() override { on_ = false; }
    int MODULE_CALL AddMappingMaskable(const char* definition, uint32_t length, uint32_t down_event,
                                       uint32_t down_value, uint32_t up_event, uint32_t up_value) override {
        return add(definition, length, down_event, down_value, up_event, up_value, true);
    }
    int MODULE_CALL AddMapping(const char* definition, uint32_t length, uint32_t down_event, uint32_t down_value,
                               uint32_t up_event, uint32_t up_value) override {
        return add(definition, length, down_event, down_value, up_event, up_value, false);
    }
    int MODULE_CALL RemoveMapping(const char* definition, uint32_t length) override {
        const std::string text = definition ? std::string(definition, length) : std::string();
        const std::string held = canonical_definition(text);
        auto it = held.empty() ? mappings_.end() : find(held);
        const int result = it == mappings_.end() ? -1 : 0;
        if (it != mappings_.end()) mappings_.erase(it);
        standin::log_call(kModule, "RemoveMapping(%s, %s) = %d", name_.c_str(), text.c_str(), result);
        return result;
    }
    void MODULE_CALL SetPriority(uint32_t priority) override {
        standin::log_call(kModule, "SetMapPriority(%s, %u)", name_.c_str(), priority);
        priority_ = priority;
    }

    bool on() const { return on_; }
    uint32_t priority() const { return priority_; }
    const Mapping* mapping(const std::string& definition) {
        auto it = find(canonical_definition(definition));
        return it == mappings_.end() ? nullptr : &*it;
    }

private:
    std::vector<Mapping>::iterator find(const std::string& definition) {
        return std::find_if(mappings_.begin(), mappings_.end(),
                            [&](const Mapping& m) { return same_text(m.definition, definition.c_str()); });
    }
    int add(const char* definition, uint32_t length, uint32_t down_event, uint32_t down_value, uint32_t up_event,
            uint32_t up_value, bool maskable) {
        const std::string text = definition ? std::string(definition, length) : std::string();
        const std::string held = canonical_definition(text);
        int result = 0;
        if (g.refuse_mappings > 0) {
            --g.refuse_mappings;
            result = -1;
        } else if (held.empty() || find(held) != mappings_.end()) {
            result = -1;  // not a key or button the module knows, or already mapped here
        }
        standin::log_call(kModule, "AddMapping%s(%s, %s, 0x%X, %u, 0x%X, %u) = %d", maskable ? "Maskable" : "",
                          name_.c_str(), standin::text_arg(text.c_str()), down_event, down_value, up_event,
                          up_value, result);
        if (result == 0) mappings_.push_back({held, down_event, down_value, up_event, up_value, maskable});
        return result;
    }

    ULONG refs_ = 1;
    std::string name_;
    std::vector<Mapping> mappings_;
    bool on_ = false;
    uint32_t priority_ = 0;
};

// Every actions object of priority min_priority..max_priority holding the event runs it, lower numbers first,
// until one that marks it maskable. Returns how many ran.
int process(const ControlsEvent& event, uint32_t min_priority, uint32_t max_priority, bool* masked_out = nullptr) {
    std::vector<Actions*> order;
    for (Actions* a : g.actions)
        if (a->GetPriority() >= min_priority && a->GetPriority() <= max_priority) order.push_back(a);
    std::stable_sort(order.begin(), order.end(),
                     [](Actions* a, Actions* b) { return a->GetPriority() < b->GetPriority(); });
    for (Actions* a : order) a->AddRef();  // a callback may release any of them
    int ran_count = 0;
    bool masked = false;
    for (Actions* a : order) {
        bool ran = false;
        if (!masked) masked = a->run(event, &ran);
        ran_count += ran ? 1 : 0;
        a->Release();
    }
    if (masked_out) *masked_out = masked;
    return ran_count;
}

// What the simulator itself does with an event that no group masked: pause (PAUSE_SET with
// data 0 ends it), the simulation rate, the view, the user aircraft's weapons and its systems (gear, flaps, throttle, ...).
void simulator_acts(const ControlsEvent& event) {
    switch (event.event) {
        case kPauseToggle: standin_globaldata_pause(2); break;
        case kPauseOn: standin_globaldata_pause(1); break;
        case kPauseOff: standin_globaldata_pause(0); break;
        case kPauseSet: standin_globaldata_pause(event.data != 0 ? 1 : 0); break;
        case kViewMode: standin_viewwindow_next_view(); break;
        case kWeaponFire: standin_vehiclesim_fire_weapon(event.data); break;  // data: the hardpoint
        case kCountermeasureFire: standin_vehiclesim_fire_countermeasure(); break;
        case kSimRate:
        case kSimRateIncrease:
        case kSimRateDecrease:
        case kSimRateSet: standin_simscheduler_rate_event(event.event, event.data); break;
        default: standin_aircraft_user_event(event.event, event.data); break;
    }
}

struct KeyName {
    const char* name;
    uint32_t code;
};
constexpr KeyName kKeys[] = {{"Space", 0x20}, {"Enter", 0x0D}, {"Esc", 0x1B},    {"Home", 0x24},
                             {"End", 0x23},   {"Insert", 0x2D}, {"Delete", 0x2E}, {"Backspace", 0x08}};
constexpr KeyName kModifiers[] = {{"Shift", 0x100}, {"Ctrl", 0x200}, {"Alt", 0x400}, {"Tab", 0x800}};

uint32_t key_code(const std::string& token) {
    if (token.size() == 1) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(token[0])));
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<uint32_t>(c);
        return 0;
    }
    if ((token[0] == 'F' || token[0] == 'f') && token.size() <= 3) {
        const int n = std::atoi(token.c_str() + 1);
        if (n >= 1 && n <= 12 && token.find_first_not_of("0123456789", 1) == std::string::npos)
            return 0x70 + static_cast<uint32_t>(n - 1);
    }
    for (const KeyName& k : kKeys)
        if (same_text(token, k.name)) return k.code;
    return 0;
}

std::string key_name(uint32_t code) {
    if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return std::string(1, static_cast<char>(code));
    if (code >= 0x70 && code <= 0x7B) return "F" + std::to_string(code - 0x70 + 1);
    for (const KeyName& k : kKeys)
        if (k.code == code) return k.name;
    return "";
}

constexpr uint32_t kJoysticks = 16, kJoystickButtons = 256;

// Decimal digits only, below the bound.
bool small_number(const std::string& digits, uint32_t bound, uint32_t* value) {
    if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = static_cast<uint32_t>(std::stoul(digits));
    return *value < bound;
}

// "joystick:<n>:button:<m>" (n below 16, m below 256), or keys as KeyTokens_StringToCode reads them
// ("Ctrl+Shift+A", modifiers in any order, the key last), held as KeyTokens_KeyModToString writes them.
std::string canonical_definition(const std::string& text) {
    static const std::string kJoystick = "joystick:", kButton = ":button:";
    if (text.compare(0, kJoystick.size(), kJoystick) == 0) {
        const size_t button = text.find(kButton, kJoystick.size());
        uint32_t n = 0, m = 0;
        if (button == std::string::npos ||
            !small_number(text.substr(kJoystick.size(), button - kJoystick.size()), kJoysticks, &n) ||
            !small_number(text.substr(button + kButton.size()), kJoystickButtons, &m))
            return "";
        return kJoystick + std::to_string(n) + kButton + std::to_string(m);
    }
    uint32_t code = 0;
    char held[64] = {};
    if (text.find('\0') != std::string::npos || KeyTokens_StringToCode(text.c_str(), &code) != 0 ||
        KeyTokens_KeyModToString(code, 0, held, sizeof held) != 0)
        return "";
    return held;
}

}  // namespace

MODULE_FUNCTION IControlsQuery* MODULE_CALL IControlsQueryGet(void) { return &g_query; }

MODULE_FUNCTION int MODULE_CALL IControlsData_New(IControlsData** out, int) {
    if (!out) return -1;
    *out = new Data();
    standin::log_call(kModule, "IControlsData_New()");
    return 0;
}

MODULE_FUNCTION int MODULE_CALL IControlsActions_New(IControlsActions** out) {
    if (!out) return -1;
    *out = new Actions();
    return 0;
}

MODULE_FUNCTION int MODULE_CALL IControlsMap_New(IControlsMap** out) {
    if (!out) return -1;
    *out = new Map();
    return 0;
}

MODULE_FUNCTION int MODULE_CALL IControlsActions_Process(const ControlsEvent* event, uint32_t priority,
                                                         uint32_t max_priority, void*) {
    if (!event) return -1;
    standin::log_call(kModule, "IControlsActions_Process(0x%X, %u, %u)", event->event, event->data, priority);
    bool masked = false;
    const int ran = process(*event, priority, max_priority, &masked);
    if (!masked) simulator_acts(*event);
    return ran;
}

MODULE_FUNCTION int MODULE_CALL joysticks_map_velalink(IControlsActions* actions) {
    standin::log_call(kModule, "joysticks_map_velalink(group %s)", actions ? "given" : "none");
    g.joystick = actions;
    return actions ? 0 : -1;
}

MODULE_FUNCTION int MODULE_CALL KeyTokens_StringToCode(const char* text, uint32_t* code) {
    if (code) *code = 0;
    if (!text || !code) return -1;
    uint32_t modifiers = 0, key = 0;
    std::string rest = text;
    while (!rest.empty()) {
        const size_t plus = rest.find('+');
        const std::string token = rest.substr(0, plus);
        rest = plus == std::string::npos ? std::string() : rest.substr(plus + 1);
        if (token.empty() || key) return -1;  // a key ends the text
        uint32_t modifier = 0;
        for (const KeyName& m : kModifiers)
            if (same_text(token, m.name)) modifier = m.code;
        if (modifier) {
            modifiers |= modifier;
        } else if (!(key = key_code(token))) {
            return -1;
        }
    }
    if (!key) return -1;
    *code = modifiers | key;
    return 0;
}

MODULE_FUNCTION int MODULE_CALL KeyTokens_KeyModToString(uint32_t code, int, char* text, int size) {
    if (!text || size <= 0) return -1;
    text[0] = 0;
    const std::string key = key_name(code & 0xFF);
    if (key.empty()) return -1;
    std::string out;
    for (const KeyName& m : kModifiers)
        if (code & m.code) out += std::string(m.name) + "+";
    out += key;
    standin::copy_out(out, text, size);
    return 0;
}

MODULE_FUNCTION void MODULE_CALL standin_controls_fail_new_events(int count) { g.fail_new_events = count; }
MODULE_FUNCTION void MODULE_CALL standin_controls_refuse_mappings(int count) { g.refuse_mappings = count; }

MODULE_FUNCTION int MODULE_CALL standin_controls_press(const char* definition) {
    if (!definition) return 0;
    std::vector<Map::Mapping> hits;
    for (Map* map : g.maps)
        if (map->on())
            if (const Map::Mapping* m = map->mapping(definition)) hits.push_back(*m);
    for (const Map::Mapping& m : hits) {
        if (m.down_event != CONTROLS_NO_EVENT) process({m.down_event, 1, 0, m.down_value, 0, 0, nullptr, 0}, 0, ~0u);
        if (m.up_event != CONTROLS_NO_EVENT) process({m.up_event, 1, 0, m.up_value, 0, 0, nullptr, 0}, 0, ~0u);
    }
    return static_cast<int>(hits.size());
}

MODULE_FUNCTION IControlsActions* MODULE_CALL standin_controls_joystick_actions(void) { return g.joystick; }

MODULE_FUNCTION int MODULE_CALL standin_controls_custom_names(void) { return static_cast<int>(g.custom.size()); }

MODULE_FUNCTION int MODULE_CALL standin_controls_live_objects(void) {
    return static_cast<int>(g.actions.size() + g.maps.size());
}

MODULE_FUNCTION void MODULE_CALL standin_controls_reset(void) {
    g.custom.clear();
    g.next_custom = kFirstCustomEvent;
    g.fail_new_events = 0;
    g.refuse_mappings = 0;
    g.joystick = nullptr;
    standin_controls_mouse_mode(FALSE, FALSE);
}
