// The application fonts by kind, each made on first use at the DPI scale (read once a process) and cached.
#include <algorithm>

#include "appframe/display.h"
#include "appframe/resources.h"
#include "shell/windows/display_hooks.hxx"
#include "shell/windows/fonts.hxx"

namespace shell {
namespace {

enum class Scaling { None, Dpi, DpiAtLeastOne };

struct KindSource {
    DWORD string;  // language string of the font description; 0 for kinds 0 and 1
    Scaling scaling;
};

// Kind 1, the stock fixed-pitch font, is never scaled but reads the scale like the DPI kinds.

constexpr KindSource kKinds[APP_FONT_KIND_LAST + 1] = {
    {0, Scaling::DpiAtLeastOne},  {0, Scaling::Dpi},            {30, Scaling::DpiAtLeastOne},
    {31, Scaling::Dpi},           {33, Scaling::DpiAtLeastOne}, {34, Scaling::DpiAtLeastOne},
    {35, Scaling::DpiAtLeastOne}, {36, Scaling::DpiAtLeastOne}, {30, Scaling::None},
    {31, Scaling::None},          {32, Scaling::Dpi},           {32, Scaling::None},
};

HFONT g_fonts[APP_FONT_KIND_LAST + 1] = {};

HFONT small_font(int scale) {
    LOGFONTA font{};
    font.lfHeight = -7 * scale / 1000;
    font.lfCharSet = 1;
    font.lfOutPrecision = OUT_RASTER_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = NONANTIALIASED_QUALITY;
    lstrcpyA(font.lfFaceName, "Small Fonts");
    return create_font(font);
}

HFONT kind_font(DWORD kind, int scale) {
    if (kind == 0) return small_font(scale);
    char text[256] = "";
    resource_string_get(kKinds[kind].string, text, sizeof text);
    return font_create(font_specification_parse(text), scale);
}

}  // namespace
}  // namespace shell

using namespace shell;

APPFRAME_API DWORD APPFRAME_CALL app_font_get(DWORD kind, HFONT* font) {
    if (kind > APP_FONT_KIND_LAST) {
        if (font) *font = static_cast<HFONT>(GetStockObject(SYSTEM_FIXED_FONT));
        return APPFRAME_FAIL;
    }
    const Scaling scaling = kKinds[kind].scaling;
    int scale = scaling == Scaling::None ? 1000 : dpi_scale();
    if (scaling == Scaling::DpiAtLeastOne) scale = std::max(scale, 1000);
    HFONT result = nullptr;
    if (kind == 1) {
        result = static_cast<HFONT>(GetStockObject(SYSTEM_FIXED_FONT));
    } else {
        if (!g_fonts[kind]) g_fonts[kind] = kind_font(kind, scale);
        result = g_fonts[kind];
    }
    if (font) *font = result;
    return APPFRAME_OK;
}
