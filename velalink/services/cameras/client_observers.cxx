#include "velalink/services/cameras/client_observers.hxx"

#include <map>
#include <vector>

#include "velalink/services/session_bounds.hxx"

namespace velalink {
namespace {

std::map<int32_t, std::vector<DWORD>>& by_client() {
    static std::map<int32_t, std::vector<DWORD>> observers;
    return observers;
}
std::vector<DWORD>& left_behind() {  // made by sessions that have ended
    static std::vector<DWORD> observers;
    return observers;
}

// Forgets the observers the module no longer has; the number left.
size_t prune(std::vector<DWORD>& ids) {
    std::erase_if(ids, [](DWORD id) { return get_observer(id) == nullptr; });
    return ids.size();
}

}  // namespace

bool client_observers_room(int32_t client_number) {
    std::vector<DWORD>& ended = left_behind();
    size_t all = prune(ended);
    size_t mine = 0;
    for (auto& [client, ids] : by_client()) {
        const size_t count = prune(ids);
        all += count;
        if (client == client_number) mine = count;
    }
    if (refused_at_bound(mine, kMaxObserversPerSession)) return false;
    // At the cap, the observers of ended sessions give way, oldest first, before a live session is refused.
    size_t removed = 0;
    while (all - removed >= kMaxClientObservers && removed < ended.size()) delete_observer_view(ended[removed++]);
    ended.erase(ended.begin(), ended.begin() + removed);
    return !refused_at_bound(all - removed, kMaxClientObservers);
}

void client_observers_add(int32_t client_number, DWORD observer) { by_client()[client_number].push_back(observer); }

void client_observers_session_ended(int32_t client_number) {
    auto found = by_client().find(client_number);
    if (found == by_client().end()) return;
    left_behind().insert(left_behind().end(), found->second.begin(), found->second.end());
    by_client().erase(found);
}

}  // namespace velalink
