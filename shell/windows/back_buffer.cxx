// Making, showing and refreshing back buffers, and copying them into their
// device's surface.
#include <algorithm>
#include <cstring>
#include <vector>

#include "appframe/chains.h"
#include "modules/utility.h"
#include "modules/viewwindow.h"
#include "shell/application/application_seams.hxx"
#include "shell/windows/back_buffer.hxx"
#include "shell/windows/back_buffer_table.hxx"
#include "shell/windows/child_window.hxx"
#include "shell/windows/window_devices.hxx"
#include "shell/windows/window_frame.hxx"
#include "shell/windows/window_hooks.hxx"
#include "shell/windows/window_regions.hxx"

namespace shell {
namespace {

constexpr CHAINID kChainEvents = 16;
constexpr unsigned kEventBufferReplaced = 112;
constexpr DWORD kBlack = 0xFF000000;
constexpr DWORD kWhite = 0xFFFFFFFF;
// A window can be sized far beyond any device (up to 32767 pixels a side): a private buffer of more
// than this is not made, so that its size neither wraps around nor takes the address space.
constexpr unsigned long long kMaxPrivateBufferBytes = 128ull << 20;

bool undocked(const AWIND* w) { return w->flags & AWIND_FLAG_UNDOCKED; }

struct BitmapInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
};

// The bitmap description of a format; an unknown format becomes 3-3-2 8-bit.
void describe(BitmapInfo& info, SHORT& format, DWORD width, DWORD height) {
    info = {};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biPlanes = 1;
    info.header.biCompression = BI_RGB;
    switch (format) {
        case kFormat8888: info.header.biBitCount = 32; break;
        case kFormat888: info.header.biBitCount = 24; break;
        case kFormat565: {
            info.header.biBitCount = 16;
            info.header.biCompression = BI_BITFIELDS;
            const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
            memcpy(info.colours, masks, sizeof(masks));
            break;
        }
        case kFormat1555: info.header.biBitCount = 16; break;
        default:
            format = kFormatPalette332;
            info.header.biBitCount = 8;
            info.header.biClrUsed = 256;
            for (int i = 0; i < 256; ++i) info.colours[i] = palette_332(i);
    }
    info.header.biWidth = static_cast<LONG>((width + 3) & ~3u);
    info.header.biHeight = -static_cast<LONG>(height);
}

// The whole buffer stretched onto the client area through the memory context.
void stretch_buffer(AWIND* w, HDC dc) {
    AWINDDATA* data = data_of(w);
    RECT client;
    GetClientRect(data->child, &client);
    HDC memory = buffer_memory_dc();
    HGDIOBJ previous = SelectObject(memory, data->bitmap);
    StretchBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, w->buffer.width, w->buffer.height, SRCCOPY);
    SelectObject(memory, previous);
}

void fill(HDC dc, const RECT& box, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &box, brush);
    DeleteObject(brush);
}

bool partial_update() {
    static DWORD on = [] {
        DWORD value = 1;
        const CONFIG_ITEM item{"DISPLAY", "UsePartialPanelUpdate", CONFIG_ITEM_INT, &value};
        config_items_read(&item, 1);
        return value;
    }();
    return on != 0;
}

// A surface window: the shared record takes the members' and device's size and the screen's format.
SHAREDBUFFER* shared_make(AWIND* w) {
    SHAREDBUFFER* record = shared_buffer_find(w->surface_id);
    if (!record) return nullptr;
    DWORD width = 0, height = 0;
    AWIND* member = nullptr;
    for (LONG i = 0; shared_buffer_member(record, i, &member); ++i) {
        width = std::max(width, member->buffer.width);
        height = std::max(height, member->buffer.height);
    }
    int screen_w = 0, screen_h = 0, bits = 0;
    GetScreenFormat(w, &screen_w, &screen_h, &bits);
    if (IDisplayDevice* device = window_cached_device(w)) {
        RECT r;
        device->GetRect(&r);
        width = std::max<DWORD>(width, r.right - r.left);
        height = std::max<DWORD>(height, r.bottom - r.top);
    }
    record->image.width = width;
    record->image.height = height;
    record->image.format = bits == 16 ? kFormat565 : kFormat1555;
    return record;
}

