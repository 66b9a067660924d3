// Fonts, display devices and the splash window as the host and the other modules see them.
#include "appframe/display.h"
#include "test_support/library.hxx"

namespace {

using FontGetProc = DWORD(__stdcall*)(DWORD, HFONT*);
using FontByNameProc = DWORD(__stdcall*)(const char*, HFONT*);
using FontReleaseProc = DWORD(__stdcall*)(const char*);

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
