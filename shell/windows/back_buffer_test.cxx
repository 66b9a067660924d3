// Back buffers: geometry, the palette, the opaque-pixel test, conversions
// into surfaces, the shared-buffer table, and the render step on a device.
#include <cstring>
#include <vector>

#include "shell/application/application_seams.hxx"
#include "shell/windows/back_buffer.hxx"
#include "shell/windows/back_buffer_table.hxx"
#include "shell/windows/child_window.hxx"
#include "shell/windows/test_support/window_fixture.hxx"
#include "shell/windows/window_hooks.hxx"

namespace {

using namespace shell;

TEST(BackBufferFormats, RowLengthsRoundWidthsUpToFourPixels) {
    struct Case {
        DWORD width;
        int format;
        DWORD row;
    } cases[] = {{5, kFormat1555, 16}, {4, kFormat1555, 8}, {1, kFormatPalette332, 4}, {5, kFormat888, 24},
                 {3, kFormat8888, 16}, {8, kFormat565, 16},  {7, 9, 0}};
    for (const Case& c : cases) EXPECT_EQ(c.row, buffer_row_length(c.width, c.format)) << c.width << " " << c.format;
}

TEST(BackBufferFormats, Palette332MapsWhiteAndPureGreen) {
    const RGBQUAD white = palette_332(0xFF), green = palette_332(0x1C), black = palette_332(0);
    EXPECT_EQ(255, white.rgbRed);
    EXPECT_EQ(255, white.rgbGreen);
    EXPECT_EQ(255, white.rgbBlue);
    EXPECT_EQ(0, green.rgbRed);
    EXPECT_EQ(255, green.rgbGreen);
    EXPECT_EQ(0, green.rgbBlue);
    EXPECT_EQ(0, black.rgbRed + black.rgbGreen + black.rgbBlue);
}

TEST(BackBufferFormats, OpaquePixelsByFormat) {
    BYTE pixels[16] = {};
    IMAGE image{kFormat1555, 2, 1, 8, 8, pixels};
    pixels[3] = 0x80;  // pixel 1: bit 15
    EXPECT_FALSE(buffer_pixel_opaque(image, 0, 0));
    EXPECT_TRUE(buffer_pixel_opaque(image, 1, 0));
    EXPECT_FALSE(buffer_pixel_opaque(image, 2, 0));   // outside
    EXPECT_FALSE(buffer_pixel_opaque(image, -1, 0));  // outside
    image.format = kFormat565;
    EXPECT_TRUE(buffer_pixel_opaque(image, 0, 0));
    image.format = kFormat4444;
    EXPECT_TRUE(buffer_pixel_opaque(image, 1, 0));
    EXPECT_FALSE(buffer_pixel_opaque(image, 0, 0));
    image.format = kFormat8888;  // alpha in the fourth byte
    pixels[3] = 0;
    EXPECT_FALSE(buffer_pixel_opaque(image, 0, 0));
    pixels[7] = 1;
    EXPECT_TRUE(buffer_pixel_opaque(image, 1, 0));
    image.format = kFormatPalette332;
    image.width = 3;
    image.stride = 4;
    pixels[0] = 7, pixels[1] = 7, pixels[2] = 9;
    EXPECT_FALSE(buffer_pixel_opaque(image, 1, 0));  // same as the first pixel
    EXPECT_TRUE(buffer_pixel_opaque(image, 2, 0));
    image.format = 11;
    EXPECT_FALSE(buffer_pixel_opaque(image, 0, 0));
    image.format = kFormat565;
    image.pixels = kPixelsPending;  // a surface not locked again reads as no pixels
    EXPECT_FALSE(buffer_pixel_opaque(image, 0, 0));
}

TEST(BackBufferConversion, From1555IntoEachSurfaceFormat) {
    WORD source_pixels[4] = {0xFFFF, 0x7FFF, 0x8000, 0x801F};
    const IMAGE source{kFormat1555, 4, 1, 8, 8, source_pixels};
    const RECT area{0, 0, 4, 1};
    WORD out16[4] = {1, 1, 1, 1};
    IMAGE2 dest{kFormat565, 4, 1, 8, 8, out16};
    rect_convert(dest, area, source, area, false, nullptr);
    EXPECT_EQ(0xFFDF, out16[0]);
    EXPECT_EQ(0xFFDF, out16[1]);
    EXPECT_EQ(0x001F, out16[3]);
    DWORD out32[4] = {5, 5, 5, 5};
    IMAGE2 dest32{kFormat8888, 4, 1, 16, 16, out32};
    rect_convert(dest32, area, source, area, true, nullptr);  // keyed: only pixels with bit 15
    EXPECT_EQ(0x00F8F8F8u, out32[0]);
    EXPECT_EQ(5u, out32[1]);
    EXPECT_EQ(0x000000F8u, out32[3]);
    WORD copy[4] = {};
    IMAGE2 same{kFormat1555, 4, 1, 8, 8, copy};
    rect_convert(same, area, source, area, false, nullptr);
    EXPECT_EQ(0, std::memcmp(copy, source_pixels, 8));
}

TEST(BackBufferConversion, From8BitThroughTheLookupWithKeying) {
    BYTE source_pixels[8] = {0x00, 0xFF, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x00};
    const IMAGE source{kFormatPalette332, 8, 1, 8, 8, source_pixels};
    const RECT area{0, 0, 8, 1};
    std::vector<WORD> out(8, 0x1234);
    IMAGE2 dest{kFormat565, 8, 1, 16, 16, out.data()};
    rect_convert(dest, area, source, area, true, nullptr);
    EXPECT_EQ(0x1234, out[0]);  // the key, the first pixel, leaves the destination alone
    EXPECT_EQ(0xFFFF, out[1]);
    EXPECT_EQ(0x07E0, out[2]);
    EXPECT_EQ(0x1234, out[4]);  // a group of four key pixels is skipped
    std::vector<DWORD> out32(8, 0);
    IMAGE2 dest32{kFormat8888, 8, 1, 32, 32, out32.data()};
    rect_convert(dest32, area, source, area, false, nullptr);
    EXPECT_EQ(0x00FFFFFFu, out32[1]);
    EXPECT_EQ(0x0000FF00u, out32[2]);
}

TEST(BackBufferConversion, ClipsToBothImagesAndRefusesUnequalRectangles) {
    WORD source_pixels[4] = {0x8001, 0x8002, 0x8003, 0x8004};
    const IMAGE source{kFormat1555, 2, 2, 4, 8, source_pixels};
    WORD out[4] = {};
    IMAGE2 dest{kFormat1555, 2, 2, 4, 8, out};
    rect_convert(dest, RECT{-1, 0, 2, 1}, source, RECT{0, 0, 2, 1}, false, nullptr);
    EXPECT_EQ(0x8002, out[0]);  // negative destination shifts the source
    EXPECT_EQ(0, out[1]);
    rect_convert(dest, RECT{1, 1, 2, 2}, source, RECT{0, 0, 2, 2}, false, nullptr);
    EXPECT_EQ(0x8001, out[3]);  // clipped to the destination's last pixel
    WORD before[4];
    std::memcpy(before, out, 8);
    rect_convert(dest, RECT{0, 0, 2, 1}, source, RECT{0, 0, 1, 1}, false, nullptr);
    rect_convert(dest, RECT{0, 0, 2, 2}, IMAGE{kFormat1555, 2, 2, 4, 8, nullptr}, RECT{0, 0, 2, 2}, false, nullptr);
    rect_convert(IMAGE2{kFormat4444, 2, 2, 4, 8, out}, RECT{0, 0, 2, 2}, source, RECT{0, 0, 2, 2}, false, nullptr);
    EXPECT_EQ(0, std::memcmp(before, out, 8));
}

class BackBufferWindowTest : public window_test::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        window_hooks().child_window_proc = &child_window_proc;
    }
    void TearDown() override {
        WindowFixture::TearDown();
        back_buffer_table_free();
    }
};

