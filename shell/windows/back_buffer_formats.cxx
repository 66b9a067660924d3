// Pixel formats of back buffers: geometry, the opaque-pixel test of hit
// testing, and the row converters into display surfaces.
#include <algorithm>
#include <cstring>

#include "shell/windows/back_buffer.hxx"

namespace shell {
namespace {

// The 8-bit lookup table, rebuilt when the destination format changes.
struct Lookup {
    int format = -1;
    DWORD entries[256];
};
Lookup g_lookup;

void lookup_build(int dest_format, HBITMAP palette_bitmap) {
    if (g_lookup.format == dest_format) return;
    RGBQUAD colours[256];
    UINT count = 0;
    if (palette_bitmap) {
        HDC dc = buffer_memory_dc();
        HGDIOBJ previous = SelectObject(dc, palette_bitmap);
        count = GetDIBColorTable(dc, 0, 256, colours);
        SelectObject(dc, previous);
    }
    for (UINT i = count; i < 256; ++i) colours[i] = palette_332(static_cast<int>(i));
    for (int i = 0; i < 256; ++i) {
        const DWORD r = colours[i].rgbRed, g = colours[i].rgbGreen, b = colours[i].rgbBlue;
        if (dest_format == kFormat1555)
            g_lookup.entries[i] = ((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3);
        else if (dest_format == kFormat565)
            g_lookup.entries[i] = ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3);
        else
            g_lookup.entries[i] = (r << 16) | (g << 8) | b;
    }
    g_lookup.format = dest_format;
}

void row_8_to_16(WORD* out, const BYTE* in, int count, bool keyed, BYTE key) {
    int i = 0;
    if (keyed && count > 3) {
        const DWORD key4 = key * 0x01010101u;
        for (; i + 4 <= count; i += 4) {
            DWORD four;
            std::memcpy(&four, in + i, 4);
            if (four == key4) continue;  // four key pixels leave the destination as it is
            for (int k = i; k < i + 4; ++k)
                if (in[k] != key) out[k] = static_cast<WORD>(g_lookup.entries[in[k]]);
        }
    }
    for (; i < count; ++i)
        if (!keyed || in[i] != key) out[i] = static_cast<WORD>(g_lookup.entries[in[i]]);
}

void row_8_to_32(DWORD* out, const BYTE* in, int count, bool keyed, BYTE key) {
    for (int i = 0; i < count; ++i)
        if (!keyed || in[i] != key) out[i] = g_lookup.entries[in[i]];
}

void row_1555_to_1555(WORD* out, const WORD* in, int count, bool keyed) {
    if (!keyed) {
        std::memcpy(out, in, count * 2u);
        return;
    }
    for (int i = 0; i < count; ++i)
        if (in[i] & 0x8000) out[i] = in[i];
}

inline WORD to_565(WORD p) { return static_cast<WORD>(((p >> 5) << 6) | (p & 0x1F)); }

void row_1555_to_565(WORD* out, const WORD* in, int count, bool keyed) {
    int i = 0;
    if (!keyed) {
        // Two pixels per 32-bit word.
        for (; i + 2 <= count; i += 2) {
            DWORD two;
            std::memcpy(&two, in + i, 4);
            two = ((two << 1) & 0xFFC0FFC0u) | (two & 0x001F001Fu);
            std::memcpy(out + i, &two, 4);
        }
    }
    for (; i < count; ++i)
        if (!keyed || (in[i] & 0x8000)) out[i] = to_565(in[i]);
}

void row_1555_to_32(DWORD* out, const WORD* in, int count, bool keyed) {
    for (int i = 0; i < count; ++i) {
        const DWORD p = in[i];
        if (!keyed || (p & 0x8000)) out[i] = ((p & 0x7C00) << 9) | ((p & 0x3E0) << 6) | ((p & 0x1F) << 3);
    }
}

}  // namespace

int format_bytes(int format) {
    switch (format) {
        case kFormatIndex8:
        case kFormatPalette332: return 1;
        case kFormat1555:
        case kFormat565:
        case kFormat4444: return 2;
        case kFormat888: return 3;
        case kFormat8888: return 4;
        default: return 0;
    }
}

DWORD buffer_row_length(DWORD width, int format) { return ((width + 3) & ~3u) * format_bytes(format); }

RGBQUAD palette_332(int i) {
    RGBQUAD q{};
    q.rgbRed = static_cast<BYTE>(((i >> 5) & 7) * 255 / 7);
    q.rgbGreen = static_cast<BYTE>(((i >> 2) & 7) * 255 / 7);
    q.rgbBlue = static_cast<BYTE>((i & 3) * 85);
    return q;
}

bool image_has_pixels(const void* pixels) { return pixels && pixels != kPixelsPending; }

bool buffer_pixel_opaque(const IMAGE& buffer, int x, int y) {
    if (!image_has_pixels(buffer.pixels) || x < 0 || y < 0 || static_cast<DWORD>(x) >= buffer.width ||
        static_cast<DWORD>(y) >= buffer.height)
        return false;
    const int bytes = format_bytes(buffer.format);
    if (!bytes) return false;
    const BYTE* base = static_cast<const BYTE*>(buffer.pixels);
    const BYTE* p = base + static_cast<size_t>(y) * buffer.stride + static_cast<size_t>(x) * bytes;
    WORD w = 0;
    if (bytes == 2) std::memcpy(&w, p, 2);
    switch (buffer.format) {
        case kFormatIndex8:
        case kFormatPalette332: return *p != *base;
        case kFormat1555: return w & 0x8000;
        case kFormat4444: return w & 0xF000;
        case kFormat8888: return p[3] != 0;
        default: return true;  // 5-6-5 and 8-8-8 have no transparency
    }
}

void rect_convert(const IMAGE2& dest, RECT d, const IMAGE& source, RECT s, bool keyed, HBITMAP palette_bitmap) {
    // x, y, width, height in left, top, right, bottom.
    if (d.right != s.right || d.bottom != s.bottom) return;
    LONG width = d.right, height = d.bottom;
    if (d.left < 0) s.left -= d.left, width += d.left, d.left = 0;
    if (d.top < 0) s.top -= d.top, height += d.top, d.top = 0;
    if (s.left < 0) d.left -= s.left, width += s.left, s.left = 0;
    if (s.top < 0) d.top -= s.top, height += s.top, s.top = 0;
    width = std::min<LONG>(width, std::min<LONG>(static_cast<LONG>(dest.width) - d.left,
                                                 static_cast<LONG>(source.width) - s.left));
    height = std::min<LONG>(height, std::min<LONG>(static_cast<LONG>(dest.height) - d.top,
                                                   static_cast<LONG>(source.height) - s.top));
    if (width <= 0 || height <= 0 || !image_has_pixels(dest.pixels) || !image_has_pixels(source.pixels)) return;
    const int in_bytes = format_bytes(source.format), out_bytes = format_bytes(dest.format);
    const bool known = (source.format == kFormatPalette332 || source.format == kFormat1555) &&
                       (dest.format == kFormat1555 || dest.format == kFormat565 || dest.format == kFormat8888);
    if (!known) return;
    if (source.format == kFormatPalette332) lookup_build(dest.format, palette_bitmap);
    const BYTE key = *static_cast<const BYTE*>(source.pixels);
    for (LONG row = 0; row < height; ++row) {
        const BYTE* in = static_cast<const BYTE*>(source.pixels) + static_cast<size_t>(s.top + row) * source.stride +
                         static_cast<size_t>(s.left) * in_bytes;
        BYTE* out = static_cast<BYTE*>(dest.pixels) + static_cast<size_t>(d.top + row) * dest.stride +
                    static_cast<size_t>(d.left) * out_bytes;
        auto* out16 = reinterpret_cast<WORD*>(out);
        auto* out32 = reinterpret_cast<DWORD*>(out);
        auto* in16 = reinterpret_cast<const WORD*>(in);
        if (source.format == kFormatPalette332) {
            if (out_bytes == 2)
                row_8_to_16(out16, in, width, keyed, key);
            else
                row_8_to_32(out32, in, width, keyed, key);
        } else if (dest.format == kFormat1555) {
            row_1555_to_1555(out16, in16, width, keyed);
        } else if (dest.format == kFormat565) {
            row_1555_to_565(out16, in16, width, keyed);
        } else {
            row_1555_to_32(out32, in16, width, keyed);
        }
    }
}

}  // namespace shell
