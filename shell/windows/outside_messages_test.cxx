// Messages another process posts to the library's windows: nothing they carry is
// taken as a function, a record or a menu; what the library sends or posts itself
// still does its work. The posts come from a second process (this program started
// again), and the messages are dispatched from this thread's queue.
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "appframe/application.h"
#include "appframe/main_window.h"
#include "appframe/menus.h"
#include "appframe/mouse.h"
#include "platform/platform_hooks.hxx"
#include "shell/application/app_messages.hxx"
#include "shell/application/application_seams.hxx"
#include "shell/application/application_state.hxx"
#include "shell/windows/back_buffer.hxx"
#include "shell/windows/child_window_private.hxx"
#include "shell/windows/floating_windows.hxx"
#include "shell/windows/test_support/main_window_fixture.hxx"
#include "shell/windows/test_support/window_fixture.hxx"
#include "shell/windows/window_hooks.hxx"
#include "shell/windows/window_property.hxx"
#include "standins/menurender/control.h"
#include "standins/viewwindow/control.h"
#include "test_support.hxx"

namespace {

using namespace shell;

using Post = test_support::OutsidePost;

void pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

// Has a second process post the messages, then dispatches what reached this thread's queue.
void post_from_outside(std::initializer_list<Post> posts) {
    EXPECT_EQ(0u, test_support::post_from_second_process(posts)) << "posts refused by the system";
    pump();
}

constexpr LPARAM kWild = 0x41414141;

std::vector<std::pair<ChildWindow*, UINT>> g_chosen;
void __stdcall item_chosen(ChildWindow* object, UINT id) { g_chosen.push_back({object, id}); }

class OutsideMessages : public window_test::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        saved_seam_ = application_seams().main_window;
        window_hooks().child_window_proc = &child_window_proc;
        window_hooks().dialog3d_proc = &dialog3d_proc;
        application_seams().main_window.exists = [] { return TRUE; };
        application_seams().main_window.is_active = [] { return TRUE; };
        standin_menurender_create();
        g_chosen.clear();
    }
    void TearDown() override {
        application_seams().main_window = saved_seam_;
        WindowFixture::TearDown();
        back_buffer_table_free();
    }
    MainWindowSeam saved_seam_;
    AWIND* open(AWIND* w) {
        w->flags |= AWIND_FLAG_SHOWN | AWIND_FLAG_PIXEL_PLACED;
        w->layer = 5;
        w->rect = {10, 10, 200, 100};
        EXPECT_EQ(0, app_window_open(w));
        return w;
    }
    static HWND child(AWIND* w) { return data_of(w)->child; }
    static int children(WORD menu) { return standin_menurender_children(menu, nullptr, 0); }
};

TEST_F(OutsideMessages, AMenuCommandCallsOnlyTheCallbackRecordedForAnItemOfTheLiveMenu) {
    AWIND* w = open(record());
    PostMessageA(child(w), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6));
    pump();
    ChildWindow* object = object_of(w);
    ASSERT_NE(nullptr, object->menu) << "the right press made the context menu";
    // A module's item with a callback, and one without.
    const DWORD item = Corvex_Menu_Get_Dynamic_Id(), plain = Corvex_Menu_Get_Dynamic_Id();
    simAppendMenu(w, object->menu, MF_STRING, item, "Module item");
    simAppendMenu(w, object->menu, MF_STRING, plain, "Plain item");
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_DATA;
    info.dwItemData = reinterpret_cast<ULONG_PTR>(&item_chosen);
    ASSERT_TRUE(simSetMenuItemInfo(w, object->menu, item, FALSE, &info));

    // Commands of the dynamic range carrying a made-up function: the recorded callback or nothing.
    post_from_outside({{child(w), WM_COMMAND, item, kWild},
                       {child(w), WM_COMMAND, plain, kWild},
                       {child(w), WM_COMMAND, MENU_DYNAMIC_ID_END - 1, kWild}});
    EXPECT_EQ((std::vector<std::pair<ChildWindow*, UINT>>{{object, item}}), g_chosen);
    // The menu system's own command for the item.
    ASSERT_TRUE(standin_menurender_choose(child(w), static_cast<WORD>(item)));
    pump();
    EXPECT_EQ(2u, g_chosen.size());

    // A press destroys the menu: its items' callbacks are called no more, whatever the command carries.
    PostMessageA(child(w), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6));
    pump();
    ASSERT_EQ(nullptr, object->menu);
    post_from_outside({{child(w), WM_COMMAND, item, reinterpret_cast<LPARAM>(&item_chosen)}, {child(w), WM_COMMAND, item, kWild}});
    EXPECT_EQ(2u, g_chosen.size());
}

