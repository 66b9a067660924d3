// Fonts, display devices and the splash window as the host and the other modules see them.
#include "appframe/display.h"
#include <algorithm>
#include <string>

#include "standins/graphics2d/control.h"
#include "standins/support/control.hxx"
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

TEST_F(LibraryExports, DisplayModesAndDefaultSettings) {
    auto modes_get = proc<decltype(&display_device_modes_get)>("display_device_modes_get");
    auto defaults = proc<decltype(&display_default_settings_get)>("display_default_settings_get");
    ASSERT_TRUE(modes_get && defaults);
    const STANDIN_G2D_DEVICE devices[] = {{{0, 0, 1024, 768}, 32, "Left.0"}, {{1024, 0, 2048, 768}, 16, "Right.1"}};
    standin_graphics2d_reset();
    standin_graphics2d_script_devices(devices, 2);
    ASSERT_TRUE(standin_graphics2d_create_manager(nullptr));
    const char* const listed[] = {"1024x768x32", "800x600x32", "640x480x16"};
    ASSERT_TRUE(standin_graphics2d_device_modes(1, listed, 3));

    // An adapter's modes as the module lists them; the caller's array ends with a null.
    char* modes[DISPLAY_LIST_CAPACITY + 1] = {};
    int count = -1;
    modes_get(1, "Right.1", modes, &count);
    ASSERT_EQ(3, count);
    EXPECT_STREQ("800x600x32", modes[1]);
    EXPECT_EQ(nullptr, modes[3]);
    modes_get(0, "Nowhere.7", modes, &count);
    EXPECT_EQ(0, count) << "an unknown adapter lists nothing";
    EXPECT_EQ(nullptr, modes[0]);
    modes_get(1, "Right.1", nullptr, &count);  // no array: nothing
    EXPECT_EQ(0, count);

    // The defaults are the first device's: its adapter as "<name>.0", its mode and refresh, cut to the
    // caller's buffers; the flag says whether the module's option word asked for a window.
    standin_graphics2d_device_set(0, STANDIN_G2D_OPTIONS, 1 | 4);
    int flag = -1, value = 0;
    char adapter[64] = "", mode[64] = "", small_adapter[4] = "";
    unsigned long long options = 0, hardware = 99;
    defaults(&flag, adapter, sizeof adapter, mode, sizeof mode, &options, &hardware, &value);
    EXPECT_STREQ("Left.0", adapter);
    EXPECT_STRNE("", mode);
    EXPECT_EQ(60, value);
    EXPECT_EQ(0, flag) << "bit 0 of the options";
    EXPECT_EQ(4u, options) << "bit 0 taken out";
    defaults(nullptr, small_adapter, sizeof small_adapter, nullptr, 0, nullptr, nullptr, nullptr);
    EXPECT_STREQ("Lef", small_adapter);
    // Without a device: the bad-hardware dialog, and empty answers.
    standin_graphics2d_reset();
    standin_log_clear();
    adapter[0] = 'x';
    defaults(&flag, adapter, sizeof adapter, mode, sizeof mode, &options, &hardware, &value);
    EXPECT_STREQ("", adapter);
    EXPECT_EQ(1, flag);
    bool dialog = false;
    for (const std::string& s : standin::shared_log_of("graphics2d")) dialog |= s.find("BadHardwareDialog") != std::string::npos;
    EXPECT_TRUE(dialog);
    standin_graphics2d_reset();
}

TEST_F(LibraryExports, FontKindsFollowTheScreensDpi) {
    auto get = proc<FontGetProc>("app_font_get");
    auto dpi = proc<decltype(&GetDpiScaling)>("GetDpiScaling");
    ASSERT_TRUE(get && dpi);
    HDC screen = GetDC(nullptr);
    const int pixels = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    EXPECT_FLOAT_EQ(pixels / 96.0f, dpi());
    // The small font is drawn from its record, the others from their resource strings; each kind is made once.
    HFONT small = nullptr, again = nullptr, fixed = nullptr;
    ASSERT_EQ(0u, get(0, &small));
    LOGFONTA record{};
    ASSERT_EQ(static_cast<int>(sizeof record), GetObjectA(small, sizeof record, &record));
    EXPECT_STREQ("Small Fonts", record.lfFaceName);
    EXPECT_EQ(-7 * std::max(1000, static_cast<int>(dpi() * 1000.0f)) / 1000, record.lfHeight);
    ASSERT_EQ(0u, get(0, &again));
    EXPECT_EQ(small, again);
    ASSERT_EQ(0u, get(1, &fixed));
    EXPECT_EQ(GetStockObject(SYSTEM_FIXED_FONT), fixed);
    for (DWORD kind = 2; kind <= APP_FONT_KIND_LAST; ++kind) {
        HFONT font = nullptr;
        ASSERT_EQ(0u, get(kind, &font)) << kind;
        EXPECT_NE(nullptr, font) << kind;
        EXPECT_EQ(static_cast<int>(sizeof record), GetObjectA(font, sizeof record, &record)) << kind;
    }
}
