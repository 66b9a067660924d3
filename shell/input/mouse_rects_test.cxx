// Mouse rectangles: registration records and boxes, the hit search, the actions
// of each message, application events and the wheel, on real child windows.
#include "appframe/menus.h"
#include "appframe/application.h"
#include "shell/input/test_support/mouse_fixture.hxx"
#include "standins/menurender/control.h"
#include "standins/globaldata/control.h"
#include "standins/viewwindow/control.h"

namespace {

using namespace mouse_test;
using MouseRects = MouseFixture;

TEST_F(MouseRects, RegistrationMakesRecordsAndNestedListsGrowTheirParent) {
    AWIND* w = open();
    w->buffer.width = 200;  // the list's box starts from the buffer's size
    w->buffer.height = 100;
    MOUSERECT list[] = {rect(5, 5, 10, 10, MOUSE_LEFTSINGLE),
                        rect(20, 20, 4, 4, MOUSE_LEFTSINGLE, MOUSERECT_PARENT),
                        rect(2, 2, 10, 10, MOUSE_LEFTSINGLE),
                        end(MOUSERECT_PLACEHOLDER),
                        end(MOUSERECT_END_CHILDREN),
                        end()};
    ASSERT_EQ(0, mouse_sense_register_param(w, list, 1, 2, 77, TRUE));
    const MOUSEREG& a = *list[0].registration;
    EXPECT_EQ((std::vector<LONG>{6, 7, 16, 17, 1, 2, 77}),
              (std::vector<LONG>{a.left, a.top, a.right, a.bottom, a.origin_x, a.origin_y, (LONG)a.user_parameter}));
    // The child is placed from its parent's left and top; the parent grows over it.
    const MOUSEREG& child = *list[2].registration;
    EXPECT_EQ((std::vector<LONG>{23, 24, 33, 34, 21, 22}),
              (std::vector<LONG>{child.left, child.top, child.right, child.bottom, child.origin_x, child.origin_y}));
    const MOUSEREG& parent = *list[1].registration;
    EXPECT_EQ((std::vector<LONG>{21, 22, 33, 34}), (std::vector<LONG>{parent.left, parent.top, parent.right, parent.bottom}));
    EXPECT_EQ(nullptr, list[3].registration);
    auto* entry = shell::mouse_table_find(shell::data_of(w), list);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ((std::vector<LONG>{6, 7, 33, 34}), (std::vector<LONG>{entry->left, entry->top, entry->right, entry->bottom}));
    // The kit flag announces the plain rectangles only.
    char p0[32], p2[32];
    snprintf(p0, sizeof p0, "%p", static_cast<void*>(&list[0]));
    snprintf(p2, sizeof p2, "%p", static_cast<void*>(&list[2]));
    EXPECT_EQ((std::vector<std::string>{std::string("WindowVDK_RegisterMouseRect(") + p0 + ", 1)",
                                        std::string("WindowVDK_RegisterMouseRect(") + p2 + ", 1)"}),
              kit_log());
    EXPECT_NE(nullptr, shell::data_of(w)->tooltip);

    // Update keeps the origin and, unless given, the parameter; moved rectangles follow.
    list[0].x = 50;
    EXPECT_EQ(0, mouse_sense_update(w, list));
    EXPECT_EQ(51, list[0].registration->left);
    EXPECT_EQ(77u, list[0].registration->user_parameter);
    EXPECT_EQ(0, mouse_sense_update_param(w, list, 5));
    EXPECT_EQ(5u, list[2].registration->user_parameter);
    EXPECT_EQ(61, entry->right);
    // A placeholder turned into a rectangle gets its record at the next update.
    list[3] = rect(30, 0, 5, 5, MOUSE_LEFTSINGLE);
    EXPECT_EQ(0, mouse_sense_update(w, list));
    ASSERT_NE(nullptr, list[3].registration);
    EXPECT_EQ(51, list[3].registration->left);

    EXPECT_EQ(0, mouse_sense_unregister(w, list));
    EXPECT_EQ(nullptr, list[0].registration);
    EXPECT_EQ(nullptr, list[2].registration);
    EXPECT_EQ(nullptr, shell::data_of(w)->tooltip);  // the last list took the tooltip window with it
}

TEST_F(MouseRects, RegistrationFailuresChangeNothing) {
    AWIND* w = open();
    AWIND closed{};
    MOUSERECT list[] = {rect(0, 0, 10, 10, MOUSE_LEFTSINGLE), end()};
    EXPECT_EQ(-1, mouse_sense_register(&closed, list, 0, 0));
    EXPECT_EQ(nullptr, list[0].registration);
    EXPECT_EQ(-1, mouse_sense_update(w, list));
    EXPECT_EQ(-1, mouse_sense_unregister(w, list));
    ASSERT_EQ(0, mouse_sense_register(w, list, 0, 0));
    MOUSEREG* reg = list[0].registration;
    EXPECT_EQ(-1, mouse_sense_register(w, list, 5, 5));
    EXPECT_EQ(reg, list[0].registration);
    EXPECT_EQ(0, reg->left);
    EXPECT_EQ(1, shell::data_of(w)->mouse_table.count);
    EXPECT_EQ(0, mouse_sense_unregister(w, list));
    EXPECT_EQ(-1, mouse_sense_unregister(w, list));
}

TEST_F(MouseRects, TheLastContainingRectangleFiresAndLaterListsComeFirst) {
    AWIND* w = open();
    MOUSERECT first[] = {rect(0, 0, 50, 50, MOUSE_LEFTSINGLE), rect(10, 10, 20, 20, MOUSE_LEFTSINGLE), end()};
    MOUSERECT parent[] = {rect(100, 0, 60, 60, MOUSE_LEFTSINGLE, MOUSERECT_PARENT),
                          rect(0, 0, 10, 10, MOUSE_LEFTSINGLE), end(MOUSERECT_END_CHILDREN),
                          rect(0, 0, 1, 1, MOUSE_LEFTSINGLE), end()};
    ASSERT_EQ(0, mouse_sense_register(w, first, 0, 0));
    ASSERT_EQ(0, mouse_sense_register(w, parent, 0, 0));
    struct Case {
        LONG x, y;
        MOUSERECT* fired;
        LONG rx, ry;
    } cases[] = {{15, 15, &first[1], 5, 5},   {5, 5, &first[0], 5, 5},     {29, 29, &first[1], 19, 19},
                 {30, 30, &first[0], 30, 30}, {103, 4, &parent[1], 3, 4}, {150, 50, &parent[0], 50, 50},
                 {0, 0, &parent[3], 0, 0}};
    for (const Case& c : cases) {
        g_calls.clear();
        send(w, WM_LBUTTONDOWN, c.x, c.y, MK_LBUTTON);
        ASSERT_EQ(1u, g_calls.size()) << c.x << "," << c.y;
        EXPECT_EQ(c.fired, g_calls[0].record.rect) << c.x << "," << c.y;
        EXPECT_EQ(MOUSE_LEFTSINGLE, g_calls[0].action);
        EXPECT_EQ(c.rx, g_calls[0].record.x);
        EXPECT_EQ(c.ry, g_calls[0].record.y);
        EXPECT_EQ(c.x, g_calls[0].record.window_x);
        EXPECT_EQ(0u, g_calls[0].record.slot);
        EXPECT_EQ(static_cast<UINT>(WM_LBUTTONDOWN), g_calls[0].message);
    }
    g_calls.clear();
    send(w, WM_LBUTTONDOWN, 190, 90, MK_LBUTTON);  // outside every list
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(MouseRects, EachMessageFiresItsActionOnlyWhenTheRectangleAnswersIt) {
    AWIND* w = open();
    MOUSERECT all[] = {rect(0, 0, 50, 50, 0xFFFFF800u & ~(MOUSE_RAW | MOUSE_WHEEL_NEXT | MOUSE_LEFTDRAG |
                                                          MOUSE_RIGHTDRAG | MOUSE_MIDDLEDRAG | MOUSE_DOWN_REPEAT)),
                       end()};
    MOUSERECT none[] = {rect(100, 0, 50, 50, MOUSE_MOVE), end()};
    ASSERT_EQ(0, mouse_sense_register(w, all, 0, 0));
    ASSERT_EQ(0, mouse_sense_register(w, none, 0, 0));
    struct Case {
        UINT message;
        DWORD action;
    } cases[] = {{WM_LBUTTONDOWN, MOUSE_LEFTSINGLE},    {WM_LBUTTONUP, MOUSE_LEFTRELEASE},
                 {WM_LBUTTONDBLCLK, MOUSE_LEFTDOUBLE},  {WM_RBUTTONDOWN, MOUSE_RIGHTSINGLE},
                 {WM_RBUTTONUP, MOUSE_RIGHTRELEASE},    {WM_RBUTTONDBLCLK, MOUSE_RIGHTDOUBLE},
                 {WM_MBUTTONDOWN, MOUSE_MIDDLESINGLE},  {WM_MBUTTONUP, MOUSE_MIDDLERELEASE},
                 {WM_MBUTTONDBLCLK, MOUSE_MIDDLEDOUBLE}, {WM_MOUSEMOVE, MOUSE_MOVE}};
    for (const Case& c : cases) {
        g_calls.clear();
        send(w, c.message, 10, 10);
        ASSERT_EQ(1u, g_calls.size()) << c.message;
        EXPECT_EQ(c.action, g_calls[0].action) << c.message;
        g_calls.clear();
        send(w, c.message, 110, 10);
        EXPECT_EQ(c.action == MOUSE_MOVE ? 1u : 0u, g_calls.size()) << c.message;
        menu_clear();  // a right press no rectangle takes opened the window's context menu
    }
    // Every firing is told to the development kit.
    EXPECT_NE(std::string::npos, kit_log().back().find(", 0x400000)"));
}

TEST_F(MouseRects, EventIdsInTheirRangesBecomeApplicationEvents) {
    AWIND* w = open();
    MOUSERECT list[] = {rect(0, 0, 50, 50, MOUSE_LEFTSINGLE | MOUSE_MOVE), end()};
    ASSERT_EQ(0, mouse_sense_register(w, list, 0, 0));
    struct Case {
        DWORD id;
        bool raised;
    } cases[] = {{0x107F2, true}, {0x107F3, false}, {0x10000, true}, {0xFFFF, false}, {0x11000, true},
                 {0x1FFFF, true}, {0x20000, false}, {0x40000, true}, {0x4FFFF, true}, {0x50000, false},
                 {4095, false},   {4096, true},     {5888, true},    {5889, false}};
    for (const Case& c : cases) {
        list[0].event_id = c.id;
        g_events.clear();
        g_calls.clear();
        send(w, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
        send(w, WM_MOUSEMOVE, 6, 6);
        EXPECT_TRUE(g_calls.empty()) << c.id;  // an event id never calls the callback
        if (!c.raised) {
            EXPECT_TRUE(g_events.empty()) << c.id;
            continue;
        }
        ASSERT_EQ(2u, g_events.size()) << c.id;
        EXPECT_EQ(c.id, g_events[0].code);
        EXPECT_EQ(2u, g_events[0].source);  // button
        EXPECT_EQ(3u, g_events[1].source);  // hover
    }
}

TEST_F(MouseRects, TheWheelFiresOncePerNotchAndArrowPairsTakeTheirDirection) {
    AWIND* w = open();
    MOUSERECT list[] = {rect(0, 0, 20, 20, MOUSE_WHEEL_UP | MOUSE_WHEEL_DOWN),
                        rect(30, 0, 20, 20, MOUSE_LEFTSINGLE),  // plain, no arrow: no wheel
                        rect(60, 0, 20, 20, MOUSE_LEFTSINGLE),  // arrow for direction 1
                        rect(80, 0, 20, 20, MOUSE_LEFTSINGLE),  // arrow for direction 2
                        rect(110, 0, 20, 20, MOUSE_WHEEL_NEXT), rect(140, 0, 20, 20, MOUSE_WHEEL_UP),
                        end()};
    list[2].cursor_kind = 1;
    list[3].cursor_kind = 2;
    ASSERT_EQ(0, mouse_sense_register(w, list, 0, 0));
    struct Case {
        LONG x;
        int delta;
        std::vector<DWORD> actions;
        MOUSERECT* fired;
    } cases[] = {{5, 240, {MOUSE_WHEEL_UP, MOUSE_WHEEL_UP}, &list[0]},
                 {5, 60, {MOUSE_WHEEL_UP}, &list[0]},
                 {5, -360, {MOUSE_WHEEL_DOWN, MOUSE_WHEEL_DOWN, MOUSE_WHEEL_DOWN}, &list[0]},
                 {35, 120, {}, nullptr},
                 {65, 120, {MOUSE_LEFTSINGLE}, &list[2]},
                 {65, -120, {MOUSE_LEFTSINGLE}, &list[3]},  // the pair's other button
                 {85, 120, {MOUSE_LEFTSINGLE}, &list[2]},
                 {115, 120, {MOUSE_WHEEL_UP}, &list[5]}};
    for (const Case& c : cases) {
        g_calls.clear();
        send(w, WM_MOUSEWHEEL, c.x, 5, MAKEWPARAM(0, static_cast<WORD>(static_cast<SHORT>(c.delta))));
        EXPECT_EQ(c.actions, actions()) << c.x << " " << c.delta;
        if (c.fired && !g_calls.empty()) {
            EXPECT_EQ(c.fired, g_calls[0].record.rect) << c.x << " " << c.delta;
        }
    }
    // The flip bit reverses the directions; the global switch swallows button wheels.
    list[2].flags |= MOUSE_WHEEL_FLIP;
    g_calls.clear();
    send(w, WM_MOUSEWHEEL, 65, 5, MAKEWPARAM(0, 120));
    ASSERT_EQ(1u, g_calls.size());
    EXPECT_EQ(&list[3], g_calls[0].record.rect);
    g_ApplicationGlobals.swallow_rect_wheel = 1;
    g_calls.clear();
    send(w, WM_MOUSEWHEEL, 85, 5, MAKEWPARAM(0, 120));
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(MouseRects, ARawRectangleReceivesEveryMouseMessage) {
    AWIND* w = open();
    MOUSERECT list[] = {rect(0, 0, 50, 50, MOUSE_RAW | MOUSE_LEFTSINGLE), end()};
    ASSERT_EQ(0, mouse_sense_register(w, list, 0, 0));
    for (UINT m : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_RBUTTONUP, WM_MBUTTONDBLCLK, WM_MOUSEWHEEL})
        send(w, m, 5, 5, m == WM_MOUSEWHEEL ? MAKEWPARAM(0, 120) : 0);
    ASSERT_EQ(5u, g_calls.size());
    for (const Call& c : g_calls) EXPECT_EQ(MOUSE_RAW, c.action);
    EXPECT_EQ(static_cast<UINT>(WM_MOUSEWHEEL), g_calls[4].message);
}

TEST_F(MouseRects, ARightPressOnARectangleWithHelpOpensTheContextMenu) {
    AWIND* w = open();
    MOUSERECT list[] = {rect(0, 0, 50, 50, MOUSE_LEFTSINGLE), rect(60, 0, 50, 50, MOUSE_RIGHTSINGLE), end()};
    list[0].help_id = 900;
    list[1].help_id = 901;
    ASSERT_EQ(0, mouse_sense_register(w, list, 0, 0));
    auto menu_events = [] {
        int n = 0;
        for (const Event& e : g_events) n += e.code == 0x20002;
        return n;
    };
    send(w, WM_RBUTTONDOWN, 5, 5, MK_RBUTTON);
    EXPECT_EQ(1, menu_events());
    EXPECT_TRUE(g_calls.empty());
    // A rectangle that answers the right press fires instead.
    g_events.clear();
    send(w, WM_RBUTTONDOWN, 65, 5, MK_RBUTTON);
    EXPECT_EQ(0, menu_events());
    EXPECT_EQ((std::vector<DWORD>{MOUSE_RIGHTSINGLE}), actions());
    // A non-client right press fires the rectangle first and then opens the menu all the same.
    menu_clear();
    g_events.clear();
    g_calls.clear();
    send(w, WM_NCRBUTTONDOWN, 65, 5, HTCAPTION);
    EXPECT_EQ((std::vector<DWORD>{MOUSE_RIGHTSINGLE}), actions());
    EXPECT_EQ(1, menu_events());
}

TEST_F(MouseRects, MenusOwnTheMenuLayerAndAnOpenMenuClosesOnAPress) {
    AWIND* w = open();
    MOUSERECT list[] = {rect(0, 0, 50, 50, MOUSE_LEFTSINGLE | MOUSE_MOVE | MOUSE_RIGHTRELEASE), end()};
    ASSERT_EQ(0, mouse_sense_register(w, list, 0, 0));
    standin_menurender_set(STANDIN_MENU_OPEN, 1);
    standin_log_clear();
    send(w, WM_MOUSEMOVE, 5, 5);
    send(w, WM_RBUTTONUP, 5, 5);
    EXPECT_TRUE(g_calls.empty());
    send(w, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
    EXPECT_EQ((std::vector<DWORD>{MOUSE_LEFTSINGLE}), actions());
    EXPECT_FALSE(GetMenuSystem()->IsMenuOpen());

    // The menu layer hands its input to the menus, moved by the docked position.
    g_calls.clear();
    w->layer = 0x6000;
    w->docked_rect = {100, 200, 0, 0};
    standin_menurender_set(STANDIN_MENU_TAKES_MOUSE, 1);
    standin_log_clear();
    MOUSE_RAW_MESSAGE down{child(w), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6)};
    EXPECT_TRUE(shell::mouse_rects_route(w, w, &down, nullptr, 0, 0));
    MOUSE_RAW_MESSAGE up{child(w), WM_LBUTTONUP, 0, MAKELPARAM(5, 6)};
    EXPECT_FALSE(shell::mouse_rects_route(w, w, &up, nullptr, 0, 0));
    EXPECT_TRUE(g_calls.empty());
    char expected[128], text[128];
    snprintf(expected, sizeof expected, "HandleMenuMouseInput(%p, 105, 206, 0, %p) = 1", static_cast<void*>(child(w)),
             static_cast<void*>(w));
    ASSERT_EQ(1, standin_log_count());
    standin_log_get(0, text, sizeof text);
    EXPECT_STREQ(expected, text);
    w->layer = 5;
}

TEST_F(MouseRects, InSubModeOneOnlyWindowsOfType4TakeTheMouse) {
    AWIND* w = open();
    MOUSERECT list[] = {rect(0, 0, 50, 50, MOUSE_LEFTSINGLE), end()};
    ASSERT_EQ(0, mouse_sense_register(w, list, 0, 0));
    standin_globaldata_set_user_interface_sub_mode(1);
    send(w, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
    EXPECT_TRUE(g_calls.empty());
    w->type = 4;
    send(w, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
    EXPECT_EQ(1u, g_calls.size());
    standin_globaldata_set_user_interface_sub_mode(0);
}

TEST_F(MouseRects, HitTestsAndDialogKeysAndUnansweredPresses) {
    AWIND* w = open();
    MOUSERECT list[] = {rect(0, 0, 50, 50, MOUSE_DIALOG_KEY), rect(60, 0, 50, 50, 0), end()};
    list[0].event_id = 0x40001;
    ASSERT_EQ(0, mouse_sense_register(w, list, 0, 0));
    POINT in{5, 5}, blank{65, 5};
    ClientToScreen(child(w), &in);
    ClientToScreen(child(w), &blank);
    MOUSE_RAW_MESSAGE hit{child(w), WM_NCHITTEST, 0, MAKELPARAM(in.x, in.y)};
    EXPECT_TRUE(shell::mouse_rects_route(w, w, &hit, nullptr, 0, 0));  // any flag takes a hit test
    hit.lparam = MAKELPARAM(blank.x, blank.y);
    EXPECT_FALSE(shell::mouse_rects_route(w, w, &hit, nullptr, 0, 0));
    MOUSE_RAW_MESSAGE key{child(w), shell::WM_SIM_DIALOG_KEY_MESSAGE, 'A', MAKELPARAM(5, 5)};
    EXPECT_TRUE(shell::mouse_rects_route(w, w, &key, nullptr, 0, 0));
    ASSERT_EQ(1u, g_events.size());
    EXPECT_EQ(0x40001u, g_events[0].code);
    EXPECT_EQ(1u, g_events[0].source);
    // A left press nobody takes asks the host to activate the docked window.
    g_events.clear();
    send(w, WM_LBUTTONDOWN, 150, 80, MK_LBUTTON);
    ASSERT_EQ(1u, g_events.size());
    EXPECT_EQ(static_cast<DWORD>(APP_EVENT_WINDOW_ACTIVATE), g_events[0].code);
    EXPECT_EQ(reinterpret_cast<DWORD>(w), g_events[0].parameter);
}

TEST_F(MouseRects, FireClickChecksItsArgumentsAndTheAction) {
    MOUSERECT r = rect(0, 0, 10, 10, MOUSE_LEFTSINGLE);
    MOUSECALLBACK record{};
    record.user_parameter = 3;
    EXPECT_EQ(E_FAIL, MouseRectFireClick(nullptr, MOUSE_LEFTSINGLE, &record));
    EXPECT_EQ(E_FAIL, MouseRectFireClick(&r, MOUSE_LEFTSINGLE, nullptr));
    EXPECT_EQ(E_FAIL, MouseRectFireClick(&r, MOUSE_RIGHTSINGLE, &record));
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(S_OK, MouseRectFireClick(&r, MOUSE_LEFTSINGLE, &record));
    ASSERT_EQ(1u, g_calls.size());
    EXPECT_EQ(3u, g_calls[0].record.user_parameter);
    r.event_id = 0x11000;
    EXPECT_EQ(S_OK, MouseRectFireClick(&r, MOUSE_LEFTSINGLE, &record));
    ASSERT_EQ(1u, g_events.size());
    EXPECT_EQ(0x11000u, g_events[0].code);
    EXPECT_EQ(0u, g_events[0].source);
    EXPECT_EQ(2u, kit_log().size());
}

}  // namespace
