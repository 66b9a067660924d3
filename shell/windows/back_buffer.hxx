// Back buffers of application windows: private top-down bitmaps, device-backed
// buffers and buffers shared by surface id; their pixel formats and the row
// converters into the display device's surfaces.
#pragma once

#include <windows.h>

#include "appframe/windows.h"
#include "modules/graphics2d.h"

namespace shell {

// Pixel format codes of back buffers.
constexpr SHORT kFormatIndex8 = 0;
constexpr SHORT kFormatPalette332 = 1;
constexpr SHORT kFormat1555 = 2;
constexpr SHORT kFormat565 = 3;
constexpr SHORT kFormat4444 = 4;
constexpr SHORT kFormat888 = 5;
constexpr SHORT kFormat8888 = 6;

// Set as the shared pixel pointer while a surface window's owner has not locked
// its surface again; read as "no pixels".
void* const kPixelsPending = reinterpret_cast<void*>(0xDEADBEEF);

// Bytes per pixel of a format, 0 for codes without a layout.
int format_bytes(int format);
// The width rounded up to a multiple of 4 pixels, times the bytes per pixel.
DWORD buffer_row_length(DWORD width, int format);
// Entry i of the fixed 3-3-2 palette.
RGBQUAD palette_332(int index);
bool image_has_pixels(const void* pixels);
bool buffer_pixel_opaque(const IMAGE& buffer, int x, int y);

// Converts source_rect of the source into dest_rect of the destination (x, y,
// width, height each); colour keying as the window asks. Sources 1 and 2 only.
void rect_convert(const IMAGE2& dest, RECT dest_rect, const IMAGE& source, RECT source_rect, bool keyed,
                  HBITMAP palette_bitmap);
// The window's buffer into the destination; with a part (window pixels) only that.
void buffer_convert(AWIND* window, const IMAGE2& dest, const RECT* part);

void buffer_register(AWIND* window);
void buffer_release(AWIND* window);
void buffer_make(AWIND* window);
// The paint of the clip box: 1 painted (or nothing to paint), 0 left alone.
int buffer_paint(AWIND* window, HDC dc, const RECT& box);
void buffer_refresh(AWIND* window);

// Frees the shared-buffer table (shut-down).
void back_buffer_table_free();

// The library's one memory device context for private back buffers.
HDC buffer_memory_dc();

}  // namespace shell
