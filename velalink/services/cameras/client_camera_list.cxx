#include "velalink/services/cameras/client_camera_list.hxx"

#include <cstring>

namespace velalink {
namespace {

bool guid_before(const CGuid& a, const CGuid& b) { return std::memcmp(&a, &b, sizeof(CGuid)) < 0; }

}  // namespace

ClientCameraList::~ClientCameraList() { DeleteAll(); }

void ClientCameraList::Counted(long created, long instances) {
    created_ += size_t(created);
    instances_ += size_t(instances);
    created_of_all += size_t(created);
    instances_of_all += size_t(instances);
}

void ClientCameraList::Add(const CGuid& guid, uint32_t instance) {
    for (ClientCameraEntry& entry : entries_) {
        if (entry.guid == guid) {
            if (instance != 0 && entry.instances.insert(instance).second) Counted(0, 1);
            return;
        }
    }
    ClientCameraEntry entry{guid, {}, instance == 0 ? 1u : 0u};
    if (instance != 0) entry.instances.insert(instance);
    Counted(long(entry.created), long(entry.instances.size()));
    auto place = entries_.begin();
    while (place != entries_.end() && guid_before(place->guid, guid)) ++place;
    entries_.insert(place, std::move(entry));
}

void ClientCameraList::Remove(const CGuid& guid, uint32_t instance) {
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
        if (entry->guid != guid) continue;
        if (instance == 0) {
            const CGuid definition = entry->guid;
            const bool created = entry->created == 1;
            Counted(-long(entry->created), -long(entry->instances.size()));
            entries_.erase(entry);
            if (created) window_delete_camera_definition(definition);
        } else {
            Counted(0, -long(entry->instances.erase(instance)));
        }
        return;
    }
}

void ClientCameraList::DeleteAll() {
    // Taken out first: the module's calls must not see a half-walked list.
    std::vector<ClientCameraEntry> entries;
    entries.swap(entries_);
    Counted(-long(created_), -long(instances_));
    for (ClientCameraEntry& entry : entries) {
        for (uint32_t instance : entry.instances) window_delete_camera_instance(entry.guid, instance);
        entry.instances.clear();
        if (entry.created == 1) window_delete_camera_definition(entry.guid);
    }
}

size_t ClientCameraList::DeleteSome(size_t most) {
    size_t calls = 0;
    while (!entries_.empty() && calls < most) {
        ClientCameraEntry& entry = entries_.front();
        const CGuid guid = entry.guid;
        if (!entry.instances.empty()) {
            const uint32_t instance = *entry.instances.begin();
            entry.instances.erase(entry.instances.begin());  // before the call: the module sees the list as it is
            Counted(0, -1);
            window_delete_camera_instance(guid, instance);
            ++calls;
            continue;
        }
        const bool created = entry.created == 1;
        Counted(-long(entry.created), 0);
        entries_.erase(entries_.begin());
        if (created) {
            window_delete_camera_definition(guid);
            ++calls;
        }
    }
    return calls;
}

}  // namespace velalink
