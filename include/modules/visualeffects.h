// The visual-effects module as the library calls it: its entry points. A module of its
// own (stand-in: standins/visualeffects/); the library imports it.
#pragma once

#include "modules/module_api.h"

MODULE_FUNCTION void MODULE_CALL visualeffects_module_init(void);
MODULE_FUNCTION void MODULE_CALL visualeffects_module_deinit(void);

// Effects (effects.cxx of the stand-in).
// What an effect is attached to or where it is placed; 56 bytes, unnamed fields zero.
typedef struct _animation_desc {
    DWORD object_id;          // attached mode only
    DWORD reserved1;
    DWORD placement;          // 0 attached to the object, 3 at a world position
    const LONGLONG* position; // mode 3: the world position (latitude, longitude, altitude fixed point)
    const double* offset;     // three values as the client sent them
    DWORD reserved2[2];
    DWORD has_duration;
    float duration;           // seconds
    BYTE reserved3[20];
} _animation_desc;
#ifdef __cplusplus
static_assert(sizeof(_animation_desc) == 56, "the effect description is 56 bytes");
#endif
#define ANIMATION_ATTACHED 0
#define ANIMATION_AT_POSITION 3

// Starts the effect: 0 with *handle and *effect_id set, or -1.
MODULE_FUNCTION int MODULE_CALL LoadLibraryEffectEx(const char* name, const _animation_desc* description,
                                                    void* reserved, void** handle, DWORD* effect_id);
MODULE_FUNCTION int MODULE_CALL Visualfx_RemoveAnimationByEffectID(DWORD effect_id);
