// The text display's settings ([VelaLink] of the per-user settings file, read
// at server start) and the legacy-message intercept flags.
#pragma once

#include <cstdint>

namespace velalink::text {

struct TextSettings {
    uint32_t min_print_ms = 2000;
    uint32_t min_scroll_ms = 10000;
    uint32_t min_message_window_ms = 5000;
    bool intercept_configured = true;  // TextDisableLegacyIntercept is 0
};

const TextSettings& text_settings();
// Reads the keys; a missing key keeps its default.
void text_settings_read();
// Seconds clamped to 0..120, as whole milliseconds.
uint32_t text_seconds_to_ms(double seconds);

// The intercept takes the simulator's messages while active: off while the
// library itself shows a text, else as configured.
bool text_intercept_active();
void text_intercept_suspend();
void text_intercept_resume();

}  // namespace velalink::text
