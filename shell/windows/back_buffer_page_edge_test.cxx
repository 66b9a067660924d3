// The row converters that read and write several pixels at once, with the
// source row and the destination row each ending at a no-access page, at
// every width up to past three words, against a pixel-at-a-time conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "page_edge.hxx"
#include "shell/windows/back_buffer.hxx"

namespace {

using namespace shell;
using test_support::PageEdgeBuffer;

WORD plain_565_of_332(BYTE index) {
    const RGBQUAD q = palette_332(index);
    return static_cast<WORD>(((q.rgbRed & 0xF8) << 8) | ((q.rgbGreen & 0xFC) << 3) | (q.rgbBlue >> 3));
}

WORD plain_565_of_1555(WORD p) { return static_cast<WORD>(((p >> 5) << 6) | (p & 0x1F)); }

TEST(BackBufferPageEdge, RowsEndingAtANoAccessPageConvertAsPixelByPixel) {
    std::mt19937 random(1555);
    for (DWORD width = 1; width <= 13; ++width) {
        for (int round = 0; round < 4; ++round) {
            // 8-bit, keyed: runs of the key (the first pixel) as the four-at-a-time skip meets them.
            std::vector<BYTE> indexes(width);
            for (BYTE& b : indexes) b = random() % 3 ? 0x24 : static_cast<BYTE>(random());
            indexes[0] = 0x24;
            std::vector<WORD> pixels(width);
            for (WORD& p : pixels) p = static_cast<WORD>(random());
            for (auto place : {PageEdgeBuffer::Place::kEnd, PageEdgeBuffer::Place::kStart}) {
                PageEdgeBuffer in8(std::string(reinterpret_cast<const char*>(indexes.data()), width), place);
                PageEdgeBuffer in16(std::string(reinterpret_cast<const char*>(pixels.data()), 2 * width), place);
                PageEdgeBuffer out(std::string(2 * width, '\x11'), place);
                const RECT area{0, 0, static_cast<LONG>(width), 1};
                const IMAGE source8{kFormatPalette332, width, 1, width, width, in8.data()};
                const IMAGE source16{kFormat1555, width, 1, 2 * width, 2 * width, in16.data()};
                const IMAGE2 dest{kFormat565, width, 1, 2 * width, 2 * width, out.data()};
                std::vector<WORD> keyed(width), unkeyed(width);
                const test_support::EdgeRun run = test_support::run_at_edge([&] {
                    rect_convert(dest, area, source8, area, true, nullptr);
                    std::memcpy(keyed.data(), out.data(), 2 * width);
                    rect_convert(dest, area, source16, area, false, nullptr);
                    std::memcpy(unkeyed.data(), out.data(), 2 * width);
                });
                ASSERT_FALSE(run.faulted) << run.describe() << " at width " << width;
                for (DWORD i = 0; i < width; ++i) {
                    const WORD expected = indexes[i] == indexes[0] ? 0x1111 : plain_565_of_332(indexes[i]);
                    ASSERT_EQ(expected, keyed[i]) << "8-bit pixel " << i << " of " << width;
                    ASSERT_EQ(plain_565_of_1555(pixels[i]), unkeyed[i]) << "1-5-5-5 pixel " << i << " of " << width;
                }
            }
        }
    }
}

}  // namespace
