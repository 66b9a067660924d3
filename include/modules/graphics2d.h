// The 2D graphics module: the display device manager with its devices and
// drawing contexts, the rendering system, the Facade system of the user-interface
// middleware, the desktop check and the hardware settings. A module of its own;
// the library imports it (stand-in: standins/graphics2d/).
//
// The interfaces have fixed slot orders (no virtual destructors): the manager's
// first operation gives a device by index and its fourth the device count; a
// device's eighth operation gives its name.
#pragma once

#include <stddef.h>

#include "modules/module_api.h"

typedef struct AWIND AWIND;

#ifdef __cplusplus

// Where a device's picture is drawn. A bitmap target replaces the device's own
// picture while it is selected.
struct IDrawingContext {
    virtual int Begin() = 0;  // 0: drawing may go on
    virtual void End() = 0;
    virtual void FillRect(int x, int y, int width, int height, DWORD colour) = 0;
    // 0 on success; format 6 is 32-bit BGRA, the only one offered with 1 level and usage 1.
    virtual int CreateBitmapTarget(int width, int height, int format, int levels, int usage, HANDLE* target) = 0;
    // select 1 draws into the target from now on, 0 goes back to the device.
    virtual int SelectTarget(HANDLE target, int select) = 0;
    // 0 on success: the target's pixels as a new DIB section, which belongs to the caller.
    virtual int ReadBack(HANDLE target, HBITMAP* bitmap, void** bits) = 0;
    virtual void ReleaseTarget(HANDLE target) = 0;
};

// One display device: a monitor, the part of the main window it shows and the
// device window that docked application windows of this device are children of.
struct IDisplayDevice {
    virtual int GetId() = 0;
    virtual void AttachWindow(HWND window) = 0;
    virtual BOOL IsActive() = 0;
    virtual BOOL IsLost() = 0;
    virtual BOOL NeedsFullRedraw() = 0;
    // The device's rectangle in the main window's client coordinates.
    virtual void GetRect(RECT* rect) = 0;
    virtual HWND GetWindow() = 0;
    virtual const char* GetName() = 0;
    // Owned by the device; the parts of its picture that surface windows cover.
    virtual HRGN GetRegion() = 0;
    // The bounding box of the part no window covers, in device pixels.
    virtual void SetFreeArea(const RECT* area) = 0;
    virtual void SetPending(int pending) = 0;
    virtual void BeginLayers() = 0;
    virtual void EndLayers() = 0;
    // flags: the OR of the flags of the docked windows drawn in this frame.
    virtual void Present(DWORD flags) = 0;
    virtual IDrawingContext* GetDrawingContext() = 0;
    // Shows device_rect (device pixels) of the picture at window_rect (client pixels of top).
    virtual void ShowPart(const RECT* device_rect, const RECT* window_rect, HWND top, int flags) = 0;
    virtual void FillRect(int x, int y, int width, int height, DWORD colour) = 0;
    virtual BOOL NeedsMenuMode() = 0;
    // The main window's client area changed size.
    virtual void NotifyResize() = 0;
    // Whether the device can hold the window's back buffer itself.
    virtual BOOL CanHoldBuffer(AWIND* window) = 0;
};

struct IDisplayDeviceManager {
    virtual IDisplayDevice* GetDevice(int index) = 0;
    // The device whose monitor shows the window, or null.
    virtual IDisplayDevice* GetDeviceForWindow(HWND window) = 0;
    // By device id, in the main window's client coordinates; FALSE for an unknown id.
    virtual BOOL GetDeviceRect(int id, RECT* rect) = 0;
    virtual int GetDeviceCount() = 0;
    virtual void RequestLayout() = 0;
    virtual const char* GetDeviceWindowClass() = 0;
    // Writes the main window's client area to the file; width and height go to the two words.
    virtual HRESULT CaptureScreenshot(HWND main_window, DWORD* width, DWORD* height, const char* file_name) = 0;
    virtual HWND GetDeviceWindow(int id) = 0;
    // 0 when the devices are usable, -1 when no usable device exists.
    virtual int GetStatus() = 0;
    virtual void ReleaseDevices() = 0;
    virtual void ResetDevices() = 0;
    virtual BOOL IsDeviceLost() = 0;
    virtual void Notify(float value) = 0;
    virtual void Shutdown() = 0;
    // The device whose monitor shows most of the rectangle (virtual-screen pixels), or null.
    virtual IDisplayDevice* GetDeviceAtRect(const RECT* screen) = 0;
    // A device's monitor on the virtual screen and that monitor's work area; FALSE for an unknown id.
    virtual BOOL GetMonitorRect(int id, RECT* monitor, RECT* work_area) = 0;
};

