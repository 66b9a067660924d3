// The services registry: a fixed table of 128 entries in registration order,
// replaced from the 129th distinct service on by a map ordered by the GUID's
// bytes. Main thread only, no lock.
#include "shell/services/services.hxx"

#include <cstddef>
#include <cstring>
#include <map>
#include <new>
#include <utility>
#include <vector>

namespace {

static_assert(sizeof(SIMSERVICE) == 564);
static_assert(offsetof(SIMSERVICE, flags) == 4);
static_assert(offsetof(SIMSERVICE, service) == 8);
static_assert(offsetof(SIMSERVICE, second) == 24);
static_assert(offsetof(SIMSERVICE, first_name) == 40);
static_assert(offsetof(SIMSERVICE, second_name) == 296);
static_assert(offsetof(SIMSERVICE, first_value) == 552);
static_assert(offsetof(SIMSERVICE, second_value) == 556);
static_assert(offsetof(SIMSERVICE, factory) == 560);

constexpr size_t kTableEntries = 128;

struct ServiceEntry {
    DWORD flags = 0;
    GUID service{};
    GUID second{};
    WCHAR first_name[128]{};
    WCHAR second_name[128]{};
    DWORD first_value = 0;
    DWORD second_value = 0;
    SIMSERVICEFACTORY factory = nullptr;
    shell::ISimService* object = nullptr;
};

struct GuidBytesLess {
    bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
};
using ServiceMap = std::map<GUID, ServiceEntry, GuidBytesLess>;

void release_object(ServiceEntry& entry) {
    if (auto* object = std::exchange(entry.object, nullptr)) object->Release();
}

struct ServiceStores {
    ServiceEntry table[kTableEntries];
    size_t table_count = 0;
    ServiceMap* map = nullptr;  // once it exists it holds every entry

    // Objects still held when the library is unloaded go with the storage.
    ~ServiceStores() {
        for_each([](ServiceEntry& entry) {
            release_object(entry);
            return true;
        });
        delete map;
    }

    // Table entries in registration order or map entries in GUID order, while visit answers true.
    template <typename Visit>
    void for_each(Visit visit) {
        if (map) {
            for (auto& item : *map)
                if (!visit(item.second)) return;
        } else {
            for (size_t i = 0; i < table_count; ++i)
                if (!visit(table[i])) return;
        }
    }
};

ServiceStores g_services;

bool is_zero(const GUID& guid) {
    static const GUID zero{};
    return std::memcmp(&guid, &zero, sizeof(GUID)) == 0;
}

HRESULT validate_service_record(const SIMSERVICE* record) {
    if (!record) return E_POINTER;
    if (record->size != SIMSERVICE_RECORD_SIZE) return E_INVALIDARG;
    if (record->flags != 0 && !(record->flags & 1)) return E_INVALIDARG;
    if (is_zero(record->service) || is_zero(record->second)) return E_INVALIDARG;
    if (!record->first_name[0] || !record->second_name[0] || !record->first_value || !record->factory)
        return E_INVALIDARG;
    return S_OK;
}

// The entry of that GUID, or null (SIM_E_SERVICE_NOT_REGISTERED to the callers).
ServiceEntry* find_service_entry(const GUID* service) {
    if (!service) return nullptr;
    if (g_services.map) {
        auto found = g_services.map->find(*service);
        return found == g_services.map->end() ? nullptr : &found->second;
    }
    for (size_t i = 0; i < g_services.table_count; ++i)
        if (IsEqualGUID(g_services.table[i].service, *service)) return &g_services.table[i];
    return nullptr;
}

void fill_entry(ServiceEntry& entry, const SIMSERVICE& record) {
    entry.flags = record.flags;
    entry.service = record.service;
    entry.second = record.second;
    lstrcpynW(entry.first_name, record.first_name, 128);  // at most 127 characters and the terminator
    lstrcpynW(entry.second_name, record.second_name, 128);
    entry.first_value = record.first_value;
    entry.second_value = record.second_value;
    entry.factory = record.factory;
    entry.object = nullptr;
}

// Everything but the size field, as SimQueryServiceInfo hands it out.
void copy_entry(const ServiceEntry& entry, SIMSERVICE& out) {
    out.flags = entry.flags;
    out.service = entry.service;
    out.second = entry.second;
    std::memcpy(out.first_name, entry.first_name, sizeof out.first_name);
    std::memcpy(out.second_name, entry.second_name, sizeof out.second_name);
    out.first_value = entry.first_value;
    out.second_value = entry.second_value;
    out.factory = entry.factory;
}

// Moves the table's entries, with their objects, into a new map.
HRESULT create_map() {
    auto* map = new (std::nothrow) ServiceMap;
    if (!map) return E_OUTOFMEMORY;
    for (size_t i = 0; i < g_services.table_count; ++i) {
        ServiceEntry& entry = g_services.table[i];
        map->emplace(entry.service, entry);
        entry = ServiceEntry{};
    }
    g_services.table_count = 0;
    g_services.map = map;
    return S_OK;
}

}  // namespace

