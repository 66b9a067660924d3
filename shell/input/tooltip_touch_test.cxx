// Tooltips of mouse rectangles through a real tooltip window, and touch input
// read from scripted touch points.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "shell/input/test_support/mouse_fixture.hxx"
#include "shell/windows/child_window_hooks.hxx"

namespace {

using namespace mouse_test;

std::string tool_text(AWIND* w) {
    char text[128] = "?";
    TOOLINFOA tool{};
    tool.cbSize = 48;
    tool.hwnd = shell::data_of(w)->child;
    tool.uId = 0xEB1BABA;
    tool.lpszText = text;
    SendMessageA(shell::data_of(w)->tooltip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&tool));
    return text;
}

using Tooltips = MouseFixture;

TEST_F(Tooltips, HoveringARectangleWithTextShowsItUntilThePointerLeaves) {
    AWIND* w = open();
    MOUSERECT list[] = {rect(0, 0, 50, 50, MOUSE_MOVE), rect(60, 0, 50, 50, MOUSE_MOVE), end()};
    list[0].help_id = 5;
    ASSERT_EQ(0, mouse_sense_register_param(w, list, 0, 0, 31, FALSE));
    ASSERT_NE(nullptr, shell::data_of(w)->tooltip);
    ASSERT_EQ(0, mouse_sense_set_tooltip_text(w, &list[0], "Throttle"));
    send(w, WM_MOUSEMOVE, 10, 10);
    MOUSERECT* shown = nullptr;
    DWORD parameter = 0;
    EXPECT_EQ(0, mouse_sense_get_displayed_tooltip(w, &shown, &parameter));
    EXPECT_EQ(&list[0], shown);
    EXPECT_EQ(31u, parameter);
    EXPECT_EQ("Throttle", tool_text(w));
    shown = nullptr;
    EXPECT_EQ(0, mouse_sense_get_displayed_tooltip(nullptr, &shown, nullptr));  // the tooltip context
    EXPECT_EQ(&list[0], shown);
    // Changing the text of a shown tooltip refreshes it.
    ASSERT_EQ(0, mouse_sense_set_tooltip_text(w, &list[0], "Mixture"));
    EXPECT_EQ("Mixture", tool_text(w));
    // A rectangle without help or text shows none.
    send(w, WM_MOUSEMOVE, 70, 10);
    EXPECT_EQ(0, mouse_sense_get_displayed_tooltip(w, &shown, nullptr));
    EXPECT_EQ(nullptr, shown);
    EXPECT_EQ("", tool_text(w));
    // Unregistering hides it, and a closing window stops being the context.
    send(w, WM_MOUSEMOVE, 10, 10);
    EXPECT_EQ(0, mouse_sense_unregister(w, list));
    EXPECT_EQ(nullptr, shell::data_of(w)->tooltip);
    app_window_close(w);
    EXPECT_EQ(-1, mouse_sense_get_displayed_tooltip(nullptr, &shown, nullptr));
}

TEST_F(Tooltips, TooltipTextIsCutAt80AndTheSameTextChangesNothing) {
    AWIND* w = open();
    MOUSERECT list[] = {rect(0, 0, 50, 50, MOUSE_MOVE), rect(60, 0, 5, 5, 0), end()};
    MOUSERECT loose = rect(0, 0, 5, 5, 0);
    EXPECT_EQ(-1, mouse_sense_set_tooltip_text(w, &list[0], "early"));  // not registered yet
    ASSERT_EQ(0, mouse_sense_register(w, list, 0, 0));
    EXPECT_EQ(-1, mouse_sense_set_tooltip_text(nullptr, &list[0], "x"));
    EXPECT_EQ(-1, mouse_sense_set_tooltip_text(w, nullptr, "x"));
    EXPECT_EQ(-1, mouse_sense_set_tooltip_text(w, &loose, "x"));
    const std::string eighty(80, 'a');
    ASSERT_EQ(0, mouse_sense_set_tooltip_text(w, &list[0], (eighty + "bbbb").c_str()));
    char* kept = list[0].registration->tooltip_text;
    EXPECT_EQ(eighty, kept);
    EXPECT_EQ(0, mouse_sense_set_tooltip_text(w, &list[0], (eighty + "cc").c_str()));
    EXPECT_EQ(kept, list[0].registration->tooltip_text);
    EXPECT_EQ(eighty, list[0].registration->tooltip_text);
    EXPECT_EQ(0, mouse_sense_set_tooltip_text(w, &list[0], nullptr));
    EXPECT_EQ(nullptr, list[0].registration->tooltip_text);
}

