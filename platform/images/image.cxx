// Images: the record and its zero-filled pixel block come from the memory manager.
#include "appframe/image.h"

#include "appframe/memory.h"

namespace {

constexpr unsigned char kBytesPerPixel[IMG_FORMAT_LAST + 1] = {1, 1, 2, 2, 2, 3, 4, 0, 0, 0,
                                                               2, 0, 1, 2, 4, 2, 0, 0, 0};

bool valid_format(IMG_FORMAT format) { return format >= 0 && format <= IMG_FORMAT_LAST; }

}  // namespace

APPFRAME_API int APPFRAME_CALL image_resize(IMAGE* image, DWORD width, DWORD height) {
    if (image->pixels && image->width == width && image->height == height) return 0;
    memory_free(&image->pixels);
    // In 64 bits: a geometry whose block size does not fit in 32 bits gets no block.
    const unsigned bpp = valid_format(image->format) ? kBytesPerPixel[image->format] : 0;
    const unsigned long long stride = (static_cast<unsigned long long>(width) * bpp + 3) & ~3ull;
    const unsigned long long size = stride * height;
    const bool fits = size <= 0xFFFFFFFFull;
    image->width = width;
    image->height = height;
    image->stride = fits ? static_cast<DWORD>(stride) : 0;
    image->size = fits ? static_cast<DWORD>(size) : 0;
    if (!fits) return -1;
    if (memory_alloc(MEMORY_POOL_MAY_FAIL, image->size, &image->pixels, 1) != 0) return -1;
    return 0;
}

APPFRAME_API int APPFRAME_CALL image_create(IMAGE** image, DWORD width, DWORD height, IMG_FORMAT format) {
    if (!valid_format(format)) return -1;
    void* record = nullptr;
    memory_alloc(MEMORY_POOL_LIBRARY, sizeof(IMAGE), &record, 1);
    auto* created = static_cast<IMAGE*>(record);
    created->format = format;
    if (image_resize(created, width, height) != 0) {
        image_destroy(created);
        return -1;
    }
    *image = created;
    return 0;
}

APPFRAME_API int APPFRAME_CALL image_destroy(IMAGE* image) {
    if (!image) return 0;
    memory_free(&image->pixels);
    void* record = image;
    memory_free(&record);
    return 0;
}
