// The Windows cabinet library, reached through its numbered exports.
#pragma once

#include <windows.h>
#include <fci.h>
#include <fdi.h>

#include <string>

namespace platform {

struct CabinetLibrary {
    HFCI(DIAMONDAPI* FCICreate)(PERF, PFNFCIFILEPLACED, PFNFCIALLOC, PFNFCIFREE, PFNFCIOPEN, PFNFCIREAD,
                                PFNFCIWRITE, PFNFCICLOSE, PFNFCISEEK, PFNFCIDELETE, PFNFCIGETTEMPFILE, PCCAB,
                                void*);
    BOOL(DIAMONDAPI* FCIAddFile)(HFCI, LPSTR, LPSTR, BOOL, PFNFCIGETNEXTCABINET, PFNFCISTATUS,
                                 PFNFCIGETOPENINFO, TCOMP);
    BOOL(DIAMONDAPI* FCIFlushFolder)(HFCI, PFNFCIGETNEXTCABINET, PFNFCISTATUS);
    BOOL(DIAMONDAPI* FCIFlushCabinet)(HFCI, BOOL, PFNFCIGETNEXTCABINET, PFNFCISTATUS);
    BOOL(DIAMONDAPI* FCIDestroy)(HFCI);
    HFDI(DIAMONDAPI* FDICreate)(PFNALLOC, PFNFREE, PFNOPEN, PFNREAD, PFNWRITE, PFNCLOSE, PFNSEEK, int, PERF);
    BOOL(DIAMONDAPI* FDICopy)(HFDI, char*, char*, int, PFNFDINOTIFY, PFNFDIDECRYPT, void*);
    BOOL(DIAMONDAPI* FDIDestroy)(HFDI);
};

// The library's functions, loaded once; null when it or any of them is missing.
const CabinetLibrary* cabinet_library();

// Memory for the decompression contexts, from the memory manager.
void* DIAMONDAPI cabinet_memory_alloc(ULONG bytes);
void DIAMONDAPI cabinet_memory_free(void* block);

// Opens a file for the cabinet library by the C runtime's open flags it asks
// with (access, creation, truncation) and the given sharing; the handle as the
// library's file number, or -1.
INT_PTR cabinet_file_open_handle(const char* name, int flags, DWORD share);

// A member's stored name as text: UTF-8 when its attributes say so (0x80) and
// it is valid UTF-8, otherwise text of the ANSI code page.
std::wstring cabinet_name_wide(const char* name, size_t length, bool utf8);
// The same name in the ANSI code page (no best-fit look-alikes: a character
// that has none is '?'), into out of at least length bytes; its length, or
// the name unchanged when it is not UTF-8 or would not fit.
size_t cabinet_name_ansi(const char* name, size_t length, bool utf8, char* out);

// Whether a name is one the system takes for a device (CON, PRN, AUX, NUL,
// COM0-COM9, LPT0-LPT9 and the console's own, with any extension, any case).
bool is_reserved_device_name(const std::wstring& part);

// An MS-DOS local date and time as a UTC file time.
FILETIME cabinet_dos_time_to_utc(WORD date, WORD time);

}  // namespace platform