int g_relayed = 0;
WNDPROC g_tooltip_proc = nullptr;
LRESULT CALLBACK counting_tooltip(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == TTM_RELAYEVENT) ++g_relayed;
    return CallWindowProcA(g_tooltip_proc, window, message, wparam, lparam);
}

TEST_F(Tooltips, HelpValueZeroStopsRelayingToTheTooltipWindow) {
    AWIND* w = open();
    MOUSERECT list[] = {rect(0, 0, 50, 50, MOUSE_MOVE), end()};
    ASSERT_EQ(0, mouse_sense_register(w, list, 0, 0));
    HWND tooltip = shell::data_of(w)->tooltip;
    g_tooltip_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(tooltip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&counting_tooltip)));
    g_relayed = 0;
    send(w, WM_MOUSEMOVE, 10, 10);
    EXPECT_EQ(1, g_relayed);
    EXPECT_EQ(0, mouse_sense_help_set(0));
    send(w, WM_MOUSEMOVE, 12, 10);
    EXPECT_EQ(1, g_relayed);
    mouse_sense_help_set(1);
    send(w, WM_MOUSEMOVE, 14, 10);
    EXPECT_EQ(2, g_relayed);
    SetWindowLongPtrA(tooltip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_tooltip_proc));
}

// Scripted touch inputs for the next WM_TOUCH.
std::vector<shell::TouchInput> g_inputs;
std::vector<LPARAM> g_closed;
int read_inputs(LPARAM, UINT count, shell::TouchInput* inputs) {
    const int n = static_cast<int>(std::min<size_t>(count, g_inputs.size()));
    for (int i = 0; i < n; ++i) inputs[i] = g_inputs[i];
    return n;
}

class Touch : public MouseFixture {
protected:
    void SetUp() override {
        MouseFixture::SetUp();
        saved_ = shell::input_seam();
        shell::input_seam().read = read_inputs;
        shell::input_seam().close = [](LPARAM handle) { g_closed.push_back(handle); };
        g_inputs.clear();
        g_closed.clear();
    }
    void TearDown() override {
        shell::input_seam() = saved_;
        shell::input_seam().buttons = nullptr;
        MouseFixture::TearDown();
    }
    int touch(std::vector<shell::TouchInput> inputs) {
        g_inputs = std::move(inputs);
        return shell::touch_read(nullptr, g_inputs.size(), 0x4321);
    }
    shell::InputSeam saved_;
};

constexpr DWORD kDown = 2, kMove = 1, kUp = 4;

TEST_F(Touch, TouchIdsTakeSlotsAndSamplesAreBufferedPerSlot) {
    EXPECT_EQ(2, touch({{12345, 6789, 70, kDown}, {500, 600, 71, kDown}, {0, 0, 0, kDown}, {1, 1, 72, 0}}));
    EXPECT_EQ((std::vector<LPARAM>{0x4321}), g_closed);
    TOUCH_DATA sample{};
    ASSERT_TRUE(get_buffered_touch_data(0, &sample));  // below 1 counts as 1
    EXPECT_EQ(123, sample.x);
    EXPECT_EQ(67, sample.y);
    EXPECT_EQ(1 | TOUCH_FLAG_CONTACT, sample.flags);
    ASSERT_TRUE(get_buffered_touch_data(2, &sample));
    EXPECT_EQ(2 | TOUCH_FLAG_CONTACT, sample.flags);
    EXPECT_FALSE(get_buffered_touch_data(3, &sample));
    EXPECT_FALSE(get_buffered_touch_data(33, &sample));
    PIXPOINT p{};
    BOOL contact = FALSE;
    EXPECT_EQ(0, get_touch_position(1, nullptr, &p, &contact));
    EXPECT_EQ(123, p.x);
    EXPECT_TRUE(contact);
    EXPECT_EQ(-1, get_touch_position(3, nullptr, &p, &contact));

    // A move at the same point is not listed again; the other id keeps its slot.
    EXPECT_EQ(1, touch({{12345, 6789, 70, kMove}, {900, 600, 71, kMove}}));
    MultiTouch::TOUCH_DATA listed[4];
    ASSERT_EQ(1, shell::touch_listed(listed, 4));
    EXPECT_EQ(2 | TOUCH_FLAG_CONTACT | TOUCH_FLAG_MOVING, listed[0].flags);
    EXPECT_EQ(9, listed[0].x);

    // Lifting both: no contact is left and the ids are forgotten.
    EXPECT_EQ(2, touch({{12345, 6789, 70, kUp}, {900, 600, 71, kUp}}));
    get_touch_position(1, nullptr, &p, &contact);
    EXPECT_FALSE(contact);
    touch({{100, 100, 99, kDown}});
    ASSERT_TRUE(get_buffered_touch_data(1, &sample));
    EXPECT_EQ(1, sample.x);  // the new id took the first slot again
}

