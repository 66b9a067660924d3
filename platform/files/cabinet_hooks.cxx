#include "platform/files/cabinet_hooks.hxx"

#include <atomic>

namespace platform {
namespace {

void no_system() {}
IStream* no_file_open(const char*, DWORD) { return nullptr; }
DWORD no_file_attributes(const char*) { return INVALID_FILE_ATTRIBUTES; }
bool no_file_copy(const char*, IStream*) { return false; }
void* no_find_first(const char*, WIN32_FIND_DATAA*) { return nullptr; }
bool no_find_next(void*, WIN32_FIND_DATAA*) { return false; }
void no_find_close(void*) {}
void no_cache_age(DWORD) {}
bool no_cabinet_of(const char*, char*) { return false; }

constexpr CabinetFileSystem kNoCabinets = {no_system,     no_system,       no_file_open, no_file_attributes,
                                           no_file_copy,  no_find_first,   no_find_next, no_find_close,
                                           no_cache_age, no_cabinet_of};

std::atomic<const CabinetFileSystem*> g_cabinets{nullptr};

}  // namespace

void set_cabinet_file_system(const CabinetFileSystem* cabinet) { g_cabinets.store(cabinet); }

const CabinetFileSystem& cabinets() {
    const CabinetFileSystem* registered = g_cabinets.load();
    return registered ? *registered : kNoCabinets;
}

}  // namespace platform
