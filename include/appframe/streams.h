// Stream objects: every open file of the library is a COM IStream.
#pragma once

#include <objidl.h>

#include "appframe/base.h"

// MemStream_Create flags.
#define MEMSTREAM_READ_ONLY 0x00000001u
// The stream owns its buffer and frees it when destroyed (a caller's buffer must
// then come from the memory manager).
#define MEMSTREAM_OWNS_BUFFER 0x04000000u
// Reads that miss the window go straight to the backing stream.
#define MEMSTREAM_DIRECT_READS 0x20000000u

// {64E3910F-513F-45E5-B734-8776AC78E3FA}
static const IID IID_IMappableStream = {0x64E3910F, 0x513F, 0x45E5, {0xB7, 0x34, 0x87, 0x76, 0xAC, 0x78, 0xE3, 0xFA}};
// {56F53134-E76C-4097-923C-E09FE1FCA9CA}
static const IID IID_IMemoryStream = {0x56F53134, 0xE76C, 0x4097, {0x92, 0x3C, 0xE0, 0x9F, 0xE1, 0xFC, 0xA9, 0xCA}};

#ifdef __cplusplus
// A stream whose bytes can be reached in place. A view holds a reference on the
// stream until it is unmapped.
struct IMappableStream : public IStream {
    virtual HRESULT STDMETHODCALLTYPE MapView(void** view, DWORD* size) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnmapView(void* view) = 0;
};

// A growable in-memory stream that shows its buffer.
struct IMemoryStream : public IStream {
    virtual HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** buffer, DWORD* length) = 0;
};
#else
typedef struct IMappableStream IMappableStream;
typedef struct IMemoryStream IMemoryStream;
#endif

// The seven arguments of CreateFileA; null when the file cannot be opened.
APPFRAME_API IStream* APPFRAME_CALL FileStream_CreateFile(LPCSTR name, DWORD desired_access, DWORD share_mode,
                                                          LPSECURITY_ATTRIBUTES security, DWORD disposition,
                                                          DWORD flags_and_attributes, HANDLE template_file);
// A stream over a block of memory, or a read-only window of it over a backing
// stream. A size of 0xFFFFFFFF means the capacity, or the backing stream's
// length minus offset. Null when it cannot be made.
APPFRAME_API IStream* APPFRAME_CALL MemStream_Create(DWORD size, DWORD flags, void* buffer, DWORD length,
                                                     IStream* backing, DWORD offset);
// 0 and a stream with one reference; E_FAIL when it cannot be made, E_POINTER for a null out pointer.
APPFRAME_API HRESULT APPFRAME_CALL MemoryStream_Create(IMemoryStream** out);
