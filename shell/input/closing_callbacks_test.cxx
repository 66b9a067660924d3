// Rectangle callbacks that close their window or unregister their own list, and
// 3D dialogs closed with captures, held buttons and tooltips: button messages are
// posted to the real windows and dispatched from the queue.
#include <cstring>
#include <utility>
#include <vector>

#include "modules/menurender.h"
#include "platform/platform_hooks.hxx"
#include "shell/input/test_support/mouse_fixture.hxx"
#include "shell/windows/child_window.hxx"
#include "shell/windows/floating_windows.hxx"
#include "shell/windows/window_hooks.hxx"
#include "shell/windows/window_life.hxx"

namespace {

using namespace mouse_test;
class ClosingCallbacks : public MouseFixture {
protected:
    // A 3D dialog window of 200 x 100 with the real procedure, and its record opened on it.
    AWIND* open_dialog(HWND* dialog) {
        shell::window_hooks().dialog3d_proc = &shell::dialog3d_proc;
        *dialog = CreateWindowExA(0, "QVWXDLG3D", "dialog", WS_POPUP | WS_VISIBLE, 100, 50, 200, 100, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
        EXPECT_TRUE(*dialog);
        AWIND* w = record(5, 0, "dialog");
        w->buffer.width = 200;
        w->buffer.height = 100;
        return w;
    }
};

void pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

void post(HWND window, UINT message, WPARAM wparam, LONG x, LONG y) {
    PostMessageA(window, message, wparam, MAKELPARAM(x, y));
    pump();
}

// What a callback acts on, handed to it as the registration's parameter.
struct Target {
    AWIND* window;
    MOUSERECT* list;
    bool dialog = false;
};
Target* target_of(const MOUSECALLBACK* record) { return reinterpret_cast<Target*>(record->user_parameter); }
DWORD parameter(Target* target) { return reinterpret_cast<DWORD>(target); }

// Blocks the program allocates after the close, of the sizes of the window's block and
// object: freed memory of the window reused here must keep its marks.
constexpr unsigned char kMark = 0x5A;
std::vector<std::vector<char>*> g_after;
void allocate_marked() {
    for (int i = 0; i < 64; ++i)
        for (size_t size : {sizeof(AWINDDATA), sizeof(shell::ChildWindow)})
            g_after.push_back(new std::vector<char>(size, static_cast<char>(kMark)));
}
bool marks_kept() {
    for (const std::vector<char>* block : g_after)
        for (char c : *block)
            if (static_cast<unsigned char>(c) != kMark) return false;
    return true;
}

// A panel's close button.
void __stdcall close_own_window(MOUSECALLBACK* record, DWORD action) {
    record_callback(record, action);
    if (action != MOUSE_LEFTSINGLE) return;
    if (target_of(record)->dialog)
        app_window_dialog_close(target_of(record)->window);
    else
        app_window_close(target_of(record)->window);
    allocate_marked();
}

TEST_F(ClosingCallbacks, ACallbackThatClosesItsWindowLeavesNothingWrittenAfterTheClose) {
    AWIND* w = open();
    MOUSERECT list[] = {rect(0, 0, 50, 50, MOUSE_LEFTSINGLE | MOUSE_LEFTDRAG | MOUSE_LEAVE), end()};
    list[0].callback = close_own_window;
    list[0].help_id = 5503;
    Target target{w, list};
    ASSERT_EQ(0, mouse_sense_register_param(w, list, 0, 0, parameter(&target), FALSE));
    HWND window = child(w), tooltip = shell::data_of(w)->tooltip;
    ASSERT_TRUE(IsWindow(tooltip));
    g_buttons = MK_LBUTTON;
    post(window, WM_MOUSEMOVE, MK_LBUTTON, 5, 5);  // the tooltip context names the window
    post(window, WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
    ASSERT_FALSE(g_after.empty()) << "the callback ran";
    EXPECT_TRUE(marks_kept()) << "memory written after the window closed";
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(IsWindow(tooltip));
    EXPECT_EQ(nullptr, w->private_data);
    EXPECT_EQ(nullptr, mouse_get_captured_rectangle());
    EXPECT_EQ(0, shell::window_holds_active()) << "the block and object are freed once the dispatch ended";
    // The capture's end notice came with the close, and nothing after it.
    EXPECT_EQ((std::vector<DWORD>{MOUSE_LEFTSINGLE, MOUSE_LEAVE}), actions());
    for (std::vector<char>* block : g_after) delete block;
    g_after.clear();
}

TEST_F(ClosingCallbacks, ADialogsCallbackThatClosesTheDialogLeavesNothingWrittenAfterTheClose) {
    HWND dialog = nullptr;
    AWIND* w = open_dialog(&dialog);
    ASSERT_TRUE(dialog);
    ASSERT_EQ(0, app_window_dialog_open(dialog, w));
    MOUSERECT list[] = {rect(0, 0, 50, 50, MOUSE_LEFTSINGLE), end()};
    list[0].callback = close_own_window;
    Target target{w, list, true};
    ASSERT_EQ(0, mouse_sense_register_param(w, list, 0, 0, parameter(&target), FALSE));
    post(dialog, WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
    ASSERT_FALSE(g_after.empty()) << "the callback ran";
    EXPECT_TRUE(marks_kept()) << "memory written after the dialog closed";
    EXPECT_EQ(nullptr, w->private_data);
    EXPECT_EQ(0, shell::window_holds_active());
    post(dialog, WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);  // the dialog window lives on, without its record
    EXPECT_EQ((std::vector<DWORD>{MOUSE_LEFTSINGLE}), actions());
    for (std::vector<char>* block : g_after) delete block;
    g_after.clear();
    DestroyWindow(dialog);
}

AWIND* g_closed_by_host = nullptr;
DWORD __stdcall host_closes_on_menu(DWORD code, DWORD, DWORD, void*) {
    if (code == 0x20017 && g_closed_by_host) app_window_close(std::exchange(g_closed_by_host, nullptr));
    return 1;
}

TEST_F(ClosingCallbacks, AHostThatClosesTheWindowAsItsMenuOpensGetsNoMenuBuiltForIt) {
    AWIND* w = open();
    HWND window = child(w);
    g_closed_by_host = w;
    platform::set_host_event_proc(&host_closes_on_menu);
    post(window, WM_RBUTTONDOWN, MK_RBUTTON, 5, 5);
    EXPECT_EQ(nullptr, g_closed_by_host) << "the host heard of the menu";
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(GetMenuSystem()->HasContextMenu(w));
    EXPECT_EQ(0, shell::window_holds_active());
}

void __stdcall unregister_own_list(MOUSECALLBACK* record, DWORD action) {
    record_callback(record, action);
    if (action == MOUSE_LEFTSINGLE) mouse_sense_unregister(target_of(record)->window, target_of(record)->list);
}

TEST_F(ClosingCallbacks, ACallbackThatUnregistersItsHeldListIsNotCalledAgain) {
    AWIND* w = open();
    MOUSERECT list[] = {rect(0, 0, 50, 50, MOUSE_LEFTSINGLE | MOUSE_DOWN_REPEAT | MOUSE_LEAVE), end()};
    MOUSERECT other[] = {rect(100, 0, 50, 50, MOUSE_LEFTSINGLE), end()};
    list[0].callback = unregister_own_list;
    Target target{w, list};
    for (bool last : {false, true}) {
        SCOPED_TRACE(last ? "the last list" : "another list stays");
        g_calls.clear();
        if (!last) {
            ASSERT_EQ(0, mouse_sense_register(w, other, 0, 0));
        }
        ASSERT_EQ(0, mouse_sense_register_param(w, list, 0, 0, parameter(&target), FALSE));
        HWND tooltip = shell::data_of(w)->tooltip;
        ASSERT_TRUE(IsWindow(tooltip));
        g_buttons = MK_LBUTTON;
        post(child(w), WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
        // Held well past the repeat delay: the polls the 50 ms timer would post.
        for (int i = 0; i < 30; ++i) shell::mouse_poll(0);
        g_buttons = 0;
        post(child(w), WM_LBUTTONUP, 0, 5, 5);
        shell::mouse_poll(0);
        EXPECT_EQ((std::vector<DWORD>{MOUSE_LEFTSINGLE}), actions()) << "no repeat and no release notice";
        EXPECT_EQ(last, !IsWindow(tooltip)) << "the tooltip window goes with the last list";
        if (!last) {
            ASSERT_EQ(0, mouse_sense_unregister(w, other));
        }
    }
}

TEST_F(ClosingCallbacks, ClosingADialogEndsItsTooltipWindowCaptureHeldButtonAndTooltipContext) {
    HWND dialog = nullptr;
    AWIND* w = open_dialog(&dialog);
    ASSERT_TRUE(dialog);
    MOUSERECT list[] = {rect(0, 0, 50, 50, MOUSE_LEFTSINGLE | MOUSE_LEFTDRAG | MOUSE_DOWN_REPEAT | MOUSE_LEAVE),
                        rect(100, 0, 50, 50, MOUSE_MOVE), end()};
    list[1].help_id = 5503;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(0, app_window_dialog_open(dialog, w));
        MOUSERECT* shown = nullptr;
        EXPECT_EQ(-1, mouse_sense_get_displayed_tooltip(nullptr, &shown, nullptr)) << "a closed record's context";
        ASSERT_EQ(0, mouse_sense_register(w, list, 0, 0));
        HWND tooltip = shell::data_of(w)->tooltip;
        ASSERT_TRUE(IsWindow(tooltip));
        post(dialog, WM_MOUSEMOVE, 0, 110, 5);
        ASSERT_EQ(0, mouse_sense_get_displayed_tooltip(nullptr, &shown, nullptr));
        EXPECT_EQ(&list[1], shown);
        g_buttons = MK_LBUTTON;
        post(dialog, WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
        ASSERT_EQ(&list[0], mouse_get_captured_rectangle());
        g_calls.clear();

        app_window_dialog_close(w);
        EXPECT_FALSE(IsWindow(tooltip));
        EXPECT_EQ(nullptr, mouse_get_captured_rectangle());
        EXPECT_NE(dialog, GetCapture());
        for (int i = 0; i < 30; ++i) shell::mouse_poll(0);  // the button is still down
        // The capture's and the hold's end notices, and no repeat.
        EXPECT_EQ((std::vector<DWORD>{MOUSE_LEAVE, MOUSE_LEAVE}), actions());
        g_buttons = 0;
    }
    DestroyWindow(dialog);
}

}  // namespace