void private_make(AWIND* w, const IMAGE& old, const BitmapInfo& info, DWORD stride) {
    AWINDDATA* data = data_of(w);
    IDisplayDevice* cached = window_cached_device(w);
    const bool same = old.width == w->buffer.width && old.height == w->buffer.height &&
                      old.format == w->buffer.format && (!cached || cached->GetId() == data->bitmap_device);
    if (same && (data->bitmap || data->bitmap_device)) return;
    if (data->bitmap) DeleteObject(data->bitmap);
    data->bitmap = nullptr;
    w->buffer.pixels = nullptr;
    IDisplayDevice* device = nullptr;
    if (w->flags & AWIND_FLAG_DEVICE_BACKED) {
        if (!undocked(w)) child_relayout_request();
        device = window_device_get(w);
    }
    if (device && device->CanHoldBuffer(w)) {
        data->bitmap_device = device->GetId();
    } else if (static_cast<unsigned long long>(stride) * w->buffer.height > kMaxPrivateBufferBytes) {
        w->buffer.stride = stride;
        w->buffer.size = 0;  // no pixels: drawing and conversion do nothing
    } else {
        HDC screen = GetDC(nullptr);
        void* bits = nullptr;
        data->bitmap = CreateDIBSection(screen, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                                        nullptr, 0);
        ReleaseDC(nullptr, screen);
        w->buffer.stride = stride;
        w->buffer.size = stride * w->buffer.height;
        w->buffer.pixels = data->bitmap ? bits : nullptr;
        if (w->buffer.pixels) memset(w->buffer.pixels, 0, w->buffer.size);
    }
    if (w->callback) w->callback(6, w, 0, 0);
    chain_execute(kChainEvents, kEventBufferReplaced, nullptr);
}

}  // namespace

void buffer_make(AWIND* w) {
    static bool busy = false;
    AWINDDATA* data = w ? data_of(w) : nullptr;
    if (busy || !data) return;
    RECT client;
    if (!GetClientRect(data->child, &client) || client.right < 0 || client.bottom < 0) return;
    busy = true;
    const IMAGE old = w->buffer;
    w->buffer.width = client.right;
    w->buffer.height = client.bottom;
    child_limits_compute(w);
    SHAREDBUFFER* record = nullptr;
    IMAGE* image = &w->buffer;
    if (w->surface_id) {
        record = shared_make(w);
        image = record ? &record->image : nullptr;
    }
    if (image) {
        BitmapInfo info;
        describe(info, image->format, image->width, image->height);
        const DWORD stride = buffer_row_length(image->width, image->format);
        if (record) {
            const bool changed = stride != old.stride || image->height != old.height || image->format != old.format;
            image->stride = stride;
            if (changed && w->callback) {
                if (ChildWindow* object = object_of(w)) object->buffer_shown = 0;
                image->pixels = kPixelsPending;
            }
            image->size = image->stride * image->height;
            AWIND* member = nullptr;
            for (LONG i = 0; shared_buffer_member(record, i, &member); ++i) {
                member->buffer.format = image->format;
                member->buffer.pixels = image->pixels;
                member->buffer.stride = image->stride;
                member->buffer.size = image->size;
            }
        } else {
            private_make(w, old, info, stride);
        }
    }
    busy = false;
}

int buffer_paint(AWIND* w, HDC dc, const RECT& box) {
    if (IsRectEmpty(&box)) return 1;
    AWINDDATA* data = data_of(w);
    ChildWindow* object = object_of(w);
    if ((w->flags & AWIND_FLAG_RESIZING) || main_window_mode() == 2) {
        fill(dc, box, RGB(0, 0, 0));
    } else if (undocked(w)) {
        if (!w->surface_id && data->bitmap)
            stretch_buffer(w, dc);
        else
            fill(dc, box, w->type == 8 ? RGB(0xB4, 0xB4, 0xB4) : RGB(0, 0, 0));
    } else if (GetFullScreen() && main_window_mode() != 0) {
        return 0;
    } else if (object && object->buffer_shown) {
        RECT part = box;
        RECT whole{0, 0, static_cast<LONG>(w->buffer.width), static_cast<LONG>(w->buffer.height)};
        IntersectRect(&part, &part, &whole);
        window_buffer_blit(w, &part);
    } else {
        fill(dc, box, RGB(0, 0, 0));
    }
    return 1;
}

