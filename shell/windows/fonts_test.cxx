// Application fonts by kind at the screen's and at scripted dots per inch, and
// fonts by specification with their reference counts. The DPI factor is read once
// a process and the fonts are cached: a test of a scripted DPI, or of a font's
// first creation, runs in a child process of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "appframe/display.h"
#include "platform/config/configuration.hxx"
#include "platform/files/path_hooks.hxx"
#include "platform/resources/resources.hxx"
#include "shell/windows/display_hooks.hxx"
#include "shell/windows/fonts.hxx"
#include "test_support.hxx"

namespace {

int g_dpi = 96;
int scripted_dpi(HWND) { return g_dpi; }

// Creation fails for the face "Broken".
HFONT failing_create(const LOGFONTA* font) {
    return std::string(font->lfFaceName) == "Broken" ? nullptr : CreateFontIndirectA(font);
}

LOGFONTA logfont(HFONT font) {
    LOGFONTA record{};
    EXPECT_EQ(static_cast<int>(sizeof record), GetObjectA(font, sizeof record, &record));
    return record;
}

class Fonts : public testing::Test {
protected:
    void SetUp() override {
        platform::set_application_folder(test_support::bin_dir().c_str());
        platform::settings_file_path_set(nullptr);
        platform::language_library_default_path_set((test_support::bin_dir() + "language.dll").c_str());
        ASSERT_EQ(1, platform::language_library_load());
        shell::display_hooks() = shell::DisplayHooks{};
    }
    void TearDown() override {
        platform::language_library_release();
        platform::set_application_folder(nullptr);
        shell::display_hooks() = shell::DisplayHooks{};
    }
    // In the test program: runs this test in a child at each DPI and answers 0. In a child: the
    // display answers the DPI it was started for, which the child returns.
    static int at_dpi(std::initializer_list<int> dpis) {
        if (test_support::is_child()) {
            const char* dpi = std::getenv("FONTS_TEST_DPI");
            g_dpi = dpi ? std::atoi(dpi) : 96;
            shell::display_hooks().dpi_query = scripted_dpi;
            return g_dpi;
        }
        const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        for (int dpi : dpis) {
            SetEnvironmentVariableA("FONTS_TEST_DPI", std::to_string(dpi).c_str());
            EXPECT_EQ(0u, test_support::run_self("--gtest_filter=Fonts." + name + " --child")) << name << " at " << dpi;
        }
        SetEnvironmentVariableA("FONTS_TEST_DPI", nullptr);
        return 0;
    }
    static LOGFONTA kind_font(DWORD kind) {
        HFONT font = nullptr;
        EXPECT_EQ(0u, app_font_get(kind, &font)) << kind;
        EXPECT_NE(nullptr, font) << kind;
        return logfont(font);
    }
};

struct KindCase {
    DWORD kind;
    const char* face;
    LONG weight;
    LONG height_96, height_120, height_72;
};

// The language library's specifications: 30 Tahoma -11/400, 31 Tahoma -11/700,
// 32 Courier New -12/400, 33 -13/400, 34 -13/700, 35 -16/700, 36 -9/400.
constexpr KindCase kKindCases[] = {
    {0, "Small Fonts", 0, -7, -8, -7},   {2, "Tahoma", 400, -11, -13, -11}, {3, "Tahoma", 700, -11, -13, -8},
    {4, "Tahoma", 400, -13, -16, -13},   {5, "Tahoma", 700, -13, -16, -13}, {6, "Tahoma", 700, -16, -20, -16},
    {7, "Tahoma", 400, -9, -11, -9},     {8, "Tahoma", 400, -11, -11, -11}, {9, "Tahoma", 700, -11, -11, -11},
    {10, "Courier New", 400, -12, -15, -9}, {11, "Courier New", 400, -12, -12, -12},
};

TEST_F(Fonts, KindsAtTheScreensDpiAreCachedWithTheirSpecifications) {
    ASSERT_EQ(1.0f, GetDpiScaling());  // the headless display has 96 dots per inch
    for (const KindCase& c : kKindCases) {
        const LOGFONTA font = kind_font(c.kind);
        EXPECT_STREQ(c.face, font.lfFaceName) << c.kind;
        EXPECT_EQ(c.height_96, font.lfHeight) << c.kind;
        EXPECT_EQ(c.weight, font.lfWeight) << c.kind;
        EXPECT_EQ(1, font.lfCharSet) << c.kind;
        EXPECT_EQ(NONANTIALIASED_QUALITY, font.lfQuality) << c.kind;
        EXPECT_EQ(c.kind == 0 ? OUT_RASTER_PRECIS : OUT_TT_PRECIS, font.lfOutPrecision) << c.kind;
        EXPECT_EQ(c.kind == 0 ? CLIP_DEFAULT_PRECIS : CLIP_STROKE_PRECIS, font.lfClipPrecision) << c.kind;
        HFONT first = nullptr, second = nullptr;
        app_font_get(c.kind, &first);
        app_font_get(c.kind, &second);
        EXPECT_EQ(first, second) << c.kind;
    }
}

TEST_F(Fonts, KindsFollowAScriptedDpiWhereTheyScale) {
    const int dpi = at_dpi({120, 72, 96});
    if (!dpi) return;
    EXPECT_EQ(dpi / 96.0f, GetDpiScaling());
    for (const KindCase& c : kKindCases)
        EXPECT_EQ(dpi == 120 ? c.height_120 : dpi == 72 ? c.height_72 : c.height_96, kind_font(c.kind).lfHeight)
            << c.kind << " at " << dpi;
}

TEST_F(Fonts, TheFactorAndTheFontsAreKeptOnceRead) {
    if (!at_dpi({144})) return;
    EXPECT_EQ(1.5f, GetDpiScaling());
    const LONG height = kind_font(2).lfHeight;
    EXPECT_EQ(-16, height);
    g_dpi = 120;
    EXPECT_EQ(1.5f, GetDpiScaling());
    EXPECT_EQ(height, kind_font(2).lfHeight);
}

TEST_F(Fonts, KindOneAndKindsBeyondElevenGiveTheStockFixedFont) {
    HFONT stock = static_cast<HFONT>(GetStockObject(SYSTEM_FIXED_FONT));
    HFONT font = nullptr;
    EXPECT_EQ(0u, app_font_get(1, &font));
    EXPECT_EQ(stock, font);
    for (DWORD kind : {12u, 0xFFFFFFFFu}) {
        font = nullptr;
        EXPECT_EQ(APPFRAME_FAIL, app_font_get(kind, &font)) << kind;
        EXPECT_EQ(stock, font) << kind;
    }
}

TEST_F(Fonts, AKindThatCannotBeMadeStaysUncached) {
    if (!at_dpi({120})) return;  // kind 2 is not made yet
    shell::display_hooks().create_font = [](const LOGFONTA*) -> HFONT { return nullptr; };
    HFONT font = reinterpret_cast<HFONT>(1);
    EXPECT_EQ(0u, app_font_get(2, &font));
    EXPECT_EQ(nullptr, font);
    shell::display_hooks().create_font = nullptr;
    EXPECT_EQ(-13, kind_font(2).lfHeight);
}

struct SpecificationCase {
    const char* text;
    const char* face;
    LONG height;
    BYTE charset;
    LONG weight;
    BYTE italic;
};

TEST_F(Fonts, SpecificationsAreReadFieldByFieldWithDefaults) {
    if (!at_dpi({120})) return;  // fonts by name are never scaled
    const SpecificationCase cases[] = {
        {"Arial,-12,0,700,1", "Arial", -12, 0, 700, TRUE},
        {"Arial", "Arial", -11, 1, 400, FALSE},
        {"Arial/-9", "Arial", -9, 1, 400, FALSE},
        {"Arial\\-9\\0\\300\\5", "Arial", -9, 0, 300, TRUE},
        {"Arial,,,700", "Arial", -11, 1, 700, FALSE},
        {"Arial,-14px,2x", "Arial", -14, 2, 400, FALSE},
        {"Courier New,-10/0\\600", "Courier New", -10, 0, 600, FALSE},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789,-10", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", -10, 1, 400, FALSE},
    };
    for (const SpecificationCase& c : cases) {
        HFONT font = nullptr;
        ASSERT_EQ(0u, app_font_get_by_name(c.text, &font)) << c.text;
        const LOGFONTA record = logfont(font);
        EXPECT_STREQ(c.face, record.lfFaceName) << c.text;
        EXPECT_EQ(c.height, record.lfHeight) << c.text;
        EXPECT_EQ(c.charset, record.lfCharSet) << c.text;
        EXPECT_EQ(c.weight, record.lfWeight) << c.text;
        EXPECT_EQ(c.italic, record.lfItalic) << c.text;
        EXPECT_EQ(FALSE, record.lfUnderline) << c.text;
        EXPECT_EQ(OUT_TT_PRECIS, record.lfOutPrecision) << c.text;
        EXPECT_EQ(0u, app_font_release_by_name(c.text)) << c.text;
        LOGFONTA gone;
        EXPECT_EQ(0, GetObjectA(font, sizeof gone, &gone)) << c.text << ": deleted with its last release";
    }
}