struct IRenderingSystem {
    virtual int BeginFrame() = 0;  // non-zero: the frame goes on
    virtual void EndFrame() = 0;
    virtual int GetMode() = 0;
    // Made before every frame but the first.
    virtual void PreFrame() = 0;
};

// The user-interface middleware.
#define FACADE_MENUS_DISMISS 2
#define FACADE_MENUS_FOCUS 3
struct IFacadeSystem {
    virtual BOOL HandleKey(UINT key, BOOL down) = 0;  // TRUE when consumed
    virtual void Menus(int action) = 0;
};

#else
typedef struct IDisplayDeviceManager IDisplayDeviceManager;
typedef struct IRenderingSystem IRenderingSystem;
typedef struct IFacadeSystem IFacadeSystem;
#endif

// Settings of one adapter, zero-filled by the caller.
#pragma pack(push, 4)
typedef struct HARDWARE_SETTINGS {
    char adapter[128];
    char mode[40];
    unsigned long long options;
    BYTE reserved[20];
    DWORD value;
    char** list;  // the caller's array for get_hardware_mode_list
} HARDWARE_SETTINGS;
#pragma pack(pop)
#ifdef __cplusplus
static_assert(sizeof(HARDWARE_SETTINGS) == 204, "HARDWARE_SETTINGS layout");
static_assert(offsetof(HARDWARE_SETTINGS, options) == 168 && offsetof(HARDWARE_SETTINGS, value) == 196,
              "HARDWARE_SETTINGS layout");
#endif

// A locked surface: laid out like an IMAGE (format, width, height, row length, size, pixels).
typedef struct IMAGE2 {
    SHORT format;
    DWORD width;
    DWORD height;
    DWORD stride;
    DWORD size;
    void* pixels;
} IMAGE2;
#ifdef __cplusplus
static_assert(sizeof(IMAGE2) == 24 && offsetof(IMAGE2, pixels) == 20, "IMAGE2 layout");
#endif

MODULE_FUNCTION void MODULE_CALL graphics2d_module_init(void);
MODULE_FUNCTION void MODULE_CALL graphics2d_module_deinit(void);

MODULE_FUNCTION IDisplayDeviceManager* MODULE_CALL GetDisplayDeviceManager(void);
MODULE_FUNCTION void MODULE_CALL DestroyDisplayDeviceManager(void);
MODULE_FUNCTION void MODULE_CALL ReenableQueuedHardware(void);
MODULE_FUNCTION void MODULE_CALL BadHardwareDialog(void);
MODULE_FUNCTION IRenderingSystem* MODULE_CALL GetRenderingSystem(void);
// Makes the record's device current for rendering; null clears it. -1 on refusal.
MODULE_FUNCTION int MODULE_CALL SetCurrentDevice(AWIND* window);
MODULE_FUNCTION IFacadeSystem* MODULE_CALL GetFacadeSystem(void);
// The largest surface the record's device offers and its depth; 0 on success.
MODULE_FUNCTION int MODULE_CALL GetScreenFormat(AWIND* window, int* width, int* height, int* bits_per_pixel);
// Locks the destination surface of the record's device; 0 = locked, the surface in out.
MODULE_FUNCTION int MODULE_CALL LockSurface(AWIND* window, int buffer, IMAGE2* out);
MODULE_FUNCTION void MODULE_CALL UnlockSurface(AWIND* window, int buffer);
MODULE_FUNCTION BOOL MODULE_CALL g2d_CheckForDesktopAvailable(void);
// Fills the default settings of the adapter named in the record; 0 on success.
MODULE_FUNCTION int MODULE_CALL get_hardware_settings(HARDWARE_SETTINGS* settings,
                                                              unsigned long long* hardware, void* reserved1,
                                                              void* reserved2, int flags);
// Fills the record's list with the adapter's mode texts (owned by the module, at
// most GRAPHICS2D_MODE_LIST_MAX of them), then a null entry; 0 on success.
#define GRAPHICS2D_MODE_LIST_MAX 64
MODULE_FUNCTION int MODULE_CALL get_hardware_mode_list(HARDWARE_SETTINGS* settings);
