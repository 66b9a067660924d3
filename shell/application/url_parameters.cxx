// The parameters the application adds to the web addresses it opens.
#include <windows.h>

#define STRSAFE_NO_DEPRECATE
#include <strsafe.h>

#include <cstdio>

#include "shell/application/system_queries.hxx"

namespace {

constexpr size_t kPartSize = 256;

// Appends one part after "?" (empty buffer) or "&".
HRESULT append(char* buffer, DWORD size, const char* part) {
    const HRESULT separator = StringCchCatA(buffer, size, buffer[0] ? "&" : "?");
    if (FAILED(separator)) return separator;
    return StringCchCatA(buffer, size, part);
}

}  // namespace

APPFRAME_API HRESULT APPFRAME_CALL application_url_parameters_get(HWND window, DWORD context_id, char* buffer,
                                                                  DWORD size) {
    char part[kPartSize];
    auto add = [&](int written) { return written < 0 ? E_FAIL : append(buffer, size, part); };
    HRESULT result = add(std::snprintf(part, sizeof part, "product=%s", "Velatrix v3"));
    if (SUCCEEDED(result)) result = add(std::snprintf(part, sizeof part, "ver=%d.%02d", 3, 0));
    if (SUCCEEDED(result)) result = add(std::snprintf(part, sizeof part, "bld=%d.%02d", 3, 0));
    if (SUCCEEDED(result) && ((context_id >> 8) & 0xFF) <= 2 && (context_id & 0xFF) <= 4)
        result = add(std::snprintf(part, sizeof part, "contextID=%04lX", static_cast<unsigned long>(context_id)));
    RECT client;
    if (SUCCEEDED(result) && IsWindow(window) && GetClientRect(window, &client))
        result = add(std::snprintf(part, sizeof part, "cx=%d&cy=%d", static_cast<int>(client.right - client.left),
                                   static_cast<int>(client.bottom - client.top)));
    if (SUCCEEDED(result))
        result = add(std::snprintf(part, sizeof part, "lcid=%04lX",
                                   static_cast<unsigned long>(shell::system_queries().user_default_lcid())));
    long bias = 0;
    if (SUCCEEDED(result) && shell::system_queries().time_zone_bias(&bias))
        result = add(std::snprintf(part, sizeof part, "tbias=%ld", bias));
    return result;
}