TEST_F(BackBufferWindowTest, PrivateBuffersFollowTheClientSizeInEachFormat) {
    for (SHORT format : {kFormat1555, kFormat565, kFormat888, kFormat8888, kFormatIndex8}) {
        AWIND* w = record(5, AWIND_FLAG_SHOWN);
        w->buffer.format = format;
        w->rect = {10, 10, 45, 20};
        ASSERT_EQ(0, app_window_open(w));
        SetWindowPos(app_window_hwnd_get(w), nullptr, 0, 0, 45, 20, SWP_NOMOVE | SWP_NOZORDER);
        app_window_compute_new_client(w);
        const SHORT expected = format == kFormatIndex8 ? kFormatPalette332 : format;
        EXPECT_EQ(expected, w->buffer.format);
        EXPECT_EQ(45u, w->buffer.width);
        EXPECT_EQ(20u, w->buffer.height);
        EXPECT_EQ(buffer_row_length(48, expected), w->buffer.stride) << format;
        EXPECT_EQ(w->buffer.stride * 20, w->buffer.size);
        ASSERT_NE(nullptr, w->buffer.pixels);
        EXPECT_NE(nullptr, data_of(w)->bitmap);
        app_window_close(w);
    }
}

TEST_F(BackBufferWindowTest, WindowsOfOneSurfaceIdShareARecordUntilBothAreReleased) {
    AWIND* a = record();
    AWIND* b = record();
    a->surface_id = b->surface_id = 77;
    a->rect = b->rect = {0, 0, 20, 20};
    ASSERT_EQ(0, app_window_open(a));
    ASSERT_EQ(0, app_window_open(b));
    EXPECT_EQ(2, window_test::shared_buffer_members(77));
    app_window_close(a);
    EXPECT_EQ(1, window_test::shared_buffer_members(77));
    app_window_close(b);
    EXPECT_EQ(-1, window_test::shared_buffer_members(77)) << "no record left";
}

TEST_F(BackBufferWindowTest, TheTableIsFreedAtShutDown) {
    AWIND* a = record();
    a->surface_id = 5;
    ASSERT_EQ(0, app_window_open(a));
    ASSERT_EQ(1, window_test::shared_buffer_members(5));
    ASSERT_EQ(&back_buffer_table_free, application_seams().back_buffer_table_free);
    application_seams().back_buffer_table_free();
    EXPECT_EQ(-1, window_test::shared_buffer_members(5));
}

}  // namespace
