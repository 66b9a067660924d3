// The three text display controllers behind the Text request and the
// simulator's own messages: each shows one text at a time and queues the
// others; window timers end a display after its duration and let a queued text
// replace the current one after the display code's minimum time. Main thread only.
#pragma once

#include <winsock2.h>  // before windows.h, as the transport's headers want
#include <windows.h>

#include <cstdint>
#include <vector>

namespace velalink {

class ClientSession;

namespace text {

// The client of the simulator's own messages (they produce no events).
// Texts one session may have waiting in one controller's queue.
constexpr size_t kMaxQueuedTextsPerSession = 32;
// Texts of all sessions waiting in one controller's queue (each holds a copy of its request's data).
constexpr size_t kMaxQueuedTexts = 256;

inline ClientSession* simulator_client() { return reinterpret_cast<ClientSession*>(1); }

// dwData of text events; a menu selection sends its selection value instead.
enum TextResult : uint32_t {
    TEXT_DISPLAYED = 0x10000,
    TEXT_QUEUED = 0x10001,
    TEXT_REMOVED = 0x10002,
    TEXT_REPLACED = 0x10003,
    TEXT_TIMED_OUT = 0x10004,
};

struct TextQueueEntry {
    ClientSession* client;
    uint32_t code;
    uint32_t event_id;
    float seconds;
    uint32_t flag;
    std::vector<uint8_t> data;  // exactly the request's data length
};

class TextDisplayController;
// Displays a text; true when it did (it then made it current with StartDisplay).
using TextShowFunction = bool (*)(TextDisplayController& controller, ClientSession* client, uint32_t code,
                                  uint32_t event_id, float seconds, uint32_t flag, uint32_t length,
                                  const uint8_t* data);
// Called with the display code when the last text ends.
using TextClearFunction = void (*)(uint32_t code);

class TextDisplayController {
public:
    TextDisplayController(TextShowFunction show, TextClearFunction clear, bool timed)
        : show_(show), clear_(clear), timed_(timed) {}
    TextDisplayController(const TextDisplayController&) = delete;
    TextDisplayController& operator=(const TextDisplayController&) = delete;

    void Show(ClientSession* client, uint32_t code, uint32_t event_id, float seconds, uint32_t flag, uint32_t length,
              const uint8_t* data);
    void StartDisplay(ClientSession* client, uint32_t code, uint32_t event_id, float seconds);
    // remember: keep the display timer's id (and start the minimum timer on a timed controller).
    void ArmTimers(uint32_t milliseconds, bool remember);
    void Advance();
    // Drops the client's queued texts (every text for null), without events.
    void RemoveClient(ClientSession* client);
    // A menu entry was chosen: the event, then the next menu after 10 ms.
    void MenuSelected(uint32_t selection);

    void DisplayTimerExpired();
    void MinimumTimerExpired();

    ClientSession* current_client() const { return client_; }
    uint32_t current_event_id() const { return event_id_; }
    uint32_t current_code() const { return code_; }
    bool timed() const { return timed_; }
    bool display_timer_running() const { return display_timer_ != 0; }
    bool minimum_timer_running() const { return minimum_timer_ != 0; }
    const std::vector<TextQueueEntry>& queue() const { return queue_; }
    // Timer ids: the controller's identity (display) and identity + 1 (minimum).
    UINT_PTR display_timer_id() const { return reinterpret_cast<UINT_PTR>(this); }
    UINT_PTR minimum_timer_id() const { return display_timer_id() + 1; }

private:
    void kill_display_timer();
    void kill_minimum_timer();

    uint32_t event_id_ = 0;
    ClientSession* client_ = nullptr;
    uint32_t code_ = 0;
    UINT_PTR display_timer_ = 0;
    TextShowFunction show_;
    TextClearFunction clear_;
    bool timed_;
    UINT_PTR minimum_timer_ = 0;
    std::vector<TextQueueEntry> queue_;  // oldest first
};

TextDisplayController& text_controller();
TextDisplayController& menu_controller();
TextDisplayController& message_window_controller();

// Sends a text event to the client (nothing for null or the simulator).
void send_text_event(ClientSession* client, uint32_t event_id, uint32_t result, uint32_t position);

// The display code of a Text request's type.
uint32_t text_display_code(uint32_t type);
// The minimum display time of a code, in milliseconds.
uint32_t text_minimum_time(uint32_t code);

// How the controllers run their timers: window timers on the server's hidden
// window (or a window of their own while it does not exist); tests replace them.
struct TextTimers {
    UINT_PTR (*set)(UINT_PTR id, UINT milliseconds, TIMERPROC procedure);  // the timer's id, 0 on failure
    void (*kill)(UINT_PTR id);
};
void text_timers_set(const TextTimers* timers);  // null: window timers
// The timer procedures of the controllers.
void CALLBACK text_display_timer_proc(HWND window, UINT message, UINT_PTR id, DWORD time);
void CALLBACK text_minimum_timer_proc(HWND window, UINT message, UINT_PTR id, DWORD time);

}  // namespace text
}  // namespace velalink
