// Unipix: positions in 8192 x 6144 units per display device, converted with
// 16.16 fixed-point scales of the device's size.
#pragma once

#include <windows.h>

namespace shell {

constexpr LONG kUnipixWidth = 8192;
constexpr LONG kUnipixHeight = 6144;

// Device pixels per unipix, in 65536ths: sx = (W x 65536) / 8192, sy = (H x 65536) / 6144.
struct UnipixScale {
    LONG x;
    LONG y;
};

inline UnipixScale unipix_scale(const RECT& device) {
    return {static_cast<LONG>((static_cast<long long>(device.right - device.left) << 16) / kUnipixWidth),
            static_cast<LONG>((static_cast<long long>(device.bottom - device.top) << 16) / kUnipixHeight)};
}

// Scale 0 (a device without size) has no unipix; callers check first.
inline LONG unipix_from_pixel(LONG pixel, LONG scale) {
    return static_cast<LONG>((static_cast<long long>(pixel) * 65536 + scale / 2) / scale);
}

inline LONG pixel_from_unipix(LONG unipix, LONG scale) {
    return static_cast<LONG>((static_cast<long long>(scale) * unipix + 32768) >> 16);
}

}  // namespace shell