TEST_F(Fonts, FontsByNameAreSharedUntilTheLastRelease) {
    HFONT first = nullptr, second = nullptr;
    ASSERT_EQ(0u, app_font_get_by_name("Arial,-12", &first));
    ASSERT_EQ(0u, app_font_get_by_name("Arial,-12", &second));
    EXPECT_EQ(first, second);
    HFONT other = nullptr;
    ASSERT_EQ(0u, app_font_get_by_name("Arial,-20", &other));
    EXPECT_NE(first, other);

    EXPECT_EQ(APPFRAME_FAIL, app_font_release_by_name("Never,-1"));
    EXPECT_EQ(0u, app_font_release_by_name("Arial,-12"));
    EXPECT_EQ(-12, logfont(first).lfHeight);  // still alive
    EXPECT_EQ(0u, app_font_release_by_name("Arial,-12"));
    LOGFONTA gone;
    EXPECT_EQ(0, GetObjectA(first, sizeof gone, &gone));
    EXPECT_EQ(-20, logfont(other).lfHeight) << "the other font lives on";
    EXPECT_EQ(APPFRAME_FAIL, app_font_release_by_name("Arial,-12"));

    EXPECT_EQ(0u, app_font_release_by_name("Arial,-20"));
    EXPECT_EQ(0, GetObjectA(other, sizeof gone, &gone));
    EXPECT_EQ(APPFRAME_FAIL, app_font_release_by_name("Arial,-20"));
}

