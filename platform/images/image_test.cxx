#include <gtest/gtest.h>

#include "appframe/image.h"
#include "appframe/memory.h"

TEST(Image, StrideAndSizeFollowTheFormat) {
    struct Case {
        IMG_FORMAT format;
        DWORD width, height, stride;
    } cases[] = {{5, 3, 2, 12}, {0, 5, 3, 8}, {2, 3, 1, 8}, {6, 7, 2, 28}, {14, 1, 1, 4},
                 {12, 4, 4, 4}, {7, 10, 10, 0}, {18, 10, 10, 0}, {10, 0, 5, 0}};
    for (const Case& c : cases) {
        IMAGE* image = nullptr;
        ASSERT_EQ(0, image_create(&image, c.width, c.height, c.format)) << c.format;
        ASSERT_NE(nullptr, image);
        EXPECT_EQ(c.format, image->format);
        EXPECT_EQ(c.width, image->width);
        EXPECT_EQ(c.height, image->height);
        EXPECT_EQ(c.stride, image->stride) << c.format;
        EXPECT_EQ(c.stride * c.height, image->size) << c.format;
        ASSERT_NE(nullptr, image->pixels);
        const auto* bytes = static_cast<const unsigned char*>(image->pixels);
        for (DWORD i = 0; i < image->size; ++i) ASSERT_EQ(0, bytes[i]);
        EXPECT_TRUE(HeapValidate(memory_get_heaphandle(), 0, image->pixels));
        EXPECT_EQ(0, image_destroy(image));
    }
}

TEST(Image, UnknownFormatsAllocateNothing) {
    for (IMG_FORMAT format : {IMG_FORMAT(19), IMG_FORMAT(-1), IMG_FORMAT(0x7FFF)}) {
        IMAGE* image = reinterpret_cast<IMAGE*>(1);
        EXPECT_EQ(-1, image_create(&image, 4, 4, format)) << format;
        EXPECT_EQ(reinterpret_cast<IMAGE*>(1), image);
    }
}

TEST(Image, ResizeKeepsPixelsOnlyForTheSameSize) {
    IMAGE* image = nullptr;
    ASSERT_EQ(0, image_create(&image, 4, 4, 6));
    static_cast<unsigned char*>(image->pixels)[0] = 0xAB;
    void* pixels = image->pixels;
    EXPECT_EQ(0, image_resize(image, 4, 4));
    EXPECT_EQ(pixels, image->pixels);
    EXPECT_EQ(0xAB, static_cast<unsigned char*>(image->pixels)[0]);
    ASSERT_EQ(0, image_resize(image, 5, 2));
    EXPECT_EQ(20u, image->stride);
    EXPECT_EQ(40u, image->size);
    EXPECT_EQ(0, static_cast<unsigned char*>(image->pixels)[0]);  // new, zero-filled block
    EXPECT_EQ(0, image_destroy(image));
    EXPECT_EQ(0, image_destroy(nullptr));
}

TEST(Image, SizesBeyond32BitsOrTheHeapFailWithoutABlock) {
    IMAGE* image = nullptr;
    ASSERT_EQ(0, image_create(&image, 1, 1, 6));
    // 0x40000000 x 4 bytes per row wraps to 0 in 32 bits; 0x10000 x 0x10000 x 4 exceeds 32 bits.
    EXPECT_EQ(-1, image_resize(image, 0x40000000, 1));
    EXPECT_EQ(nullptr, image->pixels);
    EXPECT_EQ(0u, image->size);
    EXPECT_EQ(-1, image_resize(image, 0x10000, 0x10000));
    EXPECT_EQ(nullptr, image->pixels);
    EXPECT_EQ(-1, image_resize(image, 0x7FFF0000 / 4, 1));  // fits in 32 bits, but no heap has it
    EXPECT_EQ(nullptr, image->pixels);
    EXPECT_EQ(0, image_resize(image, 2, 2));
    EXPECT_NE(nullptr, image->pixels);
    image_destroy(image);
    IMAGE* refused = nullptr;
    EXPECT_EQ(-1, image_create(&refused, 0x10000, 0x10000, 6));
    EXPECT_EQ(nullptr, refused);
}
