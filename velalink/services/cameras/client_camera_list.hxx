// The camera definitions a client created and the camera instances it made,
// so that they go when the client goes or the flight is unloaded.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "modules/viewwindow.h"

namespace velalink {

struct ClientCameraEntry {
    CGuid guid;
    std::set<uint32_t> instances;  // instances the client made on this definition
    uint32_t created;              // 1: the client created the definition (deleted with the list)
};

// Kept ordered by GUID (16 unsigned bytes in memory order).
class ClientCameraList {
public:
    ClientCameraList() = default;
    ~ClientCameraList();
    ClientCameraList(const ClientCameraList&) = delete;
    ClientCameraList& operator=(const ClientCameraList&) = delete;

    // A non-zero instance joins the GUID's entry; instance 0 marks a definition the client created.
    void Add(const CGuid& guid, uint32_t instance);
    // Instance 0 drops the entry (deleting the definition when the client created it);
    // otherwise the instance leaves the entry's set, and the entry stays.
    void Remove(const CGuid& guid, uint32_t instance);
    // Deletes every instance, then every definition the client created; the list ends empty.
    void DeleteAll();
    // Deletes as DeleteAll does, in the same order, until most of the module's deletions were made; the count made.
    size_t DeleteSome(size_t most);

    bool empty() const { return entries_.empty(); }
    // Definitions the client created, and the instances it holds.
    size_t created_count() const { return created_; }
    size_t instance_count() const { return instances_; }
    const std::vector<ClientCameraEntry>& entries() const { return entries_; }
    // The same of every client's list, kept as lists change.
    static inline size_t created_of_all = 0;
    static inline size_t instances_of_all = 0;

private:
    // Definitions created and instances held move by these (an entry's whole share when it goes).
    void Counted(long created, long instances);
    std::vector<ClientCameraEntry> entries_;
    size_t created_ = 0;
    size_t instances_ = 0;
};

}  // namespace velalink