APPFRAME_API HRESULT APPFRAME_CALL SimRegisterService(const SIMSERVICE* service) {
    HRESULT result = validate_service_record(service);
    if (result != S_OK) return result;
    if (ServiceEntry* entry = find_service_entry(&service->service)) {
        shell::ISimService* old = entry->object;
        fill_entry(*entry, *service);
        if (old) old->Release();  // after the overwrite: a Release may call back into the registry
        return S_OK;
    }
    if (!g_services.map && g_services.table_count < kTableEntries) {
        fill_entry(g_services.table[g_services.table_count++], *service);
        return S_OK;
    }
    if (!g_services.map && (result = create_map()) != S_OK) return result;
    fill_entry((*g_services.map)[service->service], *service);
    return S_OK;
}

APPFRAME_API HRESULT APPFRAME_CALL SimQueryService(const GUID* service, const GUID* iid, void** out) {
    bool asks_for_interface = out && iid && !is_zero(*iid);
    ServiceEntry* entry = find_service_entry(service);
    if (!entry) return SIM_E_SERVICE_NOT_REGISTERED;
    if (!asks_for_interface) return SIM_E_SERVICE_NOT_AVAILABLE;
    if (!entry->object) {
        const GUID key = entry->service;
        void* created = nullptr;
        HRESULT result = entry->factory(&key, &IID_ISimService, &created);
        if (FAILED(result)) return result;  // nothing is kept: the next query tries again
        if (!created) return E_UNEXPECTED;
        // The factory may have registered services itself, moving the entry.
        entry = find_service_entry(&key);
        if (!entry) {
            static_cast<shell::ISimService*>(created)->Release();
            return SIM_E_SERVICE_NOT_REGISTERED;
        }
        release_object(*entry);
        entry->object = static_cast<shell::ISimService*>(created);
    }
    return entry->object->QueryInterface(*iid, out);
}

APPFRAME_API HRESULT APPFRAME_CALL SimQueryServiceInfo(const GUID* service, SIMSERVICE* out) {
    ServiceEntry* entry = find_service_entry(service);
    if (!entry) return SIM_E_SERVICE_NOT_REGISTERED;
    if (!out) return E_POINTER;
    copy_entry(*entry, *out);
    return S_OK;
}

APPFRAME_API _SIMSERVICESTATUS APPFRAME_CALL SimQueryServiceStatus(const GUID* service) {
    ServiceEntry* entry = find_service_entry(service);
    if (!entry) return SIMSERVICE_STATUS_NOT_REGISTERED;
    return entry->object ? entry->object->status() : SIMSERVICE_STATUS_NOT_CREATED;
}

APPFRAME_API HRESULT APPFRAME_CALL SimEnumServices(SIMENUMSERVICESPROC callback, void* user) {
    if (!callback) return E_POINTER;
    LONG result = 0;
    g_services.for_each([&](const ServiceEntry& entry) {
        SIMSERVICE record{};
        copy_entry(entry, record);
        result = callback(&record, user);
        return result >= 0;
    });
    return result;
}

namespace shell {

void shutdown_services() {
    // Empty the registry first: a Release may call back into the registry.
    std::vector<shell::ISimService*> objects;
    g_services.for_each([&](ServiceEntry& entry) {
        if (entry.object) objects.push_back(std::exchange(entry.object, nullptr));
        entry = ServiceEntry{};
        return true;
    });
    delete std::exchange(g_services.map, nullptr);
    g_services.table_count = 0;
    for (auto* object : objects) object->Release();
}

}  // namespace shell
