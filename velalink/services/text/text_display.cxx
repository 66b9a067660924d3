#include <winsock2.h>  // before windows.h, as the transport's headers want
#include "velalink/services/events/event_message.hxx"
#include "velalink/services/text/text_display.hxx"

#include <cmath>

#include "velalink/services/session_bounds.hxx"
#include "velalink/services/sysevents/system_events.hxx"
#include "velalink/services/text/text_outputs.hxx"
#include "velalink/services/text/text_settings.hxx"
#include "velalink/transport/handover/transport_window.hxx"
#include "velalink/transport/server/client_session.hxx"
#include "velalink/transport/trace/trace.hxx"

namespace velalink::text {

namespace {

constexpr uint32_t kForeverMs = 86400000;  // a timed text of duration 0
constexpr uint32_t kLongestMs = 1000000;
constexpr UINT kQueueCheckMs = 10;

// Timers run on the server's hidden window; a simulator message that arrives
// before the server made it uses a message-only window of the controllers' own.
HWND own_timer_window() {
    static HWND window = [] {
        WNDCLASSA type = {};
        type.lpfnWndProc = DefWindowProcA;
        type.hInstance = GetModuleHandleA(nullptr);
        type.lpszClassName = "VelaLinkTextTimers";
        RegisterClassA(&type);
        return CreateWindowExA(0, type.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance,
                               nullptr);
    }();
    return window;
}

HWND timer_window() {
    if (HWND server = CommServer_GetWindow()) return server;
    return own_timer_window();
}

UINT_PTR window_timer_set(UINT_PTR id, UINT milliseconds, TIMERPROC procedure) {
    HWND window = timer_window();
    return window ? SetTimer(window, id, milliseconds, procedure) : 0;
}

void window_timer_kill(UINT_PTR id) {
    // The timer may have been set on either window.
    if (HWND server = CommServer_GetWindow()) KillTimer(server, id);
    if (HWND own = own_timer_window()) KillTimer(own, id);
}

const TextTimers kWindowTimers{window_timer_set, window_timer_kill};
TextTimers g_timers = kWindowTimers;

TextDisplayController* controller_of_timer(UINT_PTR id, bool minimum) {
    for (TextDisplayController* c : {&text_controller(), &menu_controller(), &message_window_controller()})
        if ((minimum ? c->minimum_timer_id() : c->display_timer_id()) == id) return c;
    return nullptr;
}

uint32_t display_milliseconds(float seconds, bool timed) {
    if (seconds == 0) return timed ? kForeverMs : 0;
    if (std::isnan(seconds) || seconds >= 1000) return kLongestMs;
    if (seconds < 0) return 1000;
    return static_cast<uint32_t>(seconds * 1000.0f);
}

}  // namespace

void text_timers_set(const TextTimers* timers) { g_timers = timers ? *timers : kWindowTimers; }

void CALLBACK text_display_timer_proc(HWND, UINT, UINT_PTR id, DWORD) {
    if (TextDisplayController* c = controller_of_timer(id, false)) c->DisplayTimerExpired();
}

void CALLBACK text_minimum_timer_proc(HWND, UINT, UINT_PTR id, DWORD) {
    if (TextDisplayController* c = controller_of_timer(id, true)) c->MinimumTimerExpired();
}

TextDisplayController& text_controller() {
    static TextDisplayController controller(scroll_text_show, clear_scroll_text, true);
    return controller;
}

TextDisplayController& menu_controller() {
    static TextDisplayController controller(menu_show, clear_menu, false);
    return controller;
}

TextDisplayController& message_window_controller() {
    static TextDisplayController controller(message_window_show, clear_message_window, true);
    return controller;
}

uint32_t text_display_code(uint32_t type) {
    if (type <= 7) return type + 16;
    if (type >= 0x100 && type <= 0x107) return type - 0x100 + 24;
    if (type == 0x200) return 32;
    if (type == 0x300) return 9;
    return 24;
}

uint32_t text_minimum_time(uint32_t code) {
    const TextSettings& s = text_settings();
    if (code == 1 || code == 2 || code == 3 || code == 6 || (code >= 16 && code <= 23)) return s.min_scroll_ms;
    if (code == 9) return s.min_message_window_ms;
    return s.min_print_ms;
}

void send_text_event(ClientSession* client, uint32_t event_id, uint32_t result, uint32_t position) {
    if (!client || client == simulator_client()) return;
    if (!send_event_message(client->connection_index(), position, event_id, result, 0)) return;
    if (trace_level <= TRACE_LEVEL_VERBOSE)
        trace_print(client->connection_index(), TRACE_SENT, "Text Event:  EventID=%d  dwData=%d",
                    static_cast<int>(event_id), static_cast<int>(result));
}

void TextDisplayController::kill_display_timer() {
    if (!display_timer_) return;
    g_timers.kill(display_timer_id());
    display_timer_ = 0;
}

void TextDisplayController::kill_minimum_timer() {
    if (!minimum_timer_) return;
    g_timers.kill(minimum_timer_id());
    minimum_timer_ = 0;
}

void TextDisplayController::Show(ClientSession* client, uint32_t code, uint32_t event_id, float seconds,
                                 uint32_t flag, uint32_t length, const uint8_t* data) {
    if (!client_ || (client_ == client && event_id_ == event_id)) {
        show_(*this, client, code, event_id, seconds, flag, length, data);
        return;
    }
    for (size_t i = 0; i < queue_.size(); ++i) {
        TextQueueEntry& entry = queue_[i];
        if (entry.client != client || entry.event_id != event_id) continue;
        if (length == 1 && data[0] == 0) {
            queue_.erase(queue_.begin() + static_cast<ptrdiff_t>(i));
            send_text_event(client, event_id, TEXT_REMOVED, static_cast<uint32_t>(i));
        } else if (length > 1) {
            entry = TextQueueEntry{client, code, event_id, seconds, flag, std::vector<uint8_t>(data, data + length)};
            send_text_event(client, event_id, TEXT_REPLACED, static_cast<uint32_t>(i));
        }
        return;
    }
    if (length == 0) return;
    if (client != simulator_client()) {
        size_t queued = 0;
        for (const TextQueueEntry& entry : queue_) queued += entry.client == client;
        if (refused_at_bounds(queued, kMaxQueuedTextsPerSession, queue_.size(), kMaxQueuedTexts)) return;
    }
    queue_.push_back(TextQueueEntry{client, code, event_id, seconds, flag, std::vector<uint8_t>(data, data + length)});
    send_text_event(client, event_id, TEXT_QUEUED, static_cast<uint32_t>(queue_.size()));
    if (timed_ && !minimum_timer_) minimum_timer_ = g_timers.set(minimum_timer_id(), kQueueCheckMs, text_minimum_timer_proc);
}

void TextDisplayController::StartDisplay(ClientSession* client, uint32_t code, uint32_t event_id, float seconds) {
    code_ = code;
    event_id_ = event_id;
    client_ = client;
    kill_display_timer();
    if (const uint32_t ms = display_milliseconds(seconds, timed_)) ArmTimers(ms, true);
    send_text_event(client, event_id, TEXT_DISPLAYED, kNoPosition);
}

void TextDisplayController::ArmTimers(uint32_t milliseconds, bool remember) {
    const UINT_PTR id = g_timers.set(display_timer_id(), milliseconds, text_display_timer_proc);
    if (!remember) return;
    display_timer_ = id;
    if (timed_ && !minimum_timer_)
        minimum_timer_ = g_timers.set(minimum_timer_id(), text_minimum_time(code_), text_minimum_timer_proc);
}

void TextDisplayController::DisplayTimerExpired() {
    g_timers.kill(display_timer_id());
    if (display_timer_) {
        display_timer_ = 0;
        send_text_event(client_, event_id_, TEXT_TIMED_OUT, kNoPosition);
    }
    Advance();
}

void TextDisplayController::MinimumTimerExpired() {
    g_timers.kill(minimum_timer_id());
    minimum_timer_ = 0;
    if (queue_.empty()) return;  // the text stays until its own duration ends
    if (display_timer_) {
        kill_display_timer();
        send_text_event(client_, event_id_, TEXT_REPLACED, kNoPosition);
    }
    Advance();
}

void TextDisplayController::Advance() {
    event_id_ = 0;
    client_ = nullptr;
    kill_display_timer();
    kill_minimum_timer();
    while (!queue_.empty()) {
        TextQueueEntry entry = std::move(queue_.front());
        queue_.erase(queue_.begin());
        if (show_(*this, entry.client, entry.code, entry.event_id, entry.seconds, entry.flag,
                  static_cast<uint32_t>(entry.data.size()), entry.data.data()))
            return;
    }
    clear_(code_);
}

void TextDisplayController::RemoveClient(ClientSession* client) {
    for (size_t i = queue_.size(); i-- > 0;)
        if (!client || queue_[i].client == client) queue_.erase(queue_.begin() + static_cast<ptrdiff_t>(i));
    if (client && client == client_) Advance();
}

void TextDisplayController::MenuSelected(uint32_t selection) {
    kill_display_timer();
    kill_minimum_timer();
    send_text_event(client_, event_id_, selection, kNoPosition);
    ArmTimers(kQueueCheckMs, false);  // its expiry sends no timed-out event and only advances
}

}  // namespace velalink::text
