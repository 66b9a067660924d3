// Whole binary resources written to files.
#include "appframe/files.h"
#include "appframe/resources.h"
#include "platform/resources/resources.hxx"

namespace platform {
namespace {

struct ResourceLookup {
    const char* name;
    const char* type;
    HRSRC found;
};

bool has_resource(HMODULE module, void* context) {
    auto& lookup = *static_cast<ResourceLookup*>(context);
    lookup.found = FindResourceA(module, lookup.name, lookup.type);
    return lookup.found != nullptr;
}

}  // namespace

}  // namespace platform

using namespace platform;

APPFRAME_API DWORD APPFRAME_CALL resource_copy_to_file(const char* file, FILETYPE type, const char* name,
                                                       const char* resource_type) {
    ResourceLookup lookup{name, resource_type, nullptr};
    HMODULE owner = resource_library_search(has_resource, &lookup);
    if (!owner) return APPFRAME_FAIL;
    const DWORD size = SizeofResource(owner, lookup.found);
    HGLOBAL loaded = LoadResource(owner, lookup.found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes || size == 0) return APPFRAME_FAIL;
    IStream* stream = nullptr;
    if (file_create(&stream, file, type) != APPFRAME_OK || !stream) return APPFRAME_FAIL;
    DWORD written = 0;
    const DWORD result = file_write(stream, bytes, size, &written);
    const DWORD closed = file_close(stream);
    return result == 0 && closed == 0 && written == size ? APPFRAME_OK : APPFRAME_FAIL;
}
