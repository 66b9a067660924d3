// File functions: files and folders opened, read, written, positioned, copied,
// moved, replaced, searched and deleted through streams. Names are given as
// (name, FILETYPE) and qualified like every path of the library; a path that
// does not exist on disk is looked for inside cabinet archives, whose files open
// read-only. The *_abort functions end the process with a message when they fail.
#pragma once

#include <objidl.h>
#include <stddef.h>

#include "appframe/paths.h"

// Open modes of file_open and file_memory_map; any other value fails.
typedef int FILEMODE;
#define FILEMODE_READ 0             // buffered through a 4096-byte window
#define FILEMODE_READ_RANDOM 1      // buffered, random-access hint
#define FILEMODE_READ_SEQUENTIAL 2  // buffered, sequential-scan hint
#define FILEMODE_READ_WRITE 3       // existing file, no sharing
#define FILEMODE_WRITE 4            // existing file, no sharing
#define FILEMODE_APPEND 5           // opened or created, positioned at the end
#define FILEMODE_READ_UNBUFFERED 6

// Seek origins of file_position_set.
typedef int FILEPOSITION;
#define FILEPOSITION_BEGIN 0
#define FILEPOSITION_CURRENT 1
#define FILEPOSITION_END 2

// Attribute sets: sums of these.
typedef DWORD FILEATTRIBUTES;
#define FILEATTRIBUTES_NORMAL 1
#define FILEATTRIBUTES_READ_ONLY 2
#define FILEATTRIBUTES_ARCHIVE 4
#define FILEATTRIBUTES_HIDDEN 8
#define FILEATTRIBUTES_FOLDER 16

// A last-write time as calendar fields.
typedef struct FINDTIME {
    WORD year;
    WORD month;
    WORD day;
    WORD hour;
    WORD minute;
    WORD second;
} FINDTIME;

// One entry of a folder search.
typedef struct FINDDATA {
    char name[260];      // a file's base name without its extension; a folder's whole name
    FILETYPE type;       // the file's extension type; FILETYPE_FOLDER for a folder
    VAR64 size;          // 0 for a folder
    DWORD writable;      // files: 1 when not read-only
    FINDTIME local_time; // last write, local time
    FINDTIME utc_time;   // last write, UTC
} FINDDATA;

#ifdef __cplusplus
static_assert(sizeof(FINDTIME) == 12);
static_assert(sizeof(FINDDATA) == 300);
static_assert(offsetof(FINDDATA, type) == 260 && offsetof(FINDDATA, size) == 264);
static_assert(offsetof(FINDDATA, writable) == 272 && offsetof(FINDDATA, local_time) == 276);
static_assert(offsetof(FINDDATA, utc_time) == 288);
#endif

// Opening, creating and closing.
APPFRAME_API DWORD APPFRAME_CALL file_open(IStream** out, const char* name, FILETYPE type, FILEMODE mode);
APPFRAME_API void APPFRAME_CALL file_open_abort(IStream** out, const char* name, FILETYPE type, FILEMODE mode);
// A new empty file for reading and writing, replacing an existing one.
APPFRAME_API DWORD APPFRAME_CALL file_create(IStream** out, const char* name, FILETYPE type);
APPFRAME_API DWORD APPFRAME_CALL file_close(IStream* stream);
APPFRAME_API void APPFRAME_CALL file_close_abort(IStream* stream);

// Reading, writing and positioning: the stream's own results.
APPFRAME_API DWORD APPFRAME_CALL file_read(IStream* stream, void* buffer, DWORD count, DWORD* done);
APPFRAME_API void APPFRAME_CALL file_read_abort(IStream* stream, void* buffer, DWORD count, DWORD* done);
APPFRAME_API DWORD APPFRAME_CALL file_write(IStream* stream, const void* buffer, DWORD count, DWORD* done);
APPFRAME_API DWORD APPFRAME_CALL file_position_get(IStream* stream, DWORD* position);
APPFRAME_API DWORD APPFRAME_CALL file_position_set(IStream* stream, DWORD offset, FILEPOSITION origin);
APPFRAME_API void APPFRAME_CALL file_position_set_abort(IStream* stream, DWORD offset, FILEPOSITION origin);
APPFRAME_API DWORD APPFRAME_CALL file_size_get(IStream* stream, DWORD* size);
APPFRAME_API DWORD APPFRAME_CALL file_size_set(IStream* stream, DWORD size);
// Creation, last-access and last-write times; each output may be null.
APPFRAME_API DWORD APPFRAME_CALL file_get_time(IStream* stream, FILETIME* creation, FILETIME* last_access,
                                               FILETIME* last_write);

// Views of a file's bytes.
APPFRAME_API DWORD APPFRAME_CALL file_opened_memory_map(IStream* stream, void** view, DWORD* size);
APPFRAME_API DWORD APPFRAME_CALL file_opened_memory_unmap(IStream* stream, void* view);
// Modes 0 to 2 map read-only, mode 3 read-write.
APPFRAME_API DWORD APPFRAME_CALL file_memory_map(const char* name, FILETYPE type, FILEMODE mode, void** view,
                                                 DWORD* size);
APPFRAME_API DWORD APPFRAME_CALL file_memory_unmap(void** view);

// Files as a whole. The copy, move and replace functions take the destination first.
APPFRAME_API DWORD APPFRAME_CALL file_exist(const char* name, FILETYPE type);
APPFRAME_API DWORD APPFRAME_CALL file_attributes_get(FILEATTRIBUTES* attributes, const char* name, FILETYPE type);
APPFRAME_API DWORD APPFRAME_CALL file_attributes_set(FILEATTRIBUTES attributes, const char* name, FILETYPE type);
APPFRAME_API DWORD APPFRAME_CALL file_delete(const char* name, FILETYPE type);
APPFRAME_API DWORD APPFRAME_CALL file_copy(const char* destination, FILETYPE destination_type, const char* source,
                                           FILETYPE source_type);
APPFRAME_API DWORD APPFRAME_CALL file_move(const char* destination, FILETYPE destination_type, const char* source,
                                           FILETYPE source_type);
APPFRAME_API DWORD APPFRAME_CALL file_replace(const char* destination, FILETYPE destination_type,
                                              const char* source, FILETYPE source_type);

// Folder searches. The folder (may be null) is used as given; a null pattern is
// "*"; type -1 takes any extension.
APPFRAME_API DWORD APPFRAME_CALL file_find_open(HANDLE* search, const char* folder, const char* pattern,
                                                FILETYPE type);
APPFRAME_API DWORD APPFRAME_CALL file_find_next(HANDLE search, FINDDATA* entry);
APPFRAME_API DWORD APPFRAME_CALL file_find_close(HANDLE* search);

// Total bytes and bytes free for the caller on the drive of the path (null: the
// application folder); either output may be null.
APPFRAME_API DWORD APPFRAME_CALL file_disk_space_size(const char* path, VAR64* total, VAR64* free_bytes);
