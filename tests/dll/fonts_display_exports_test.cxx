// Fonts, display devices and the splash window as the host and the other modules see them.
#include "appframe/display.h"
#include "standins/graphics2d/control.h"
#include "test_support/library.hxx"

namespace {

using FontGetProc = DWORD(__stdcall*)(DWORD, HFONT*);
using FontByNameProc = DWORD(__stdcall*)(const char*, HFONT*);
using FontReleaseProc = DWORD(__stdcall*)(const char*);
using DevicesGetProc = void(__stdcall*)(int, char**, int*);
using FreeProc = DWORD(__stdcall*)(void**);

}  // namespace

TEST_F(LibraryExports, FontDisplayAndSplashFunctionsAreExportedUndecorated) {
    expect_exports({"app_font_get", "app_font_get_by_name", "app_font_release_by_name", "GetDpiScaling",
                    "display_devices_get", "display_device_modes_get", "display_default_settings_get",
                    "splash_show", "get_splash_hwnd"});
    EXPECT_EQ(nullptr, proc<FARPROC>("app_font_get@8"));
}

TEST_F(LibraryExports, FontsThroughTheLibrary) {
    auto get = proc<FontGetProc>("app_font_get");
    auto by_name = proc<FontByNameProc>("app_font_get_by_name");
    auto release = proc<FontReleaseProc>("app_font_release_by_name");
    ASSERT_TRUE(get && by_name && release);
    HFONT font = nullptr;
    EXPECT_EQ(APPFRAME_FAIL, get(12, &font));
    EXPECT_EQ(GetStockObject(SYSTEM_FIXED_FONT), font);
    ASSERT_EQ(0u, by_name("Arial,-12,0,700,1", &font));
    LOGFONTA record{};
    ASSERT_EQ(static_cast<int>(sizeof record), GetObjectA(font, sizeof record, &record));
    EXPECT_EQ(-12, record.lfHeight);
    EXPECT_EQ(700, record.lfWeight);
    EXPECT_EQ(0u, release("Arial,-12,0,700,1"));
    EXPECT_EQ(APPFRAME_FAIL, release("Arial,-12,0,700,1"));
}

TEST_F(LibraryExports, DisplayDevicesAreListedUnderTheWaitCursor) {
    auto devices_get = proc<DevicesGetProc>("display_devices_get");
    auto free_block = proc<FreeProc>("memory_free");
    ASSERT_TRUE(devices_get && free_block);
    const STANDIN_G2D_DEVICE devices[] = {{{0, 0, 1024, 768}, 32, "Left.0"}, {{1024, 0, 2048, 768}, 32, "Right.1"}};
    standin_graphics2d_reset();
    standin_graphics2d_script_devices(devices, 2);
    ASSERT_TRUE(standin_graphics2d_create_manager(nullptr));
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    char* names[DISPLAY_LIST_CAPACITY + 1] = {};
    int count = -1;
    devices_get(0, names, &count);
    ASSERT_EQ(2, count);
    EXPECT_STREQ("Left.0", names[0]);
    EXPECT_STREQ("Right.1", names[1]);
    EXPECT_EQ(nullptr, names[2]);
    int under_wait = -1;
    EXPECT_EQ(2, standin_graphics2d_device_lookups(&under_wait));
    EXPECT_EQ(2, under_wait) << "each device is looked up while the wait cursor shows";
    EXPECT_EQ(LoadCursor(nullptr, IDC_ARROW), GetCursor()) << "the cursor is given back after the list";
    for (int i = 0; i < count; ++i) EXPECT_EQ(0u, free_block(reinterpret_cast<void**>(&names[i])));
    standin_graphics2d_reset();
}
