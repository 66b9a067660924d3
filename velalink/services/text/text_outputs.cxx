#include <winsock2.h>  // before windows.h, as the transport's headers want
#include "velalink/services/text/text_outputs.hxx"


#include <cmath>
#include <string>
#include <vector>

#include "modules/managedui.h"
#include "modules/viewwindow.h"
#include "velalink/services/sysevents/system_events.hxx"
#include "velalink/services/text/text_display.hxx"
#include "velalink/services/text/text_settings.hxx"
#include "velalink/transport/dispatch/send.hxx"
#include "velalink/transport/unpack/bounded_string.hxx"

namespace velalink::text {

namespace {

constexpr DWORD kTicksForever = 1555200000;  // duration 0: the text stays
constexpr int kMenuStrings = 12;
constexpr int kMenuTextLimit = 9999;
constexpr char kMessageWindowTitle[] = "VelaLink Message Window";

CMessageWindow* g_message_window = nullptr;

// 1/18 seconds, rounded to the nearest tick.
DWORD duration_ticks(float seconds) {
    const float ticks = seconds * 18.0f;
    // A duration beyond the 32-bit range is shown as long as a duration of 0.
    if (!(ticks > -2147483648.0f && ticks < 2147483648.0f)) return kTicksForever;
    const long rounded = std::lround(ticks);
    return rounded == 0 ? kTicksForever : static_cast<DWORD>(rounded);
}

// Step 4 of the show functions: a failed replacement of the text on display removes it.
bool show_failed(TextDisplayController& controller, ClientSession* client, uint32_t event_id) {
    if (controller.current_client() == client && controller.current_event_id() == event_id) {
        send_text_event(client, event_id, TEXT_REMOVED, kNoPosition);
        controller.Advance();
    }
    return false;
}

// The text within length, or null after the exception for a text without NUL; an empty text is "".
const char* measured_text(uint32_t length, const uint8_t* data) {
    uint32_t measured = 0;
    const char* text = reinterpret_cast<const char*>(data);
    if (FAILED(bounded_string_length(text, length, &measured))) {
        report_exception(EXCEPTION_INVALID_DATA_SIZE, 4);
        return nullptr;
    }
    return text;
}

MSG_WIN_DEFAULTS message_window_defaults() {
    MSG_WIN_DEFAULTS d{{500, 400, 7192, 650, 0, 0, 0, 0, 3, 0, 0x30182157, 0, 1, 1, 1, 1, 0, 0}, kMessageWindowTitle};
    return d;
}

std::wstring wide(const char* text, uint32_t length) {
    if (length == 0 || length > kMenuTextLimit) return {};
    const int size = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
    if (size <= 0) return {};
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), out.data(), size);
    return out;
}

int __stdcall menu_selected(DWORD selection, void*) {
    menu_controller().MenuSelected(selection);
    return 0;
}

}  // namespace

bool scroll_text_show(TextDisplayController& controller, ClientSession* client, uint32_t code, uint32_t event_id,
                      float seconds, uint32_t flag, uint32_t length, const uint8_t* data) {
    const char* text = measured_text(length, data);
    if (!text || !*text) return show_failed(controller, client, event_id);
    text_intercept_suspend();
    show_message(text, code, duration_ticks(seconds), flag ? 1 : 0);
    text_intercept_resume();
    controller.StartDisplay(client, code, event_id, seconds);
    return true;
}

bool message_window_show(TextDisplayController& controller, ClientSession* client, uint32_t code, uint32_t event_id,
                         float seconds, uint32_t flag, uint32_t length, const uint8_t* data) {
    const char* text = measured_text(length, data);
    if (!text || !*text) return show_failed(controller, client, event_id);
    text_intercept_suspend();
    if (!g_message_window) {
        const MSG_WIN_DEFAULTS defaults = message_window_defaults();
        g_message_window = create_message_window(kMessageWindowTitle, &defaults);
    }
    if (g_message_window) g_message_window->Show(text, code, duration_ticks(seconds), static_cast<BYTE>(flag));
    text_intercept_resume();
    if (!g_message_window) return show_failed(controller, client, event_id);  // nothing to show it in
    controller.StartDisplay(client, code, event_id, seconds);
    return true;
}

bool menu_show(TextDisplayController& controller, ClientSession* client, uint32_t code, uint32_t event_id,
               float seconds, uint32_t, uint32_t length, const uint8_t* data) {
    std::vector<std::wstring> strings;
    const char* next = reinterpret_cast<const char*>(data);
    uint32_t remaining = length;
    for (int i = 0; i < kMenuStrings && remaining > 0; ++i) {
        uint32_t measured = 0;
        if (FAILED(bounded_string_length(next, remaining, &measured))) {
            report_exception(EXCEPTION_INVALID_DATA_SIZE, 4);
            break;
        }
        if (measured == 0) break;
        strings.push_back(wide(next, measured));
        next += measured + 1;
        remaining -= measured + 1;
    }
    if (strings.size() < 3) {
        if (strings.empty() && controller.current_client() == client && controller.current_event_id() == event_id) {
            send_text_event(client, event_id, TEXT_REMOVED, kNoPosition);
            controller.Advance();
        } else {
            report_exception(EXCEPTION_OUT_OF_BOUNDS, 5);
        }
        return false;
    }
    std::vector<const wchar_t*> items;
    for (size_t i = 2; i < strings.size(); ++i) items.push_back(strings[i].c_str());
    const DWORD result = VelaLinkMenuBillboardSet(strings[0].c_str(), strings[1].c_str(),
                                                  static_cast<DWORD>(items.size()), items.data(), menu_selected,
                                                  client);
    if (result > 1) {
        report_exception(EXCEPTION_ERROR, kNoParameter);
        return false;
    }
    controller.StartDisplay(client, code, event_id, seconds);
    return true;
}

void clear_scroll_text(uint32_t code) { clear_messages(code); }

void clear_message_window(uint32_t code) {
    if (g_message_window) g_message_window->Clear(code);
}

void clear_menu(uint32_t) { VelaLinkMenuBillboardSet(nullptr, nullptr, 0, nullptr, nullptr, nullptr); }

void message_window_release() {
    if (!g_message_window) return;
    destroy_message_window(g_message_window);
    g_message_window = nullptr;
}

}  // namespace velalink::text
