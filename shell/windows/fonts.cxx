// Font specifications, font creation and the DPI factor.
#include "shell/windows/fonts.hxx"

#include <cstdlib>
#include <cstring>

#include "appframe/display.h"
#include "appframe/strings.h"
#include "shell/windows/display_hooks.hxx"
#include "shell/windows/window_hooks.hxx"

namespace shell {
namespace {

float g_dpi_factor = 0.0f;
bool g_dpi_known = false;

bool is_separator(char c) { return c == ',' || c == '/' || c == '\\'; }

// The next field of the text: its start, with *text moved past its separator; null when none is left.
const char* next_field(const char** text, size_t* length) {
    if (!*text) return nullptr;
    const char* start = *text;
    const char* end = start;
    while (*end && !is_separator(*end)) ++end;
    *length = static_cast<size_t>(end - start);
    *text = *end ? end + 1 : nullptr;
    return start;
}

// An integer field: its leading digits, or the default when the field is missing or empty.
int integer_field(const char** text, int fallback) {
    size_t length = 0;
    const char* field = next_field(text, &length);
    return field && length ? std::atoi(field) : fallback;
}

}  // namespace

FontSpecification font_specification_parse(const char* text) {
    FontSpecification spec;
    if (!text) return spec;
    size_t length = 0;
    const char* face = next_field(&text, &length);
    // Face names are cut to 31 characters, the most a LOGFONT holds.
    string_copy_n(spec.face, face, static_cast<DWORD>(length < sizeof spec.face ? length + 1 : sizeof spec.face));
    spec.height = integer_field(&text, spec.height);
    spec.charset = integer_field(&text, spec.charset);
    spec.weight = integer_field(&text, spec.weight);
    spec.italic = integer_field(&text, 0) != 0;
    return spec;
}

HFONT font_create(const FontSpecification& spec, int scale) {
    LOGFONTA font{};
    font.lfHeight = spec.height * scale / 1000;
    font.lfWeight = spec.weight;
    font.lfItalic = spec.italic ? TRUE : FALSE;
    font.lfCharSet = static_cast<BYTE>(spec.charset);
    font.lfOutPrecision = OUT_TT_PRECIS;
    font.lfClipPrecision = CLIP_STROKE_PRECIS;
    font.lfQuality = NONANTIALIASED_QUALITY;
    font.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    string_copy_n(font.lfFaceName, spec.face, sizeof font.lfFaceName);
    return create_font(font);
}

int dpi_scale() { return static_cast<int>(GetDpiScaling() * 1000.0f); }

}  // namespace shell

APPFRAME_API float APPFRAME_CALL GetDpiScaling(void) {
    if (!shell::g_dpi_known) {
        shell::g_dpi_factor = static_cast<float>(shell::screen_dpi(shell::main_window()) / 96.0);
        shell::g_dpi_known = true;
    }
    return shell::g_dpi_factor;
}