TEST_F(OutsideMessages, APostedRestyleGivesADialogNoRecord) {
    HWND dialog = CreateWindowExA(0, "QVWXDLG3D", "dialog", WS_POPUP, 100, 50, 64, 32, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(dialog);
    // A record in this process that a poster might name: nothing may be written into it.
    AWINDDATA block{};
    AWIND decoy{};
    decoy.private_data = &block;
    const AWIND decoy_before = decoy;
    post_from_outside({{dialog, WM_SIM_RESTYLE, 0, kWild}, {dialog, WM_SIM_RESTYLE, 0, reinterpret_cast<LPARAM>(&decoy)}});
    EXPECT_EQ(nullptr, window_property_get(dialog));
    EXPECT_EQ(0, std::memcmp(&decoy_before, &decoy, sizeof decoy));
    EXPECT_EQ(nullptr, block.object);

    // The library's own open ties the dialog to its record; a later posted restyle changes nothing.
    AWIND* w = record(5, 0, "dialog");
    w->buffer.width = 64;
    w->buffer.height = 32;
    ASSERT_EQ(0, app_window_dialog_open(dialog, w));
    ChildWindow* object = object_of(w);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(w, window_property_get(dialog));
    post_from_outside({{dialog, WM_SIM_RESTYLE, 0, reinterpret_cast<LPARAM>(&decoy)}});
    EXPECT_EQ(w, window_property_get(dialog));
    EXPECT_EQ(object, object_of(w));
    EXPECT_EQ(nullptr, block.object);
    app_window_dialog_close(w);
    DestroyWindow(dialog);
}

TEST_F(OutsideMessages, APostedInitMenuFillsNoMenu) {
    IMenuSystem* menus = GetMenuSystem();
    ASSERT_TRUE(menus && menus->AddItem(0, 0x5000, 0, MENU_KIND_TOP_LEVEL));  // a menu of the menu bar
    AWIND* view = standin_viewwindow_view_create("View");
    open(view);
    post_from_outside({{child(view), WM_INITMENU, 0x5000, 0}});
    EXPECT_EQ(0, children(0x5000));

    // The library's own build fills the view's menu, once: a posted copy naming it adds nothing.
    PostMessageA(child(view), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 6));
    pump();
    const WORD menu = menus->GetContextMenuId(view);
    const int filled = children(menu);
    EXPECT_GT(filled, 5);
    post_from_outside({{child(view), WM_INITMENU, menu, 0}});
    EXPECT_EQ(filled, children(menu));
    EXPECT_EQ(0, children(0x5000));
    app_window_close(view);
}

TEST_F(OutsideMessages, APostedNotificationIsNotReadAsARecord) {
    AWIND* w = open(record());
    MOUSERECT list[] = {{MOUSERECT_PLAIN, 0, 0, 9, 9, 0, 0, MOUSE_LEFTSINGLE, 0, nullptr, nullptr},
                        {MOUSERECT_END, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr}};
    ASSERT_EQ(0, mouse_sense_register(w, list, 0, 0));  // the window's tooltip
    HWND tooltip = data_of(w)->tooltip;
    ASSERT_TRUE(tooltip);
    // The system lets another process post WM_NOTIFY with any address (it refuses WM_GETMINMAXINFO).
    post_from_outside({{child(w), WM_NOTIFY, 0, kWild}});
    EXPECT_NE(nullptr, object_of(w));
    EXPECT_TRUE(GetWindowLongA(tooltip, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(0, mouse_sense_unregister(w, list));
}

// The main window's deferred events.

std::vector<main_window_test::HostEvent> g_events;
DWORD __stdcall host_event(DWORD code, DWORD parameter, DWORD source, void* data) {
    g_events.push_back({code, parameter, source, data});
    return 1;
}

class OutsideEvents : public main_window_test::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        g_events.clear();
        app_state().callbacks.event_callback = host_event;
    }
    void TearDown() override {
        app_state().main_window = nullptr;
        MainWindowTest::TearDown();
    }
};

TEST_F(OutsideEvents, APostedEventMessageNamesNoRecord) {
    create_window();
    app_state().main_window = window_;
    pump();
    int payload = 0;
    application_event(0x2002A, 3, &payload);
    // A record-like block in this process: it must be neither read as an event nor freed.
    ApplicationEventRecord forged{0x2002B, 0, &payload};
    post_from_outside({{window_, ::WM_SIM_EVENT, static_cast<WPARAM>(kWild), 4},
                       {window_, ::WM_SIM_EVENT, reinterpret_cast<WPARAM>(&forged), 5},
                       {window_, ::WM_SIM_EVENT, 0, 6}});
    ASSERT_EQ(1u, g_events.size());
    EXPECT_EQ(0x2002Au, g_events[0].code);
    EXPECT_EQ(3u, g_events[0].parameter);
    EXPECT_EQ(&payload, g_events[0].data);
    EXPECT_EQ(0x2002Bu, forged.command);
}

}  // namespace
