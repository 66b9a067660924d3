// What the three controllers show texts with: scrolling and printed texts of
// the view-window module, the message window, and the managed interface's menu
// billboard.
#pragma once

#include <cstdint>

namespace velalink {
class ClientSession;
namespace text {
class TextDisplayController;

bool scroll_text_show(TextDisplayController& controller, ClientSession* client, uint32_t code, uint32_t event_id,
                      float seconds, uint32_t flag, uint32_t length, const uint8_t* data);
bool message_window_show(TextDisplayController& controller, ClientSession* client, uint32_t code, uint32_t event_id,
                         float seconds, uint32_t flag, uint32_t length, const uint8_t* data);
bool menu_show(TextDisplayController& controller, ClientSession* client, uint32_t code, uint32_t event_id,
               float seconds, uint32_t flag, uint32_t length, const uint8_t* data);
void clear_scroll_text(uint32_t code);
void clear_message_window(uint32_t code);
void clear_menu(uint32_t code);

// Destroys the message window (server stop).
void message_window_release();

}  // namespace text
}  // namespace velalink
