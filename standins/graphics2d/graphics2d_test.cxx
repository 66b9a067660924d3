// The 2D graphics stand-in on its own: devices for the monitors, windows on
// them, hardware settings and mode lists, status and release, bitmap targets.
#include <gtest/gtest.h>

#include <cstring>

#include "standins/graphics2d/control.h"
#include "standins/log/control.h"

namespace {

class Graphics2DTest : public testing::Test {
protected:
    void SetUp() override {
        standin_graphics2d_reset();
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "QVWXMAIN";
        RegisterClassA(&wc);
        main_ = CreateWindowExA(0, "QVWXMAIN", "", WS_POPUP, 0, 0, 1824, 768, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    }
    void TearDown() override {
        standin_graphics2d_reset();
        DestroyWindow(main_);
    }
    void script_two() {
        const STANDIN_G2D_DEVICE devices[] = {{{0, 0, 1024, 768}, 32, "Card A.0"}, {{1024, 0, 1824, 600}, 24, "Card A.1"}};
        standin_graphics2d_script_devices(devices, 2);
    }
    HWND main_ = nullptr;
};

TEST_F(Graphics2DTest, ModuleInitFindsTheMainWindowAndTheMonitorsWindowsReports) {
    EXPECT_EQ(nullptr, GetDisplayDeviceManager());
    graphics2d_module_init();
    IDisplayDeviceManager* manager = GetDisplayDeviceManager();
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(static_cast<int>(GetSystemMetrics(SM_CMONITORS)), manager->GetDeviceCount());
    IDisplayDevice* device = manager->GetDevice(0);
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(main_, GetAncestor(device->GetWindow(), GA_PARENT));
    EXPECT_EQ(device, manager->GetDeviceForWindow(main_));
    EXPECT_EQ(device->GetWindow(), manager->GetDeviceWindow(0));
    EXPECT_EQ(nullptr, manager->GetDevice(manager->GetDeviceCount()));
    graphics2d_module_deinit();
    EXPECT_EQ(nullptr, GetDisplayDeviceManager());
}

TEST_F(Graphics2DTest, WindowsBelongToTheDeviceThatShowsMostOfThem) {
    script_two();
    ASSERT_TRUE(standin_graphics2d_create_manager(main_));
    EXPECT_FALSE(standin_graphics2d_create_manager(main_));
    IDisplayDeviceManager* manager = GetDisplayDeviceManager();
    HWND inside = CreateWindowExA(0, "QVWXMAIN", "", WS_CHILD, 5, 5, 10, 10, manager->GetDeviceWindow(1), nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    HWND across = CreateWindowExA(0, "QVWXMAIN", "", WS_POPUP, 1000, 0, 100, 10, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    HWND outside = CreateWindowExA(0, "QVWXMAIN", "", WS_POPUP, -500, -500, 10, 10, nullptr, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
    EXPECT_EQ(manager->GetDevice(1), manager->GetDeviceForWindow(inside));
    EXPECT_EQ(manager->GetDevice(1), manager->GetDeviceForWindow(across));  // 76 of its 100 pixels
    EXPECT_EQ(nullptr, manager->GetDeviceForWindow(outside));
    EXPECT_EQ(nullptr, manager->GetDeviceForWindow(nullptr));
    RECT r;
    ASSERT_TRUE(manager->GetDeviceRect(1, &r));
    EXPECT_EQ(1024, r.left);
    EXPECT_EQ(600, r.bottom);
    EXPECT_FALSE(manager->GetDeviceRect(2, &r));
    DestroyWindow(across);
    DestroyWindow(outside);
}

TEST_F(Graphics2DTest, HardwareSettingsAndModesComeFromTheNamedAdapter) {
    script_two();
    ASSERT_TRUE(standin_graphics2d_create_manager(main_));
    HARDWARE_SETTINGS settings{};
    std::strcpy(settings.adapter, "Card A.1");
    unsigned long long hardware = 99;
    ASSERT_EQ(0, get_hardware_settings(&settings, &hardware, nullptr, nullptr, 1));
    EXPECT_STREQ("800x600x24", settings.mode);
    EXPECT_EQ(1u, hardware);
    std::strcpy(settings.adapter, "Card A.0");  // the adapter's first output, as the library names it
    char* modes[GRAPHICS2D_MODE_LIST_MAX + 1] = {};
    settings.list = modes;
    ASSERT_EQ(0, get_hardware_mode_list(&settings));
    EXPECT_STREQ("1024x768x32", modes[0]);
    EXPECT_EQ(nullptr, modes[1]);
    std::strcpy(settings.adapter, "Other.0");
    EXPECT_EQ(-1, get_hardware_settings(&settings, &hardware, nullptr, nullptr, 1));
    EXPECT_EQ(-1, get_hardware_mode_list(&settings));
}

TEST_F(Graphics2DTest, StatusReleaseAndBitmapTargetsBehaveAsTheLibraryRelies) {
    script_two();
    ASSERT_TRUE(standin_graphics2d_create_manager(main_));
    IDisplayDeviceManager* manager = GetDisplayDeviceManager();
    EXPECT_EQ(0, manager->GetStatus());
    manager->ReleaseDevices();
    EXPECT_TRUE(manager->IsDeviceLost());
    manager->ResetDevices();
    EXPECT_FALSE(manager->IsDeviceLost());
    standin_graphics2d_status_set(-1);
    EXPECT_EQ(-1, manager->GetStatus());
    standin_graphics2d_script_devices(nullptr, 0);
    standin_graphics2d_status_set(1);
    EXPECT_EQ(-1, manager->GetStatus());  // no usable device
    script_two();

    IDrawingContext* context = manager->GetDevice(0)->GetDrawingContext();
    HANDLE target = nullptr;
    EXPECT_EQ(-1, context->CreateBitmapTarget(8, 8, 5, 1, 1, &target));
    ASSERT_EQ(0, context->CreateBitmapTarget(8, 4, 6, 1, 1, &target));
    context->SelectTarget(target, 1);
    context->FillRect(6, 2, 10, 10, 0xFF00FF00);  // clipped to the target
    HBITMAP bitmap = nullptr;
    void* bits = nullptr;
    ASSERT_EQ(0, context->ReadBack(target, &bitmap, &bits));
    context->SelectTarget(target, 0);
    context->ReleaseTarget(target);
    const DWORD* pixels = static_cast<DWORD*>(bits);
    EXPECT_EQ(0xFF00FF00u, pixels[2 * 8 + 7]);
    EXPECT_EQ(0u, pixels[2 * 8 + 5]);
    EXPECT_EQ(0u, pixels[1 * 8 + 7]);
    DeleteObject(bitmap);

    standin_graphics2d_facade_consume('A');
    EXPECT_TRUE(GetFacadeSystem()->HandleKey('A', TRUE));
    EXPECT_FALSE(GetFacadeSystem()->HandleKey('B', TRUE));
    standin_graphics2d_desktop_set(FALSE);
    EXPECT_FALSE(g2d_CheckForDesktopAvailable());
}

}  // namespace
