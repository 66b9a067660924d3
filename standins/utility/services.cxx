// Service lookup on objects, settings items and the folder test.
#include <servprov.h>

#include "modules/utility.h"
#include "standins/support/library_exports.hxx"
#include "standins/utility/utility_state.hxx"

namespace {

std::string guid_text(REFGUID id) {
    return standin::format("{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned long>(id.Data1),
                           id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4],
                           id.Data4[5], id.Data4[6], id.Data4[7]);
}

HRESULT query_service(IUnknown* object, REFGUID service, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!object) return E_INVALIDARG;
    IServiceProvider* provider = nullptr;
    HRESULT status = object->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&provider));
    if (FAILED(status) || !provider) return E_NOINTERFACE;
    status = provider->QueryService(service, iid, out);
    provider->Release();
    return status;
}

using IntGetProc = DWORD(__stdcall*)(const char* section, const char* key, DWORD* out);

DWORD read_items(const CONFIG_ITEM* items, DWORD count) {
    if (count == 0) return 0;
    if (!items) return 0xFFFFFFFF;
    for (DWORD i = 0; i < count; ++i) {
        const CONFIG_ITEM& item = items[i];
        if (!item.section || !item.key || !item.value || item.type > CONFIG_ITEM_FLAG) return 0xFFFFFFFF;
    }
    auto int_get = standin::library_function<IntGetProc>("configuration_int_get", 12);
    if (!int_get) return 0xFFFFFFFF;
    DWORD result = 0;
    for (DWORD i = 0; i < count; ++i) {
        const CONFIG_ITEM& item = items[i];
        DWORD value = *item.value;  // an absent key leaves the preset
        if (int_get(item.section, item.key, &value) != 0) {
            result = 0xFFFFFFFF;
            continue;
        }
        *item.value = item.type == CONFIG_ITEM_FLAG ? (value != 0) : value;
    }
    return result;
}

}  // namespace

UTILITY_FUNCTION HRESULT UTILITY_CALL HrServiceFromObject(IUnknown* object, REFGUID service, REFIID iid,
                                                         void** out) {
    HRESULT status = query_service(object, service, iid, out);
    utility::call_log().addf("HrServiceFromObject(%s, %s) = 0x%08lX", guid_text(service).c_str(),
                             guid_text(iid).c_str(), static_cast<unsigned long>(status));
    return status;
}

UTILITY_FUNCTION DWORD UTILITY_CALL config_items_read(const CONFIG_ITEM* items, DWORD count) {
    DWORD result = read_items(items, count);
    std::string names;
    for (DWORD i = 0; items && i < count; ++i) {
        if (!names.empty()) names += ", ";
        names += standin::format("[%s] %s", items[i].section ? items[i].section : "null",
                                 items[i].key ? items[i].key : "null");
    }
    utility::call_log().addf("config_items_read(%s) = %ld", names.c_str(), static_cast<long>(result));
    return result;
}

UTILITY_FUNCTION BOOL UTILITY_CALL directory_exists(const char* path) {
    DWORD attributes = path && *path ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
    BOOL exists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    utility::call_log().addf("directory_exists(%s) = %d", path ? path : "null", exists ? 1 : 0);
    return exists;
}