TEST_F(Touch, The32ndSimultaneousIdIsIgnored) {
    std::vector<shell::TouchInput> inputs;
    for (DWORD id = 1; id <= 33; ++id) inputs.push_back({static_cast<LONG>(id * 100), 100, id, kDown});
    EXPECT_EQ(31, touch(inputs));
    TOUCH_DATA sample{};
    ASSERT_TRUE(get_buffered_touch_data(31, &sample));
    EXPECT_EQ(31, sample.x);
    EXPECT_FALSE(get_buffered_touch_data(32, &sample));
}

TEST_F(Touch, ATouchPressFiresAndCapturesInItsSlotUntilTheFingerLifts) {
    AWIND* w = open_on_device(0, 10, 10, 200, 100);  // docked: the window under the finger
    MOUSERECT list[] = {rect(0, 0, 50, 50, MOUSE_LEFTSINGLE | MOUSE_LEFTDRAG | MOUSE_LEFTRELEASE | MOUSE_LEAVE),
                        end()};
    ASSERT_EQ(0, mouse_sense_register(w, list, 0, 0));
    POINT screen{5, 6};
    ClientToScreen(child(w), &screen);
    g_inputs = {{screen.x * 100, screen.y * 100, 70, kDown}};
    SendMessageA(child(w), WM_TOUCH, 1, 0x4321);
    ASSERT_EQ(1u, g_calls.size());
    EXPECT_EQ(MOUSE_LEFTSINGLE, g_calls[0].action);
    EXPECT_EQ(1u, g_calls[0].record.slot);
    EXPECT_EQ(5, g_calls[0].record.x);
    EXPECT_EQ(&list[0], shell::input_slot(1).capture.rect);
    EXPECT_EQ(nullptr, mouse_get_captured_rectangle());  // the mouse slot is untouched
    // Still in contact: the capture stays; lifted: it ends with its notice.
    shell::mouse_slot_check(1, TRUE);
    EXPECT_EQ(&list[0], shell::input_slot(1).capture.rect);
    g_inputs = {{screen.x * 100, screen.y * 100, 70, kUp}};
    SendMessageA(child(w), WM_TOUCH, 1, 0x4321);
    EXPECT_EQ(nullptr, shell::input_slot(1).capture.rect);
    EXPECT_EQ(MOUSE_LEAVE, g_calls.back().action);
}

TEST_F(Touch, UnregisteringEndsATouchSlotsCaptureOnAnyRectangleOfTheList) {
    AWIND* w = open_on_device(0, 10, 10, 200, 100);
    MOUSERECT list[] = {rect(0, 0, 20, 20, MOUSE_LEFTSINGLE),
                        rect(40, 0, 50, 50, MOUSE_LEFTSINGLE | MOUSE_LEFTDRAG | MOUSE_LEAVE | MOUSE_MOVE), end()};
    ASSERT_EQ(0, mouse_sense_register(w, list, 0, 0));
    POINT screen{45, 6};
    ClientToScreen(child(w), &screen);
    g_inputs = {{screen.x * 100, screen.y * 100, 70, kDown}};
    SendMessageA(child(w), WM_TOUCH, 1, 0x4321);
    ASSERT_EQ(&list[1], shell::input_slot(1).capture.rect);
    g_calls.clear();
    EXPECT_EQ(0, mouse_sense_unregister(w, list));
    EXPECT_EQ(nullptr, shell::input_slot(1).capture.rect);
    EXPECT_EQ((std::vector<DWORD>{MOUSE_LEAVE}), actions());
    // The finger moving on reaches nothing of the freed list.
    g_calls.clear();
    g_inputs = {{(screen.x + 5) * 100, screen.y * 100, 70, kMove}};
    SendMessageA(child(w), WM_TOUCH, 1, 0x4321);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Touch, RegisteringAWindowSetsItsTabletPropertiesAndToleratesNoTouch) {
    shell::input_seam() = saved_;  // the system's own touch functions
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    shell::touch_register_window(window);
    EXPECT_EQ(reinterpret_cast<HANDLE>(0x10019), GetPropA(window, "MicrosoftTabletPenServiceProperty"));
    shell::touch_unregister_window(window);
    // A WM_TOUCH whose inputs cannot be read lists nothing.
    EXPECT_EQ(0, shell::touch_read(window, 1, 0x4321));
    DestroyWindow(window);
}

}  // namespace
