// Internal operations of the file functions: start-up and shut-down, the
// stream cache of scenery files and its ageing, compressed scenery files.
#pragma once

#include <windows.h>
#include <objidl.h>

#include "appframe/files.h"

namespace platform {

// The scenery file type, which may be stored compressed and is kept in the stream cache.
constexpr FILETYPE kSceneryFileType = 1;
// The cabinet file type, never looked for inside a cabinet.
constexpr FILETYPE kCabinetFileType = 52;
// The chain whose ticks age the caches.
constexpr int kAgeingChain = 6;

// Creates the cabinet decompression context.
void file_system_init();
// Empties the stream cache, closes the cabinets and frees the registered file types.
void file_system_shutdown();

// Put the ageing callback on its chain and take it off again.
void file_cache_ageing_start();
void file_cache_ageing_stop();
// The chain callback: ages the caches on the first tick and on every eighth after it.
void APPFRAME_CALL file_cache_ageing_tick(unsigned code, void* pointer);

// True when the path is cached; out (when given) receives a clone with its own position.
bool stream_cache_find(const char* path, IStream** out);
// Remembers the stream under the path (one reference held by the cache).
void stream_cache_add(const char* path, IStream* stream);
// Drops nodes idle for more than 300000 ms or beyond the fifth, when nobody else holds their stream.
void stream_cache_age(DWORD now);
// Drops every node.
void stream_cache_empty();
// Nodes in the cache, most recently used first, for tests.
DWORD stream_cache_count();

// A read-only stream of the decompressed file (its header then the expanded data),
// or null with the stream put back where it was.
IStream* open_compressed_bgl(IStream* stream);

// Attribute sets and the system's attribute words, each way.
FILEATTRIBUTES attribute_set_of(DWORD windows);
DWORD windows_attributes_of(FILEATTRIBUTES set);

// Milliseconds of the application clock.
DWORD file_clock_now();

}  // namespace platform
