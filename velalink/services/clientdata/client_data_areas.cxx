// The server-wide map of client-data areas, keyed by name without regard to case.
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "velalink/services/clientdata/client_data.hxx"

namespace velalink {

uint32_t client_data_total = 0;

namespace {

uint64_t g_area_serials = 0;

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// h = 31 * h + the upper-case value of each byte, from 0.
struct NameHash {
    size_t operator()(const std::string& name) const {
        uint32_t h = 0;
        for (char c : name) h = 31 * h + static_cast<uint8_t>(upper(c));
        return h;
    }
};
struct NameEqual {
    bool operator()(const std::string& a, const std::string& b) const {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (upper(a[i]) != upper(b[i])) return false;
        return true;
    }
};

using AreaMap = std::unordered_map<std::string, std::unique_ptr<ClientDataArea>, NameHash, NameEqual>;
// Its buckets for the most areas the server keeps, made once: a map that grew as names came rehashed every
// area inside the one MapClientDataNameToID that passed its load, a pause on the main thread that grew
// with the areas (about 12 ms once).
AreaMap& areas() {
    static AreaMap map = [] {
        AreaMap made;
        made.reserve(kMaxClientDataAreas);
        return made;
    }();
    return map;
}

}  // namespace

ClientDataArea* client_data_area_get(const char* name, uint32_t length, bool* too_many) {
    if (!name || length == 0 || !*name) return nullptr;
    const std::string key(name, strnlen(name, length < kClientDataNameMax ? length : kClientDataNameMax));
    const auto found = areas().find(key);
    if (found != areas().end()) return found->second.get();
    if (areas().size() >= kMaxClientDataAreas) {
        if (too_many) *too_many = true;
        return nullptr;
    }
    auto area = std::make_unique<ClientDataArea>();
    area->serial = ++g_area_serials;
    std::memcpy(area->name, key.data(), key.size());
    return areas().emplace(key, std::move(area)).first->second.get();
}

void client_data_area_unbind(ClientDataArea* area) {
    if (!area) return;
    if (area->bindings > 0) --area->bindings;
    // A created area outlives its sessions; a name only mapped goes with its last binding.
    if (area->bindings == 0 && area->buffer.count == 0 && !area->owner) areas().erase(std::string(area->name));
}


ClientDataArea* client_data_area_find(const char* name) {
    if (!name) return nullptr;
    const auto found = areas().find(std::string(name, strnlen(name, kClientDataNameMax)));
    return found == areas().end() ? nullptr : found->second.get();
}

void client_data_areas_disown(const ClientSession* session) {
    if (!session) return;
    for (auto& entry : areas())
        if (entry.second->owner == session) entry.second->owner = nullptr;
}

void client_data_areas_free() { areas().clear(); }

}  // namespace velalink