TEST_F(Fonts, AReleaseAfterAFailedCreationLeavesTheCountAlone) {
    shell::display_hooks().create_font = failing_create;
    HFONT font = nullptr;
    EXPECT_EQ(APPFRAME_FAIL, app_font_get_by_name("Broken,-12", &font));
    EXPECT_EQ(APPFRAME_FAIL, app_font_get_by_name("Broken,-12", &font));
    HFONT arial = nullptr;
    ASSERT_EQ(0u, app_font_get_by_name("Arial,-12", &arial));

    // The failed text was requested twice: both releases succeed and take nothing from the count of
    // fonts made, which would otherwise reach 0 and drop the table with the live font in it.
    EXPECT_EQ(0u, app_font_release_by_name("Broken,-12"));
    EXPECT_EQ(0u, app_font_release_by_name("Broken,-12"));
    EXPECT_EQ(APPFRAME_FAIL, app_font_release_by_name("Broken,-12"));
    EXPECT_EQ(-12, logfont(arial).lfHeight);
    HFONT again = nullptr;
    ASSERT_EQ(0u, app_font_get_by_name("Arial,-12", &again));
    EXPECT_EQ(arial, again) << "still shared: the table kept it";
    EXPECT_EQ(0u, app_font_release_by_name("Arial,-12"));
    EXPECT_EQ(-12, logfont(arial).lfHeight);
    EXPECT_EQ(0u, app_font_release_by_name("Arial,-12"));
    LOGFONTA gone;
    EXPECT_EQ(0, GetObjectA(arial, sizeof gone, &gone));
}

}  // namespace
