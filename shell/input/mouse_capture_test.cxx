// Captures, held-button repeats and polling per input slot; replayed messages,
// the reported position and the object id around callbacks.
#include "appframe/main_window.h"
#include "shell/application/application_seams.hxx"
#include "shell/input/test_support/mouse_fixture.hxx"
#include "shell/windows/main_window_hooks.hxx"
#include "standins/menurender/control.h"
#include "standins/viewwindow/control.h"

namespace {

using namespace mouse_test;
using MouseCapture = MouseFixture;

TEST_F(MouseCapture, APressCapturesAndMovesAnywhereReachTheRectangleUntilRelease) {
    AWIND* w = open();
    MOUSERECT list[] = {rect(10, 10, 20, 20, MOUSE_LEFTSINGLE | MOUSE_LEFTDRAG | MOUSE_LEAVE | MOUSE_MOVE), end()};
    ASSERT_EQ(0, mouse_sense_register_param(w, list, 0, 0, 9, FALSE));
    g_buttons = MK_LBUTTON;
    send(w, WM_LBUTTONDOWN, 15, 15, MK_LBUTTON);
    EXPECT_EQ(&list[0], mouse_get_captured_rectangle());
    EXPECT_EQ(child(w), GetCapture());
    send(w, WM_MOUSEMOVE, 150, 80, MK_LBUTTON);
    ASSERT_EQ(2u, g_calls.size());
    EXPECT_EQ(MOUSE_LEFTSINGLE, g_calls[0].action);
    EXPECT_EQ(MOUSE_LEFTDRAG, g_calls[1].action);  // the action that captured
    EXPECT_EQ(140, g_calls[1].record.x);
    EXPECT_EQ(70, g_calls[1].record.y);
    EXPECT_EQ(9u, g_calls[1].record.user_parameter);
    // Releasing every button ends the capture with the end notice.
    g_buttons = 0;
    g_calls.clear();
    send(w, WM_LBUTTONUP, 150, 80);
    EXPECT_EQ(nullptr, mouse_get_captured_rectangle());
    EXPECT_EQ(nullptr, GetCapture());
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(MOUSE_LEAVE, g_calls.back().action);
    EXPECT_EQ(9u, g_calls.back().record.user_parameter);
}

TEST_F(MouseCapture, UnregisteringOrClosingEndsTheCapture) {
    AWIND* w = open();
    MOUSERECT list[] = {rect(0, 0, 20, 20, MOUSE_LEFTSINGLE | MOUSE_LEFTDRAG | MOUSE_LEAVE), end()};
    ASSERT_EQ(0, mouse_sense_register(w, list, 0, 0));
    g_buttons = MK_LBUTTON;
    send(w, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
    ASSERT_EQ(&list[0], mouse_get_captured_rectangle());
    EXPECT_EQ(0, mouse_sense_unregister(w, list));
    EXPECT_EQ(nullptr, mouse_get_captured_rectangle());
    EXPECT_EQ(MOUSE_LEAVE, g_calls.back().action);

    ASSERT_EQ(0, mouse_sense_register(w, list, 0, 0));
    send(w, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
    ASSERT_EQ(&list[0], mouse_get_captured_rectangle());
    HWND tooltip = shell::data_of(w)->tooltip;
    ASSERT_TRUE(IsWindow(tooltip));
    app_window_close(w);
    EXPECT_EQ(nullptr, mouse_get_captured_rectangle());
    EXPECT_FALSE(IsWindow(tooltip));  // the tooltip window goes with its window
    shell::mouse_poll(0);  // nothing left to reach the closed window
}

TEST_F(MouseCapture, AnotherWindowTakingTheSystemCaptureEndsIt) {
    AWIND* w = open();
    MOUSERECT list[] = {rect(0, 0, 20, 20, MOUSE_LEFTSINGLE | MOUSE_LEFTDRAG), end()};
    ASSERT_EQ(0, mouse_sense_register(w, list, 0, 0));
    g_buttons = MK_LBUTTON;
    send(w, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
    ASSERT_EQ(&list[0], mouse_get_captured_rectangle());
    shell::mouse_slot_check(0, FALSE);
    EXPECT_EQ(&list[0], mouse_get_captured_rectangle());
    SetCapture(main_);
    shell::mouse_slot_check(0, FALSE);
    EXPECT_EQ(nullptr, mouse_get_captured_rectangle());
    ReleaseCapture();
}

TEST_F(MouseCapture, AHeldButtonRepeatsAfterTenPollsUntilReleased) {
    AWIND* w = open();
    MOUSERECT list[] = {rect(0, 0, 20, 20, MOUSE_LEFTSINGLE | MOUSE_DOWN_REPEAT | MOUSE_LEAVE), end()};
    ASSERT_EQ(0, mouse_sense_register(w, list, 0, 0));
    g_buttons = MK_LBUTTON;
    send(w, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
    ASSERT_EQ(1u, g_calls.size());
    // The 50 ms timer posts a poll for the slot to the main window.
    shell::mouse_poll_post();
    MSG posted{};
    ASSERT_TRUE(PeekMessageA(&posted, main_, WM_SIM_MOUSE_POLL, WM_SIM_MOUSE_POLL, PM_REMOVE));
    EXPECT_EQ(0u, posted.wParam);
    for (int i = 0; i < 10; ++i) shell::mouse_poll(0);
    EXPECT_EQ(1u, g_calls.size());
    shell::mouse_poll(0);
    shell::mouse_poll(0);
    EXPECT_EQ((std::vector<DWORD>{MOUSE_LEFTSINGLE, MOUSE_LEFTSINGLE, MOUSE_LEFTSINGLE}), actions());
    // Moving off the rectangle drops the repeat with its end notice.
    g_calls.clear();
    send(w, WM_MOUSEMOVE, 100, 50, MK_LBUTTON);
    EXPECT_EQ((std::vector<DWORD>{MOUSE_LEAVE}), actions());
    shell::mouse_poll(0);
    EXPECT_EQ(1u, g_calls.size());

    // Released: the next poll ends it.
    send(w, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
    g_buttons = 0;
    g_calls.clear();
    shell::mouse_poll(0);
    EXPECT_EQ((std::vector<DWORD>{MOUSE_LEAVE}), actions());
    EXPECT_EQ(0u, g_calls[0].record.x);  // the end notice carries only the parameter
    shell::mouse_poll_post();
    EXPECT_FALSE(PeekMessageA(&posted, main_, WM_SIM_MOUSE_POLL, WM_SIM_MOUSE_POLL, PM_REMOVE));
}

TEST_F(MouseCapture, APollingCaptureCallsBackOnEveryPoll) {
    AWIND* w = open();
    MOUSERECT list[] = {rect(0, 0, 20, 20, MOUSE_MIDDLESINGLE | MOUSE_MIDDLEDRAG | MOUSE_POLL_WHILE_CAPTURED), end()};
    ASSERT_EQ(0, mouse_sense_register(w, list, 0, 0));
    g_buttons = MK_MBUTTON;
    send(w, WM_MBUTTONDOWN, 5, 6, MK_MBUTTON);
    g_calls.clear();
    g_hide = -1;
    shell::mouse_poll(0);
    shell::mouse_poll(0);
    ASSERT_EQ(2u, g_calls.size());
    EXPECT_EQ(MOUSE_MIDDLEDRAG, g_calls[1].action);
    EXPECT_EQ(6, g_calls[1].record.y);
    EXPECT_EQ(100, g_hide);
}

// Writes over the stack below the caller, where the routing calls of the messages just sent had their frames.
__attribute__((noinline)) void stack_scribble() {
    volatile unsigned char junk[32768];
    for (auto& b : junk) b = 0xA5;
}

TEST_F(MouseCapture, PollsRepeatsAndEndNoticesReadTheRawMessageKeptWithTheRecord) {
    AWIND* w = open();
    MOUSERECT list[] = {rect(0, 0, 20, 20, MOUSE_MIDDLESINGLE | MOUSE_MIDDLEDRAG | MOUSE_POLL_WHILE_CAPTURED | MOUSE_LEAVE),
                        rect(40, 0, 20, 20, MOUSE_LEFTSINGLE | MOUSE_DOWN_REPEAT), end()};
    ASSERT_EQ(0, mouse_sense_register(w, list, 0, 0));
    g_buttons = MK_MBUTTON;
    send(w, WM_MBUTTONDOWN, 5, 6, MK_MBUTTON);
    g_calls.clear();
    stack_scribble();
    shell::mouse_poll(0);
    g_buttons = 0;
    send(w, WM_MBUTTONUP, 5, 6);  // the release ends the capture
    ASSERT_EQ((std::vector<DWORD>{MOUSE_MIDDLEDRAG, MOUSE_LEAVE}), actions());
    EXPECT_EQ(static_cast<UINT>(WM_MBUTTONDOWN), g_calls[0].message);
    EXPECT_EQ(static_cast<UINT>(WM_MBUTTONDOWN), g_calls[1].message);

    g_buttons = MK_LBUTTON;
    send(w, WM_LBUTTONDOWN, 45, 5, MK_LBUTTON);
    g_calls.clear();
    stack_scribble();
    for (int i = 0; i < 11; ++i) shell::mouse_poll(0);
    ASSERT_EQ((std::vector<DWORD>{MOUSE_LEFTSINGLE}), actions());  // the repeat
    EXPECT_EQ(static_cast<UINT>(WM_LBUTTONDOWN), g_calls[0].message);
}

TEST_F(MouseCapture, UnregisteringEndsTheCaptureAndHoldOfAnyRectangleOfTheList) {
    AWIND* w = open();
    // The captured and held rectangle is neither the list's first nor on its top level.
    MOUSERECT list[] = {rect(0, 0, 20, 20, MOUSE_LEFTSINGLE),
                        rect(40, 0, 60, 60, 0, MOUSERECT_PARENT),
                        rect(10, 10, 20, 20, MOUSE_LEFTSINGLE | MOUSE_LEFTDRAG | MOUSE_DOWN_REPEAT | MOUSE_LEAVE | MOUSE_MOVE),
                        end(MOUSERECT_END_CHILDREN), end()};
    ASSERT_EQ(0, mouse_sense_register(w, list, 0, 0));
    g_buttons = MK_LBUTTON;
    send(w, WM_LBUTTONDOWN, 55, 15, MK_LBUTTON);
    ASSERT_EQ(&list[2], mouse_get_captured_rectangle());
    ASSERT_EQ(&list[2], shell::input_slot(0).held.rect);
    g_calls.clear();
    EXPECT_EQ(0, mouse_sense_unregister(w, list));
    EXPECT_EQ(nullptr, mouse_get_captured_rectangle());
    EXPECT_EQ(nullptr, shell::input_slot(0).held.rect);
    EXPECT_EQ((std::vector<DWORD>{MOUSE_LEAVE, MOUSE_LEAVE}), actions());  // the capture's end, then the hold's
    EXPECT_EQ(nullptr, GetCapture());
    // Nothing of the list is reached any more.
    g_calls.clear();
    send(w, WM_MOUSEMOVE, 150, 80, MK_LBUTTON);
    for (int i = 0; i < 12; ++i) shell::mouse_poll(0);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(MouseCapture, ACaptureStartDropsTheHeldButtonWithItsEndNotice) {
    AWIND* w = open();
    MOUSERECT list[] = {rect(0, 0, 20, 20, MOUSE_LEFTSINGLE | MOUSE_DOWN_REPEAT | MOUSE_LEAVE | MOUSE_MIDDLESINGLE |
                                               MOUSE_MIDDLEDRAG),
                        end()};
    ASSERT_EQ(0, mouse_sense_register_param(w, list, 0, 0, 31, FALSE));
    g_buttons = MK_LBUTTON | MK_MBUTTON;
    send(w, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
    ASSERT_EQ(&list[0], shell::input_slot(0).held.rect);
    g_calls.clear();
    send(w, WM_MBUTTONDOWN, 5, 5, MK_LBUTTON | MK_MBUTTON);
    EXPECT_EQ(&list[0], mouse_get_captured_rectangle());
    EXPECT_EQ(MOUSE_MIDDLESINGLE, shell::input_slot(0).held.action);  // the middle press holds anew
    ASSERT_EQ((std::vector<DWORD>{MOUSE_LEAVE, MOUSE_MIDDLESINGLE}), actions());
    EXPECT_EQ(31u, g_calls[0].record.user_parameter);
    EXPECT_EQ(0u, g_calls[0].message);  // the drop's notice carries only the parameter
}

TEST_F(MouseCapture, ReplayedMessagesUseTheGivenPointParameterAndObjectId) {
    AWIND* w = open();
    MOUSERECT list[] = {rect(10, 10, 20, 20, MOUSE_MOVE | MOUSE_LEFTSINGLE), end()};
    ASSERT_EQ(0, mouse_sense_register_param(w, list, 0, 0, 4, FALSE));
    PIXPOINT at{15, 16};
    MOUSE_RAW_MESSAGE down{child(w), WM_LBUTTONDOWN, MK_LBUTTON, 0};
    EXPECT_EQ(0, mouse_redispatch_message(&down, w, nullptr, nullptr, &at, FALSE, nullptr, nullptr, 55, 0, 7));
    ASSERT_EQ(1u, g_calls.size());
    EXPECT_EQ(5, g_calls[0].record.x);
    EXPECT_EQ(6, g_calls[0].record.y);
    EXPECT_EQ(55u, g_calls[0].record.user_parameter);  // the replay's parameter
    const std::vector<std::string> log = kit_log();
    ASSERT_LE(2u, log.size());
    EXPECT_EQ((std::vector<std::string>{"window_set_override_objid(7)", "window_set_override_objid(0)"}),
              std::vector<std::string>(log.begin(), log.begin() + 2));
    // Outside every rectangle: not taken; a forced rectangle fires wherever the point is.
    PIXPOINT away{150, 80};
    EXPECT_EQ(MOUSE_NOT_TAKEN,
              mouse_redispatch_message(&down, w, nullptr, nullptr, &away, FALSE, nullptr, nullptr, 0, 0, 0));
    g_calls.clear();
    EXPECT_EQ(0, mouse_redispatch_message(&down, w, nullptr, nullptr, &away, FALSE, &list[0], nullptr, 0, 0, 0));
    ASSERT_EQ(1u, g_calls.size());
    EXPECT_EQ(140, g_calls[0].record.x);
    EXPECT_EQ(4u, g_calls[0].record.user_parameter);
    // Made up from the cursor when no message is given; a window without mouse input takes it silently.
    g_calls.clear();
    EXPECT_EQ(0, mouse_redispatch_message(nullptr, w, nullptr, nullptr, &at, FALSE, nullptr, nullptr, 0, 0, 0));
    EXPECT_EQ((std::vector<DWORD>{MOUSE_MOVE}), actions());
    w->flags |= AWIND_FLAG_NO_MOUSE;
    g_calls.clear();
    EXPECT_EQ(0, mouse_redispatch_message(&down, w, nullptr, nullptr, &at, FALSE, nullptr, nullptr, 0, 0, 0));
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(MouseCapture, AnOverriddenCaptureMeasuresFromTheReplayOrigin) {
    AWIND* w = open();
    MOUSERECT list[] = {rect(10, 10, 20, 20, MOUSE_LEFTSINGLE | MOUSE_LEFTDRAG), end()};
    ASSERT_EQ(0, mouse_sense_register(w, list, 0, 0));
    g_buttons = MK_LBUTTON;
    send(w, WM_LBUTTONDOWN, 12, 13, MK_LBUTTON);  // relative start (2, 3)
    PIXPOINT origin{100, 100}, position{110, 95};
    MOUSE_RAW_MESSAGE move{child(w), WM_MOUSEMOVE, MK_LBUTTON, 0};
    g_calls.clear();
    EXPECT_EQ(0, mouse_redispatch_message(&move, w, nullptr, &origin, &position, TRUE, nullptr, nullptr, 0, 0, 0));
    ASSERT_EQ(1u, g_calls.size());
    EXPECT_EQ(MOUSE_LEFTDRAG, g_calls[0].action);
    EXPECT_EQ(12, g_calls[0].record.x);
    EXPECT_EQ(-2, g_calls[0].record.y);
}

TEST_F(MouseCapture, ThePositionReportsButtonsAndTheCursorState) {
    AWIND* w = open();
    AWIND closed{};
    PIXPOINT p{};
    DWORD flags = 0;
    EXPECT_EQ(-1, mouse_get_current_position(&closed, &p, &flags));
    g_buttons = MK_LBUTTON | MK_RBUTTON | MK_SHIFT | MK_CONTROL | MK_MBUTTON;
    const int result = mouse_get_current_position(nullptr, &p, &flags);
    EXPECT_EQ(0, result);
    EXPECT_EQ(0xE0000300u, flags);
    POINT cursor;
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, p.x);
    ScreenToClient(child(w), &cursor);
    mouse_get_current_position(w, &p, &flags);
    EXPECT_EQ(cursor.x, p.x);
    EXPECT_EQ(cursor.y, p.y);
    // Hidden: main window mode 0, auto-hide counter -1 and the hide setting on.
    shell::main_window_hooks().setting = [](shell::MainSetting which, int* value) {
        if (which != shell::MainSetting::CursorAutoHide) return FALSE;
        *value = 1;
        return TRUE;
    };
    g_hide = -1;
    EXPECT_EQ(MOUSE_CURSOR_HIDDEN, mouse_get_current_position(nullptr, &p, &flags));
    EXPECT_EQ(-1, mouse_reset_hide_counter());
    EXPECT_EQ(100, g_hide);
    EXPECT_EQ(0, mouse_get_current_position(nullptr, &p, &flags));
    standin_menurender_set(STANDIN_MENU_OWNS_MOUSE, 1);
    EXPECT_EQ(-1, mouse_get_current_position(nullptr, &p, &flags));
}

}  // namespace
