// Questions and modeless notice windows. A question cannot wait for a user in
// this stand-in: its answer is the scripted one or the default button.
#include "modules/utility.h"
#include "standins/utility/utility_state.hxx"

namespace {

constexpr char kNoticeClass[] = "UtilityNoticeWindow";
constexpr int kTextId = 100;
constexpr int kWidth = 360, kHeight = 90;

HINSTANCE module_instance() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&module_instance), &module);
    return module;
}

bool register_notice_class() {
    static bool registered = [] {
        WNDCLASSA type = {};
        type.lpfnWndProc = DefWindowProcA;
        type.hInstance = module_instance();
        type.hCursor = LoadCursor(nullptr, IDC_ARROW);
        type.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        type.lpszClassName = kNoticeClass;
        return RegisterClassA(&type) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

// Only windows of this module's notice class are touched.
bool is_notice(HWND window) {
    char name[64];
    return window && IsWindow(window) && GetClassNameA(window, name, sizeof name) && lstrcmpA(name, kNoticeClass) == 0;
}

const char* shown(const char* text) { return text ? text : "null"; }

}  // namespace

UTILITY_FUNCTION DWORD UTILITY_CALL QVAlert(const char* text, DWORD buttons, DWORD default_answer) {
    DWORD answer;
    bool scripted = utility::take_alert_answer(&answer);
    if (!scripted) answer = default_answer ? default_answer : (buttons & (~buttons + 1));  // lowest button
    utility::call_log().addf("QVAlert(%s, %lu, %lu) = %lu%s", shown(text), static_cast<unsigned long>(buttons),
                             static_cast<unsigned long>(default_answer), static_cast<unsigned long>(answer),
                             scripted ? "" : " (default)");
    return answer;
}

UTILITY_FUNCTION HWND UTILITY_CALL QVCreateModeless(const char* text, int x, int y, const char* title, DWORD flags) {
    HWND window = nullptr;
    if (register_notice_class()) {
        bool captioned = title && *title;
        DWORD style = WS_POPUP | WS_BORDER | (captioned ? WS_CAPTION : 0);
        if (x == 0 && y == 0) {
            RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
            x = area.left + (area.right - area.left - kWidth) / 2;
            y = area.top + (area.bottom - area.top - kHeight) / 2;
        }
        window = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kNoticeClass, captioned ? title : "", style, x, y,
                                 kWidth, kHeight, nullptr, nullptr, module_instance(), nullptr);
        if (window) {
            RECT client;
            GetClientRect(window, &client);
            HWND label = CreateWindowExA(0, "STATIC", text ? text : "", WS_CHILD | WS_VISIBLE | SS_CENTER, 8, 8,
                                         client.right - 16, client.bottom - 16, window,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTextId)), module_instance(),
                                         nullptr);
            if (!label) {
                DestroyWindow(window);
                window = nullptr;
            } else {
                ShowWindow(window, SW_SHOWNOACTIVATE);
            }
        }
    }
    utility::call_log().addf("QVCreateModeless(%s, %d, %d, %s, %lu) = %s", shown(text), x, y, shown(title),
                             static_cast<unsigned long>(flags), window ? "window" : "null");
    return window;
}

UTILITY_FUNCTION BOOL UTILITY_CALL QVShowModeless(HWND window, BOOL show) {
    BOOL done = is_notice(window);
    if (done) ShowWindow(window, show ? SW_SHOWNOACTIVATE : SW_HIDE);
    utility::call_log().addf("QVShowModeless(%d) = %d", show ? 1 : 0, done ? 1 : 0);
    return done;
}

UTILITY_FUNCTION BOOL UTILITY_CALL QVUpdateModelessMessage(HWND window, const char* text) {
    BOOL done = is_notice(window) && SetDlgItemTextA(window, kTextId, text ? text : "");
    utility::call_log().addf("QVUpdateModelessMessage(%s) = %d", shown(text), done ? 1 : 0);
    return done;
}

UTILITY_FUNCTION BOOL UTILITY_CALL QVCloseModeless(HWND window) {
    BOOL done = is_notice(window) && DestroyWindow(window);
    utility::call_log().addf("QVCloseModeless() = %d", done ? 1 : 0);
    return done;
}
