// Fonts made from a specification text, shared by reference count: a string
// table interns the texts, each entry's user data holding its font.
#include "appframe/display.h"
#include "appframe/strings.h"
#include "appframe/tables.h"
#include "shell/windows/fonts.hxx"

namespace shell {
namespace {

_StringTable* g_table = nullptr;
int g_count = 0;  // fonts made by name and not yet deleted

HFONT* font_slot(const char* stored) { return static_cast<HFONT*>(strtbl_get_data_ptr(g_table, stored)); }

}  // namespace
}  // namespace shell

using namespace shell;

APPFRAME_API DWORD APPFRAME_CALL app_font_get_by_name(const char* specification, HFONT* font) {
    if (!specification || !font) return APPFRAME_FAIL;
    if (!g_table && strtbl_create(255, sizeof(HFONT), 0, &g_table) != 0) return APPFRAME_FAIL;
    const char* stored = strtbl_add(g_table, specification);
    if (!stored) return APPFRAME_FAIL;
    HFONT* slot = font_slot(stored);
    if (!*slot) {
        char text[256];
        string_copy_n(text, specification, sizeof text);
        // A font that cannot be made leaves the text interned without a font.
        *slot = font_create(font_specification_parse(text), 1000);
        if (!*slot) return APPFRAME_FAIL;
        ++g_count;
    }
    *font = *slot;
    return APPFRAME_OK;
}

APPFRAME_API DWORD APPFRAME_CALL app_font_release_by_name(const char* specification) {
    if (!g_table || !specification) return APPFRAME_FAIL;
    const char* stored = strtbl_find(g_table, specification);
    if (!stored) return APPFRAME_FAIL;
    const HFONT font = *font_slot(stored);
    if (strtbl_remove(g_table, stored)) return APPFRAME_OK;
    // Only a font that was made lowers the count: a failed creation left none.
    if (font) {
        DeleteObject(font);
        if (--g_count == 0) strtbl_destroy(&g_table);
    }
    return APPFRAME_OK;
}
