// Devices of windows: unipix on real and scripted devices, assignment, device
// areas, clip regions and dirty rectangles.
#include "modules/graphics2d.h"
#include "shell/windows/awind_data.hxx"
#include "shell/windows/test_support/window_fixture.hxx"
#include "shell/windows/unipix.hxx"
#include "shell/windows/window_devices.hxx"
#include "shell/windows/window_regions.hxx"
#include "standins/viewwindow/control.h"

namespace {

using window_test::WindowFixture;
using DevicesTest = WindowFixture;

const std::vector<RECT> kThreeMonitors = {{0, 0, 1024, 768}, {1024, 0, 2304, 1024}, {2304, 0, 3104, 600}};

IDisplayDevice* device(int index) { return GetDisplayDeviceManager()->GetDevice(index); }

TEST_F(DevicesTest, TheMonitorWineReportsIsTheOneDevice) {
    standin_graphics2d_reset();
    ASSERT_TRUE(standin_graphics2d_create_manager(main_));
    IDisplayDeviceManager* manager = GetDisplayDeviceManager();
    ASSERT_EQ(1, manager->GetDeviceCount());
    RECT r;
    ASSERT_TRUE(manager->GetDeviceRect(0, &r));
    EXPECT_EQ(1024, r.right - r.left);
    EXPECT_EQ(768, r.bottom - r.top);
    EXPECT_EQ(0, manager->GetStatus());
    const std::string name = manager->GetDevice(0)->GetName();
    EXPECT_EQ(".0", name.substr(name.size() - 2));
    AWIND* w = open_on_device(0, 10, 10, 100, 100);
    EXPECT_EQ(0, GetAdapterNum(w));
    XY pixels{512, 384}, unipix{};
    ASSERT_EQ(0, app_window_unipix_from_pixels(w, &pixels, &unipix));
    EXPECT_EQ(4096, unipix.x);
    EXPECT_EQ(3072, unipix.y);
}

TEST_F(DevicesTest, UnipixFromPixelsUsesTheSizeOfTheWindowsDevice) {
    use_devices(kThreeMonitors);
    AWIND* on[3] = {open_on_device(0, 0, 0, 10, 10), open_on_device(1, 0, 0, 10, 10),
                    open_on_device(2, 0, 0, 10, 10)};
    struct Case {
        int device;
        XY pixels;
        XY unipix;
    };
    const Case cases[] = {
        {0, {512, 384}, {4096, 3072}}, {0, {1, 1}, {8, 8}},          {0, {1024, 768}, {8192, 6144}},
        {1, {1, 1}, {6, 6}},           {1, {512, 384}, {3277, 2304}}, {1, {1280, 1024}, {8192, 6144}},
        {2, {1, 1}, {10, 10}},         {2, {512, 384}, {5243, 3932}}, {2, {266, 85}, {2724, 870}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.device, GetAdapterNum(on[c.device]));
        XY unipix{-1, -1};
        ASSERT_EQ(0, app_window_unipix_from_pixels(on[c.device], &c.pixels, &unipix)) << c.device;
        EXPECT_EQ(c.unipix.x, unipix.x) << c.device << " " << c.pixels.x;
        EXPECT_EQ(c.unipix.y, unipix.y) << c.device << " " << c.pixels.y;
    }
    AWIND* overlay = open_on_device(0, 0, 0, 10, 10, 5, AWIND_FLAG_SHOWN | AWIND_FLAG_OVERLAY);
    AWIND* nowhere = open_on_device(0, 0, 0, 10, 10);
    SetParent(app_window_hwnd_get(nowhere), main_);
    MoveWindow(app_window_hwnd_get(nowhere), -500, -500, 10, 10, FALSE);
    XY pixels{1, 1}, unipix{};
    EXPECT_EQ(-1, app_window_unipix_from_pixels(overlay, &pixels, &unipix));
    EXPECT_EQ(-1, app_window_unipix_from_pixels(nowhere, &pixels, &unipix));
    EXPECT_EQ(-1, GetAdapterNum(nowhere));
}

TEST(Unipix, PixelsComeBackFromUnipixOnEveryDeviceSize) {
    for (LONG size : {600, 768, 800, 1024, 1080, 1280, 1920, 3840}) {
        const RECT device{0, 0, size, size};
        const shell::UnipixScale scale = shell::unipix_scale(device);
        for (LONG p = 0; p <= size; ++p) {
            ASSERT_EQ(p, shell::pixel_from_unipix(shell::unipix_from_pixel(p, scale.x), scale.x)) << size;
            ASSERT_EQ(p, shell::pixel_from_unipix(shell::unipix_from_pixel(p, scale.y), scale.y)) << size;
        }
    }
    // Pixels from unipix shift arithmetically: negative halves round down.
    EXPECT_EQ(0, shell::pixel_from_unipix(-4, 8192));
    EXPECT_EQ(-1, shell::pixel_from_unipix(-5, 8192));
}

TEST_F(DevicesTest, AssignWindowsToDevicesGivesEachRecordTheDeviceThatShowsIt) {
    use_devices(kThreeMonitors);
    AWIND* docked = open_on_device(1, 10, 10, 100, 100);
    docked->device = device(0);  // stale
    AWIND* undocked = open_on_device(0, 0, 0, 100, 100, 5, AWIND_FLAG_SHOWN | AWIND_FLAG_UNDOCKED);
    HWND frame = app_window_floathwnd_get(undocked);
    SetWindowPos(frame, nullptr, 2400, 100, 200, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    AWIND* minimised = open_on_device(0, 0, 0, 100, 100, 5, AWIND_FLAG_SHOWN | AWIND_FLAG_UNDOCKED);
    SetWindowPos(app_window_floathwnd_get(minimised), nullptr, 2400, 100, 200, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(app_window_floathwnd_get(minimised), SW_SHOWMINNOACTIVE);
    AWIND* hidden_surface = open_on_device(0, 10, 10, 100, 100, 5, 0);
    hidden_surface->surface_id = 1;
    AWIND* kept_surface = open_on_device(0, 10, 10, 100, 100, 5, AWIND_FLAG_ASSIGN_HIDDEN);
    kept_surface->surface_id = 1;
    // A frameless window of type 4 whose own frame lies on device 2 and whose
    // child lies on no device.
    HWND own_frame = CreateWindowExA(0, "WindowTestMain", "frame", WS_POPUP, 2500, 300, 100, 100, nullptr, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
    AWINDEX extra{own_frame};
    AWIND* framed = record(5, AWIND_FLAG_SHOWN);
    framed->type = 4;
    framed->open_flags = AWIND_OPEN_OWN_FRAME | AWIND_OPEN_FRAMELESS_UNDOCK;
    framed->rect = {-5000, -5000, 10, 10};
    ASSERT_EQ(0, app_window_open_ex(framed, &extra));
    standin_viewwindow_window_add(framed, FALSE);

    AssignWindowsToDevices();
    EXPECT_EQ(device(1), docked->device);
    EXPECT_EQ(device(2), undocked->device);   // by its frame
    EXPECT_EQ(device(0), minimised->device);  // by its child only
    EXPECT_EQ(nullptr, hidden_surface->device);
    EXPECT_EQ(device(0), kept_surface->device);
    EXPECT_EQ(device(2), framed->device);
    EXPECT_EQ(own_frame, device_state(2).attached);
    app_window_close(framed);
    standin_viewwindow_window_remove(framed);
    DestroyWindow(own_frame);
}

TEST_F(DevicesTest, DeviceAreasLeaveOutWhatDockedWindowsCover) {
    open_on_device(0, 0, 0, 512, 768);
    AWIND* surface = open_on_device(0, 0, 0, 100, 100);
    surface->surface_id = 2;
    open_on_device(0, 512, 0, 512, 768, 5, AWIND_FLAG_SHOWN | AWIND_FLAG_SEE_THROUGH);
    open_on_device(0, 512, 0, 512, 768, 5, AWIND_FLAG_SHOWN | AWIND_FLAG_COLOUR_KEYED);
    open_on_device(0, 512, 0, 512, 768, 5, AWIND_FLAG_SHOWN | AWIND_FLAG_OVERLAY);
    open_on_device(0, 512, 0, 512, 768, 5, 0);
    open_on_device(0, 512, 0, 512, 768, 5, AWIND_FLAG_SHOWN | AWIND_FLAG_UNDOCKED);  // placed at the origin
    AWIND* no_object = open_on_device(0, 512, 0, 512, 768);
    shell::data_of(no_object)->object = nullptr;
    shell::window_device_areas_update();
    const STANDIN_G2D_DEVICE_STATE state = device_state(0);
    EXPECT_EQ((RECT{512, 0, 1024, 768}), state.free_area);
    EXPECT_EQ((RECT{0, 0, 1024, 768}), state.region_box);  // the surface window and the free area
    EXPECT_EQ(1, state.pending);
}

TEST_F(DevicesTest, ClipRegionTakesTheDeviceRegionAndLeavesOutCovers) {
    AWIND* w = open_on_device(0, 100, 100, 200, 200);
    AWINDDATA* data = shell::data_of(w);
    shell::window_clip_region_update(w);  // no device cached yet: nothing
    RECT box;
    EXPECT_EQ(NULLREGION, GetRgnBox(data->dirty_region, &box));
    ASSERT_EQ(0, GetAdapterNum(w));
    SetRectRgn(device(0)->GetRegion(), 150, 150, 400, 400);
    SetRectRgn(data->cover_region, 250, 250, 300, 300);  // device-window pixels
    shell::window_clip_region_update(w);
    struct Point {
        int x, y;
        bool dirty;
    };
    for (Point p : {Point{60, 60, true}, Point{199, 60, true}, Point{10, 10, false}, Point{170, 170, false}})
        EXPECT_EQ(p.dirty, PtInRegion(data->dirty_region, p.x, p.y) != FALSE) << p.x << "," << p.y;

    standin_graphics2d_device_set(0, STANDIN_G2D_FULL_REDRAW, 1);
    shell::window_clip_region_update(w);
    for (Point p : {Point{10, 10, true}, Point{199, 10, true}, Point{170, 170, false}, Point{200, 10, false}})
        EXPECT_EQ(p.dirty, PtInRegion(data->dirty_region, p.x, p.y) != FALSE) << p.x << "," << p.y;

    // A full-device window keeps device coordinates and spans the device.
    w->flags |= AWIND_FLAG_FULL_DEVICE;
    SetRectRgn(data->dirty_region, 0, 0, 0, 0);
    shell::window_clip_region_update(w);
    for (Point p : {Point{1000, 700, true}, Point{260, 260, false}})
        EXPECT_EQ(p.dirty, PtInRegion(data->dirty_region, p.x, p.y) != FALSE) << p.x << "," << p.y;
}

TEST_F(DevicesTest, RectAddGrowsTheDirtyRegionOfShownWindowsOnly) {
    AWIND* shown = open_on_device(0, 0, 0, 100, 100);
    AWIND* hidden = open_on_device(0, 0, 0, 100, 100, 5, 0);
    const PIXRECT r{5, 6, 20, 30};
    app_window_rect_add(shown, &r);
    app_window_rect_add(hidden, &r);
    app_window_rect_add(nullptr, &r);
    RECT box;
    EXPECT_EQ(SIMPLEREGION, GetRgnBox(shell::data_of(shown)->dirty_region, &box));
    EXPECT_EQ((RECT{5, 6, 20, 30}), box);
    EXPECT_EQ(NULLREGION, GetRgnBox(shell::data_of(hidden)->dirty_region, &box));
}

}  // namespace