void buffer_refresh(AWIND* w) {
    AWINDDATA* data = data_of(w);
    ChildWindow* object = object_of(w);
    if (!data || !object || (w->flags & (AWIND_FLAG_NO_LOCK | AWIND_FLAG_OVERLAY | AWIND_FLAG_RESIZING))) return;
    const bool backed = w->flags & AWIND_FLAG_DEVICE_BACKED;
    if (!undocked(w)) {
        object->buffer_shown = 1;
    } else if (w->surface_id) {
        window_buffer_blit(w, nullptr);
        object->buffer_shown = 0;
    } else {
        RECT client;
        GetClientRect(data->child, &client);
        if (static_cast<DWORD>(client.right) == w->buffer.width &&
            static_cast<DWORD>(client.bottom) == w->buffer.height) {
            if (backed && !data->bitmap) {
                window_buffer_blit(w, nullptr);
                object->buffer_shown = 0;
            } else {
                HDC dc = GetDC(data->child);
                if (backed) {
                    // Each dirty rectangle one to one, from a multiple of 4 pixels, edges included.
                    HDC memory = buffer_memory_dc();
                    HGDIOBJ previous = SelectObject(memory, data->bitmap);
                    const DWORD bytes = GetRegionData(data->dirty_region, 0, nullptr);
                    std::vector<BYTE> block(bytes);
                    auto* region = reinterpret_cast<RGNDATA*>(block.data());
                    if (bytes && GetRegionData(data->dirty_region, bytes, region)) {
                        const RECT* rects = reinterpret_cast<const RECT*>(region->Buffer);
                        for (DWORD i = 0; i < region->rdh.nCount; ++i) {
                            const LONG left = rects[i].left & ~3L;
                            BitBlt(dc, left, rects[i].top, rects[i].right - left + 1,
                                   rects[i].bottom - rects[i].top + 1, memory, left, rects[i].top, SRCCOPY);
                        }
                    }
                    SelectObject(memory, previous);
                } else if (data->bitmap) {
                    stretch_buffer(w, dc);
                }
                ReleaseDC(data->child, dc);
            }
        }
    }
    if (backed) SetRectRgn(data->dirty_region, 0, 0, 0, 0);
}

void buffer_convert(AWIND* w, const IMAGE2& dest, const RECT* part) {
    RECT source, target;
    if (part) {
        source = {std::max(part->left, 0L), std::max(part->top, 0L), std::min(part->right, w->rect.width),
                  std::min(part->bottom, w->rect.height)};
        target = source;
    } else {
        source = {0, 0, static_cast<LONG>(w->buffer.width), static_cast<LONG>(w->buffer.height)};
        target = {0, 0, w->rect.width, w->rect.height};
    }
    if (!undocked(w)) OffsetRect(&target, w->rect.x, w->rect.y);
    const RECT s{source.left, source.top, source.right - source.left, source.bottom - source.top};
    const RECT d{target.left, target.top, target.right - target.left, target.bottom - target.top};
    const bool keyed = (w->flags & AWIND_FLAG_COLOUR_KEYED) && !undocked(w);
    AWINDDATA* data = data_of(w);
    rect_convert(dest, d, w->buffer, s, keyed, data ? data->bitmap : nullptr);
}

}  // namespace shell

using namespace shell;

APPFRAME_API void APPFRAME_CALL app_window_compute_new_client(AWIND* window) {
    if (window && object_of(window)) buffer_make(window);
}

APPFRAME_API void APPFRAME_CALL app_window_render_offscreen_buffer_to_backbuffer(AWIND* window) {
    IDisplayDevice* device = window && object_of(window) ? window_cached_device(window) : nullptr;
    if (!device) return;
    const AWIND_RECT& r = window->rect;
    if (window->buffer.width != static_cast<DWORD>(r.width) || window->buffer.height != static_cast<DWORD>(r.height)) {
        device->FillRect(r.x, r.y, r.width, r.height, kBlack);
        device->FillRect(r.x, r.y, r.width, 1, kWhite);
        device->FillRect(r.x, r.y + r.height - 1, r.width, 1, kWhite);
        device->FillRect(r.x, r.y, 1, r.height, kWhite);
        device->FillRect(r.x + r.width - 1, r.y, 1, r.height, kWhite);
        return;
    }
    IMAGE2 surface{};
    if (LockSurface(window, 0, &surface) != 0) return;
    AWINDDATA* data = data_of(window);
    if (undocked(window) || !data || !partial_update()) {
        buffer_convert(window, surface, nullptr);
    } else {
        window_clip_region_update(window);
        RECT box;
        if (GetRgnBox(data->dirty_region, &box) != NULLREGION) buffer_convert(window, surface, &box);
    }
    UnlockSurface(window, 0);
}
