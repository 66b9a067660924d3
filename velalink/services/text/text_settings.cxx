#include "velalink/services/text/text_settings.hxx"

#include "appframe/configuration.h"

namespace velalink::text {

namespace {
TextSettings g_settings;
bool g_intercept_active = true;
constexpr char kSection[] = "VelaLink";

uint32_t read_ms(const char* key, uint32_t fallback) {
    double seconds = 0;
    if (!configuration_keyword_exists(kSection, key) || configuration_float_get(kSection, key, &seconds) != APPFRAME_OK)
        return fallback;
    return text_seconds_to_ms(seconds);
}
}  // namespace

const TextSettings& text_settings() { return g_settings; }

uint32_t text_seconds_to_ms(double seconds) {
    if (!(seconds > 0)) seconds = 0;  // a value that is not a number counts as below the range
    if (seconds > 120) seconds = 120;
    return static_cast<uint32_t>(seconds * 1000);
}

void text_settings_read() {
    TextSettings settings;
    settings.min_print_ms = read_ms("TextMinPrintTimeSeconds", settings.min_print_ms);
    settings.min_scroll_ms = read_ms("TextMinScrollTimeSeconds", settings.min_scroll_ms);
    settings.min_message_window_ms = read_ms("TextMinMessageWindowTimeSeconds", settings.min_message_window_ms);
    DWORD disable = 0;
    if (configuration_int_get(kSection, "TextDisableLegacyIntercept", &disable) != APPFRAME_OK) disable = 0;
    settings.intercept_configured = disable == 0;
    g_settings = settings;
    g_intercept_active = settings.intercept_configured;
}

bool text_intercept_active() { return g_intercept_active; }
void text_intercept_suspend() { g_intercept_active = false; }
void text_intercept_resume() { g_intercept_active = g_settings.intercept_configured; }

}  // namespace velalink::text
