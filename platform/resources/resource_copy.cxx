// Whole binary resources written to files.
#include <atomic>

#include "appframe/resources.h"
#include "platform/resources/resources.hxx"

namespace platform {
namespace {

std::atomic<FileCreateProc> g_file_create{nullptr};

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

void set_file_create_proc(FileCreateProc proc) { g_file_create.store(proc); }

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
    FileCreateProc create = g_file_create.load();
    IStream* stream = nullptr;
    if (!create || create(&stream, file, type) != APPFRAME_OK || !stream) return APPFRAME_FAIL;
    ULONG written = 0;
    const HRESULT result = stream->Write(bytes, size, &written);
    stream->Release();
    return SUCCEEDED(result) && written == size ? APPFRAME_OK : APPFRAME_FAIL;
}
