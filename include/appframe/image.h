// Images: a pixel block with its geometry, rows padded to 4 bytes.
#pragma once

#include <stddef.h>

#include "appframe/base.h"

// Pixel format, 0 to 18; the bytes per pixel of each are fixed by the library.
typedef SHORT IMG_FORMAT;
#define IMG_FORMAT_LAST 18

typedef struct IMAGE {
    IMG_FORMAT format;
    DWORD width;
    DWORD height;
    DWORD stride;  // bytes per row: width x bytes per pixel, rounded up to 4
    DWORD size;    // stride x height
    void* pixels;  // zero-filled on allocation, or null
} IMAGE;

#ifdef __cplusplus
static_assert(sizeof(IMAGE) == 24, "IMAGE layout");
static_assert(offsetof(IMAGE, width) == 4 && offsetof(IMAGE, pixels) == 20, "IMAGE layout");
#endif

// 0 on success, -1 on failure.
APPFRAME_API int APPFRAME_CALL image_create(IMAGE** image, DWORD width, DWORD height, IMG_FORMAT format);
APPFRAME_API int APPFRAME_CALL image_resize(IMAGE* image, DWORD width, DWORD height);
APPFRAME_API int APPFRAME_CALL image_destroy(IMAGE* image);
